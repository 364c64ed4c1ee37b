// The handles of the memory blocks (platform/memory.h), alike on every OS: each handle is
// a number issued once, as Windows issues them, kept in a table of the live blocks with
// the block's size and lock count. A freed handle is simply absent from the table, so it
// stays refused however many blocks come after it, and a host's stale or stray value
// never reaches an address. How a block's memory is obtained and freed is each OS's own
// (block_memory.h, implemented in posix/memory.cpp and win32/memory.cpp).
#include "platform/memory.h"

#include <mutex>
#include <unordered_map>

#include "platform/block_memory.h"
#include "platform/fault_injection.h"

namespace platform {
namespace {

struct Block {
  BlockMemory memory;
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
  // A block of 0 bytes still needs memory of its own, so that it can be locked.
  BlockMemory memory = BlockMemoryAllocate(sizeBytes == 0 ? 1 : sizeBytes);
  if (memory == nullptr) return 0;
  const MemHandle handle = NextHandle(table);
  table.live.emplace(handle, Block{memory, sizeBytes, 0});
  return handle;
}

void* MemLock(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  if (block == nullptr) return nullptr;
  void* address = BlockMemoryLock(block->memory);
  if (address != nullptr) ++block->lockCount;
  return address;
}

bool MemUnlock(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  if (block == nullptr || block->lockCount == 0) return false;
  --block->lockCount;
  BlockMemoryUnlock(block->memory);
  return true;
}

bool MemFree(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  if (block == nullptr) return false;
  // A locked block is freed all the same: its locks end with it.
  BlockMemoryFree(block->memory);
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
