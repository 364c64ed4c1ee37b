// The three encoder instance operations as the save path calls them: the encoder kit's own
// by default, replaceable so that a test can stand in an encoder that misbehaves in ways
// the real one cannot be made to (consuming nothing, for instance).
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

// Places an instance of these operations in a stream made in segments (a long save).
using PlaceOperation = codec::EncoderResult (*)(codec::Encoder* encoder,
                                               const codec::SegmentPlacement& placement);

// The encoder kit's own operations.
const EncoderOperations& RealEncoderOperations();
// What the save calls now.
const EncoderOperations& CurrentEncoderOperations();
// How the current operations place an instance; null when they cannot, and every save
// then runs on one encoder.
PlaceOperation CurrentPlaceOperation();
// Replaces the operations (the caller keeps *operations alive), with the way to place
// their instances or none; null restores the real ones.
void SetEncoderOperations(const EncoderOperations* operations, PlaceOperation place = nullptr);

}  // namespace encode
