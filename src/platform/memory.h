// Movable, zero-filled memory blocks behind 32-bit handles, as the Windows global-memory
// calls give them. A handle is only ever turned into an address by MemLock, which
// refuses (returns null) an unknown, freed or stale handle instead of dereferencing it.
#pragma once
#include <cstdint>

namespace platform {

using MemHandle = uint32_t;  // 0 is never a valid handle

// A new zero-filled block of sizeBytes (0 is allowed); 0 when it cannot be had.
MemHandle MemAlloc(uint32_t sizeBytes);
// The block's address, counting one more lock; null for a handle that is not live.
void* MemLock(MemHandle handle);
// Drops one lock; false when the handle is not live or was not locked.
bool MemUnlock(MemHandle handle);
// Frees the block whatever its lock count; false (and nothing done) when not live.
bool MemFree(MemHandle handle);
// The size given at allocation; 0 when the handle is not live.
uint32_t MemSize(MemHandle handle);

}  // namespace platform
