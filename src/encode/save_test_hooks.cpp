// The save's test hooks, under the one rule their header writes.
#include "encode/save_test_hooks.h"

#include <atomic>

#include "frame/exports.h"

namespace encode {
namespace {

// Stored by the setters (release), loaded by SaveHooksAtOpen (acquire).
std::atomic<const EncoderOperations*> gOperations{nullptr};  // null: the kit's own
std::atomic<const SeamOperations*> gSeams{nullptr};  // with gOperations only
std::atomic<int64_t> gSegmentFrames{0};
std::atomic<OptionsPrompt> gPrompt{nullptr};  // null: FilterGetOptions

}  // namespace

void SetEncoderOperations(const EncoderOperations* operations, const SeamOperations* seams) {
  gSeams.store(operations != nullptr ? seams : nullptr, std::memory_order_release);
  gOperations.store(operations, std::memory_order_release);
}

void SetTestSegmentFrames(int64_t frames) {
  gSegmentFrames.store(frames, std::memory_order_release);
}

void SetOptionsPrompt(OptionsPrompt prompt) { gPrompt.store(prompt, std::memory_order_release); }

SaveHooks SaveHooksAtOpen() {
  const EncoderOperations* operations = gOperations.load(std::memory_order_acquire);
  const SeamOperations* seams = gSeams.load(std::memory_order_acquire);
  const OptionsPrompt prompt = gPrompt.load(std::memory_order_acquire);
  return SaveHooks{operations != nullptr ? operations : &RealEncoderOperations(),
                   operations != nullptr ? seams : &RealSeamOperations(),
                   gSegmentFrames.load(std::memory_order_acquire),
                   prompt != nullptr ? prompt : &FilterGetOptions};
}

}  // namespace encode
