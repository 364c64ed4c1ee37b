// The replaceable encoder operations of the save path.
#include "encode/encoder_operations.h"

namespace encode {
namespace {

const EncoderOperations kRealOperations{&codec::EncoderCreate, &codec::EncoderEncode,
                                        &codec::EncoderRelease};

// Written only by SetEncoderOperations, from the host's one calling thread.
const EncoderOperations* g_operations = &kRealOperations;

}  // namespace

const EncoderOperations& RealEncoderOperations() { return kRealOperations; }

const EncoderOperations& CurrentEncoderOperations() { return *g_operations; }

void SetEncoderOperations(const EncoderOperations* operations) {
  g_operations = operations != nullptr ? operations : &kRealOperations;
}

}  // namespace encode
