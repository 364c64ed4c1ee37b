// Memory blocks on Windows: movable, zero-filled global memory (GlobalAlloc and friends).
// The handles the plug-in hands out are numbers of our own table, each issued once, so a
// freed handle stays refused even when Windows gives its HGLOBAL to a new block, and a
// host's stray value never reaches GlobalLock.
#include "platform/memory.h"

#include <mutex>
#include <unordered_map>

#include "platform/fault_injection.h"
#include "platform/win32.h"

namespace platform {
namespace {

struct Block {
  HGLOBAL global;
  uint32_t sizeBytes;
};

struct BlockTable {
  std::mutex mutex;
  std::unordered_map<MemHandle, Block> live;
  MemHandle lastIssued = 0;
  int allocationsBeforeFailure = -1;  // -1: no failure pending
};

BlockTable& TheTable() {
  static BlockTable table;
  return table;
}

// The next number never issued before (after 2^32 allocations it wraps, skipping 0 and
// the numbers still live).
MemHandle NextHandle(BlockTable& table) {
  do {
    ++table.lastIssued;
  } while (table.lastIssued == 0 || table.live.count(table.lastIssued) != 0);
  return table.lastIssued;
}

// The live block of a handle, or null. Called with the table's mutex held.
Block* LiveBlock(BlockTable& table, MemHandle handle) {
  auto found = table.live.find(handle);
  return found == table.live.end() ? nullptr : &found->second;
}

}  // namespace

MemHandle MemAlloc(uint32_t sizeBytes) {
  BlockTable& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  if (table.allocationsBeforeFailure >= 0 && table.allocationsBeforeFailure-- == 0) return 0;
  // A block of 0 bytes is allocated with 1 so that it can still be locked.
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeBytes == 0 ? 1 : sizeBytes);
  if (global == nullptr) return 0;
  MemHandle handle = NextHandle(table);
  table.live.emplace(handle, Block{global, sizeBytes});
  return handle;
}

void* MemLock(MemHandle handle) {
  BlockTable& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  return block == nullptr ? nullptr : GlobalLock(block->global);
}

bool MemUnlock(MemHandle handle) {
  BlockTable& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  // GlobalFlags' low byte is the lock count; unlocking an unlocked block is refused.
  if (block == nullptr || (GlobalFlags(block->global) & GMEM_LOCKCOUNT) == 0) return false;
  GlobalUnlock(block->global);
  return true;
}

bool MemFree(MemHandle handle) {
  BlockTable& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  if (block == nullptr) return false;
  // A locked block is freed all the same: its locks end with it.
  while ((GlobalFlags(block->global) & GMEM_LOCKCOUNT) != 0) GlobalUnlock(block->global);
  GlobalFree(block->global);
  table.live.erase(handle);
  return true;
}

uint32_t MemSize(MemHandle handle) {
  BlockTable& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Block* block = LiveBlock(table, handle);
  return block == nullptr ? 0 : block->sizeBytes;
}

void FailAllocationAfter(int n) {
  BlockTable& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  table.allocationsBeforeFailure = n < 0 ? -1 : n;
}

void ResetAllocationFailure() { FailAllocationAfter(-1); }

}  // namespace platform
