// The replaceable encoder operations of the save path.
#include "encode/encoder_operations.h"

namespace encode {
namespace {

const EncoderOperations kRealOperations{&codec::EncoderCreate, &codec::EncoderEncode,
                                        &codec::EncoderRelease};

// Written only by SetEncoderOperations, from the host's one calling thread.
const EncoderOperations* g_operations = &kRealOperations;
PlaceOperation g_place = &codec::EncoderPlace;

}  // namespace

const EncoderOperations& RealEncoderOperations() { return kRealOperations; }

const EncoderOperations& CurrentEncoderOperations() { return *g_operations; }

PlaceOperation CurrentPlaceOperation() { return g_place; }

void SetEncoderOperations(const EncoderOperations* operations, PlaceOperation place) {
  g_operations = operations != nullptr ? operations : &kRealOperations;
  g_place = operations != nullptr ? place : &codec::EncoderPlace;
}

}  // namespace encode
