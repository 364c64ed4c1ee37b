// The encoder kit's own operations, as the save path calls them.
#include "encode/encoder_operations.h"

namespace encode {
namespace {

const EncoderOperations kRealOperations{&codec::EncoderCreate, &codec::EncoderEncode,
                                        &codec::EncoderRelease};
const SeamOperations kRealSeamOperations{&codec::EncoderPlace, &codec::EncoderMarkSeam,
                                         &codec::EncoderSeamLevel};

}  // namespace

const EncoderOperations& RealEncoderOperations() { return kRealOperations; }

const SeamOperations& RealSeamOperations() { return kRealSeamOperations; }

}  // namespace encode
