// The replaceable encoder operations of the save path.
#include "encode/encoder_operations.h"

namespace encode {
namespace {

const EncoderOperations kRealOperations{&codec::EncoderCreate, &codec::EncoderEncode,
                                        &codec::EncoderRelease};
const SeamOperations kRealSeamOperations{&codec::EncoderPlace, &codec::EncoderMarkSeam,
                                         &codec::EncoderSeamLevel};

// Written only by SetEncoderOperations, from the host's one calling thread.
const EncoderOperations* g_operations = &kRealOperations;
const SeamOperations* g_seams = &kRealSeamOperations;

}  // namespace

const EncoderOperations& RealEncoderOperations() { return kRealOperations; }

const SeamOperations& RealSeamOperations() { return kRealSeamOperations; }

const EncoderOperations& CurrentEncoderOperations() { return *g_operations; }

const SeamOperations* CurrentSeamOperations() { return g_seams; }

void SetEncoderOperations(const EncoderOperations* operations, const SeamOperations* seams) {
  g_operations = operations != nullptr ? operations : &kRealOperations;
  g_seams = operations != nullptr ? seams : &kRealSeamOperations;
}

}  // namespace encode
