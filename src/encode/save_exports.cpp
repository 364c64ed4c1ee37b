// Entry points of the save path: OpenFilterOutput, WriteFilterOutput, CloseFilterOutput.
#include "encode/save_path.h"
#include "frame/exports.h"

// Forwards the host's open, write and close calls to the save path and turns any C++ exception
// into a plain return, so none unwinds into the host.
VRL_EXPORT uint32_t VRL_CALL OpenFilterOutput(const char* fileName, int32_t sampleRateHz,
                                              int16_t bitsPerSample, int16_t channels,
                                              int32_t size, int32_t* blockSize,
                                              uint32_t options) {
  // A null file name returns before *blockSize is written, as a cancelled prompt does.
  if (fileName == nullptr || blockSize == nullptr) return 0;
  try {
    return encode::OpenOutput(fileName, sampleRateHz, bitsPerSample, channels, size, blockSize,
                              options);
  } catch (...) {
    return 0;
  }
}

VRL_EXPORT void VRL_CALL CloseFilterOutput(uint32_t handle) {
  // 0 is what a failed open returns, so closing it does nothing.
  if (handle == 0) return;
  try {
    encode::CloseOutput(handle);
  } catch (...) {
  }
}

VRL_EXPORT int32_t VRL_CALL WriteFilterOutput(uint32_t handle, const void* data, int32_t bytes) {
  if (handle == 0 || data == nullptr || bytes <= 0) return 0;
  try {
    return encode::WriteOutput(handle, data, bytes);
  } catch (...) {
    // Reports no bytes taken, even if some frames reached the file before the exception.
    return 0;
  }
}
