// The memory of a block on Windows: movable, zero-filled global memory (GlobalAlloc and
// friends), whose address holds only while it is locked. The handles the plug-in hands
// out are numbers of the shared table (platform/memory_handles.cpp), not HGLOBALs, so a
// freed handle stays refused even when Windows gives its HGLOBAL to a new block, and a
// host's stray value never reaches GlobalLock.
#include "platform/block_memory.h"
#include "platform/win32.h"

namespace platform {

BlockMemory BlockMemoryAllocate(uint32_t sizeBytes) {
  return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeBytes);
}

void* BlockMemoryLock(BlockMemory memory) { return GlobalLock(static_cast<HGLOBAL>(memory)); }

void BlockMemoryUnlock(BlockMemory memory) { GlobalUnlock(static_cast<HGLOBAL>(memory)); }

void BlockMemoryFree(BlockMemory memory) {
  HGLOBAL global = static_cast<HGLOBAL>(memory);
  // GlobalFlags' low byte is the lock count: the locks end before the memory goes.
  while ((GlobalFlags(global) & GMEM_LOCKCOUNT) != 0) GlobalUnlock(global);
  GlobalFree(global);
}

}  // namespace platform
