// The memory of a block natively: zero-filled heap memory that never moves, so a lock is
// just its address. The handles and lock counts are kept by platform/memory_handles.cpp.
#include <cstdlib>

#include "platform/block_memory.h"

namespace platform {

BlockMemory BlockMemoryAllocate(uint32_t sizeBytes) { return std::calloc(sizeBytes, 1); }

void* BlockMemoryLock(BlockMemory memory) { return memory; }

void BlockMemoryUnlock(BlockMemory /*memory: heap memory stays where it is*/) {}

void BlockMemoryFree(BlockMemory memory) { std::free(memory); }

}  // namespace platform
