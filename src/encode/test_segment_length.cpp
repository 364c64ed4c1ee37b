// The test-only segment length: one value for the whole process, read by each open.
#include "encode/test_segment_length.h"

#include <atomic>

namespace encode {

namespace {
// Read by opens on any host thread while a test may set it from another.
std::atomic<int64_t> gTestSegmentFrames{0};
}  // namespace

void SetTestSegmentFrames(int64_t frames) { gTestSegmentFrames = frames; }

SegmentPlan WithTestSegmentLength(const SegmentPlan& plan) {
  return WithSegmentFrames(plan, gTestSegmentFrames);
}

}  // namespace encode
