// Memory blocks on Windows: movable, zero-filled global memory (GlobalAlloc and friends).
// Only handles this library issued and has not freed reach GlobalLock, so a host's stray
// value is refused rather than handed to the heap manager.
#include "platform/memory.h"

#include <mutex>
#include <unordered_map>

#include "platform/fault_injection.h"
#include "platform/win32.h"

namespace platform {
namespace {

struct LiveBlocks {
  std::mutex mutex;
  std::unordered_map<MemHandle, uint32_t> sizeBytes;  // live handle -> size asked for
  int allocationsBeforeFailure = -1;                  // -1: no failure pending
};

LiveBlocks& TheBlocks() {
  static LiveBlocks blocks;
  return blocks;
}

HGLOBAL AsGlobal(MemHandle handle) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle)); }

bool IsLive(LiveBlocks& blocks, MemHandle handle) {
  return handle != 0 && blocks.sizeBytes.count(handle) != 0;
}

}  // namespace

MemHandle MemAlloc(uint32_t sizeBytes) {
  LiveBlocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.mutex);
  if (blocks.allocationsBeforeFailure >= 0 && blocks.allocationsBeforeFailure-- == 0) return 0;
  // A block of 0 bytes is allocated with 1 so that it can still be locked.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeBytes == 0 ? 1 : sizeBytes);
  if (block == nullptr) return 0;
  static_assert(sizeof(HGLOBAL) == sizeof(MemHandle), "a 32-bit Windows handle is the block's handle");
  MemHandle handle = static_cast<MemHandle>(reinterpret_cast<uintptr_t>(block));
  blocks.sizeBytes[handle] = sizeBytes;
  return handle;
}

void* MemLock(MemHandle handle) {
  LiveBlocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.mutex);
  if (!IsLive(blocks, handle)) return nullptr;
  return GlobalLock(AsGlobal(handle));
}

bool MemUnlock(MemHandle handle) {
  LiveBlocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.mutex);
  if (!IsLive(blocks, handle)) return false;
  // GlobalFlags' low byte is the lock count; unlocking an unlocked block is refused.
  if ((GlobalFlags(AsGlobal(handle)) & GMEM_LOCKCOUNT) == 0) return false;
  GlobalUnlock(AsGlobal(handle));
  return true;
}

bool MemFree(MemHandle handle) {
  LiveBlocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.mutex);
  if (!IsLive(blocks, handle)) return false;
  // GlobalFree frees a movable block whatever its lock count.
  blocks.sizeBytes.erase(handle);
  return GlobalFree(AsGlobal(handle)) == nullptr;
}

uint32_t MemSize(MemHandle handle) {
  LiveBlocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.mutex);
  auto found = blocks.sizeBytes.find(handle);
  return found == blocks.sizeBytes.end() ? 0 : found->second;
}

void FailAllocationAfter(int n) {
  LiveBlocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.mutex);
  blocks.allocationsBeforeFailure = n < 0 ? -1 : n;
}

void ResetAllocationFailure() { FailAllocationAfter(-1); }

}  // namespace platform
