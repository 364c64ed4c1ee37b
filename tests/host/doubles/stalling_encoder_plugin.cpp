// A build of the plug-in whose encoders stop taking PCM once the process has fed them
// 1 MB: every later call with input takes nothing and makes nothing, as an encoder that
// has failed inside does. The rest is the plug-in itself, so a save on one encoder shows
// the "Writing" box during a write and a save made in segments shows it in a worker's
// segment, whose frames reach the file during a later write or at close. vrlhost's tests
// load it to see that such a box fails the save.
#include <atomic>

#include "codec/encoder.h"
#include "encode/save_test_hooks.h"

namespace {

// About 6 s of 44.1 kHz 16-bit stereo: a save that outlasts it stalls in its first segment
// or after it, whatever the segment length.
constexpr int64_t kBytesBeforeTheStall = 1 << 20;

// Bytes offered so far, by every encoder of the process together; a call is offered only
// what is left of the budget, so that encoders working side by side stall alike.
std::atomic<int64_t> gBytesOffered{0};

codec::EncoderResult EncodeUntilTheStall(codec::Encoder* encoder, const void* input,
                                         int32_t inputBytes, void* output, int32_t capacity,
                                         int32_t* consumed, int32_t* produced) {
  int32_t offered = inputBytes;
  if (inputBytes > 0) {
    const int64_t before = gBytesOffered.fetch_add(inputBytes);
    const int64_t left = kBytesBeforeTheStall - before;
    offered = static_cast<int32_t>(left <= 0 ? 0 : left < inputBytes ? left : inputBytes);
    if (offered == 0) {
      *consumed = 0;
      *produced = 0;
      return nullptr;
    }
  }
  return codec::EncoderEncode(encoder, input, offered, output, capacity, consumed, produced);
}

const encode::EncoderOperations kStallingOperations{&codec::EncoderCreate, &EncodeUntilTheStall,
                                                    &codec::EncoderRelease};

// Installed when the library is loaded, before the host's first call.
const bool gInstalled = [] {
  encode::SetEncoderOperations(&kStallingOperations, &encode::RealSeamOperations());
  return true;
}();

}  // namespace
