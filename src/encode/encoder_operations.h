// The encoder instance operations as the save path calls them: the encoder kit's own, or
// a test's stand-ins (save_test_hooks.h) for an encoder that misbehaves in ways the real
// one cannot be made to (consuming nothing, say, or missing the level it was asked to
// leave at a seam). A save fixes its table at open (OutputContext::operations) and makes
// every call through it.
#pragma once
#include "codec/encoder.h"

namespace encode {

struct EncoderOperations {
  codec::EncoderResult (*create)(codec::Encoder** encoder, const codec::SourceFormat& source,
                                 const codec::EncoderFormat& format,
                                 const codec::EncoderSettings* settings);
  codec::EncoderResult (*encode)(codec::Encoder* encoder, const void* input, int32_t inputBytes,
                                 void* output, int32_t outputCapacity, int32_t* consumed,
                                 int32_t* produced);
  void (*release)(codec::Encoder* encoder);
};

// How instances of those operations stand in a stream made in segments (a long save):
// the kit's EncoderPlace, EncoderMarkSeam and EncoderSeamLevel, or stand-ins for them.
struct SeamOperations {
  codec::EncoderResult (*place)(codec::Encoder* encoder, const codec::SegmentPlacement& placement);
  codec::EncoderResult (*markSeam)(codec::Encoder* encoder, int32_t seamFrame, int32_t levelBytes);
  int32_t (*seamLevel)(const codec::Encoder* encoder, int32_t seamFrame);
};

// The encoder kit's own operations.
const EncoderOperations& RealEncoderOperations();
const SeamOperations& RealSeamOperations();
}  // namespace encode
