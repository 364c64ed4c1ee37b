// The encoder's load-time handshake and unload-time tear-down. LAME keeps no global
// state between instances, so the handshake only compares interface versions and the
// tear-down has nothing to release.
#include "codec/encoder.h"

namespace codec {
namespace {
constexpr EncoderError kVersionMismatch{"encoder interface version mismatch"};
}

EncoderResult EncoderCheckVersion(uint32_t clientVersion, uint32_t* encoderVersion) {
  if (encoderVersion != nullptr) *encoderVersion = kEncoderInterfaceVersion;
  return clientVersion == kEncoderInterfaceVersion ? nullptr : &kVersionMismatch;
}

void EncoderShutdown() {}

}  // namespace codec
