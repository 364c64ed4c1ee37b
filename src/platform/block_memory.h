// The memory behind one memory block (platform/memory.h): the only part of the blocks
// that differs between the builds, so each OS's memory.cpp implements just these four
// calls. The handles, the table of live blocks, the lock counts and the test switch
// that fails an allocation are shared by both builds (memory_handles.cpp).
#pragma once
#include <cstdint>

namespace platform {

// A block's memory as the OS keeps it: its address natively, an HGLOBAL on Windows.
using BlockMemory = void*;

// sizeBytes (at least 1) of zero-filled memory; null when it cannot be had.
BlockMemory BlockMemoryAllocate(uint32_t sizeBytes);
// The address of the bytes, for one lock more; null when the OS refuses the lock.
void* BlockMemoryLock(BlockMemory memory);
// One lock less; called only for a lock that BlockMemoryLock gave.
void BlockMemoryUnlock(BlockMemory memory);
// Frees the memory, whatever locks are still on it.
void BlockMemoryFree(BlockMemory memory);

}  // namespace platform
