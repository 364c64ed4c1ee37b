// Test-only switches that make a platform call fail on purpose, so the failure paths of
// the save and open code can be walked without a machine that is really out of memory.
#pragma once

namespace platform {

// The next n memory-block allocations succeed and the one after them fails (once);
// n = 0 makes the very next one fail.
void FailAllocationAfter(int n);
// Cancels a pending failure.
void ResetAllocationFailure();

}  // namespace platform
