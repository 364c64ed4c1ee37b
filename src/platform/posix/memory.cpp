// Memory blocks natively: each handle is a number issued once, as the Windows build issues
// them, kept in a table of the live blocks. A freed handle is simply absent from the table,
// so it stays refused however many blocks come after it, and a host's stale or stray value
// never reaches an address.
#include "platform/memory.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/fault_injection.h"

namespace platform {
namespace {

struct Block {
  void* address;
  uint32_t sizeBytes;
  uint32_t lockCount;
};

struct Table {
  std::mutex mutex;
  std::unordered_map<MemHandle, Block> live;
  MemHandle lastIssued = 0;
  int allocationsBeforeFailure = -1;  // -1: no failure pending
};

Table& TheTable() {
  static Table table;
  return table;
}

// The next number never issued before. Only after 2^32 allocations does it wrap, as on
// Windows, skipping 0 and the numbers still live; at a million allocations a second that
// takes more than an hour of nothing else, far beyond any host's session.
MemHandle NextHandle(Table& table) {
  do {
    ++table.lastIssued;
  } while (table.lastIssued == 0 || table.live.count(table.lastIssued) != 0);
  return table.lastIssued;
}

// The live block a handle names, or null. Called with the table's mutex held.
Block* LiveBlock(Table& table, MemHandle handle) {
  auto found = table.live.find(handle);
  return found == table.live.end() ? nullptr : &found->second;
}

bool InjectedFailure(Table& table) {
  if (table.allocationsBeforeFailure < 0) return false;
  if (table.allocationsBeforeFailure-- > 0) return false;
  return true;  // the counter is now -1 again: the failure happens once
}

}  // namespace

MemHandle MemAlloc(uint32_t sizeBytes) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  if (InjectedFailure(table)) return 0;
  // calloc of 0 bytes may give null; a block of size 0 still needs an address.
  void* address = std::calloc(sizeBytes == 0 ? 1 : sizeBytes, 1);
  if (address == nullptr) return 0;
  const MemHandle handle = NextHandle(table);
  table.live.emplace(handle, Block{address, sizeBytes, 0});
  return handle;
}

void* MemLock(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  if (block == nullptr) return nullptr;
  ++block->lockCount;
  return block->address;
}

bool MemUnlock(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  if (block == nullptr || block->lockCount == 0) return false;
  --block->lockCount;
  return true;
}

bool MemFree(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  if (block == nullptr) return false;
  // A locked block is freed all the same: its locks end with it.
  std::free(block->address);
  table.live.erase(handle);
  return true;
}

uint32_t MemSize(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  return block == nullptr ? 0 : block->sizeBytes;
}

void FailAllocationAfter(int n) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  table.allocationsBeforeFailure = n < 0 ? -1 : n;
}

void ResetAllocationFailure() { FailAllocationAfter(-1); }

}  // namespace platform
