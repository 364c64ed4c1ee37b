// Entry points of the open path: probe, open, read, close and the three questions.
#include "decode/input_context.h"
#include "frame/exports.h"

VRL_EXPORT uint32_t VRL_CALL FilterUnderstandsFormat(const char* fileName) {
  if (fileName == nullptr) return 0;
  // No exception may leave through the exported call; one thrown while probing counts as a file
  // not claimed.
  try {
    return decode::ProbeFile(fileName);
  } catch (...) {
    return 0;
  }
}

VRL_EXPORT uint32_t VRL_CALL OpenFilterInput(const char* fileName, int32_t* sampleRateHz,
                                             int16_t* bitsPerSample, int16_t* channels,
                                             int32_t /*ignored*/, int32_t* blockSize) {
  // Checked before the file is opened, so a bad call leaves no handle behind.
  if (fileName == nullptr || sampleRateHz == nullptr || bitsPerSample == nullptr ||
      channels == nullptr || blockSize == nullptr) {
    return 0;
  }
  try {
    decode::OpenedFormat format{};
    bool fileOpened = false;
    platform::MemHandle handle = decode::OpenInput(fileName, format, fileOpened);
    // Set before the handle is looked at, because the host gets the block size even from a failed
    // open; the other three outputs are left alone then.
    if (fileOpened) *blockSize = decode::kInputBlockBytes;
    if (handle != 0) {
      *sampleRateHz = format.sampleRateHz;
      *bitsPerSample = format.bitsPerSample;
      *channels = format.channels;
    }
    return handle;
  } catch (...) {
    return 0;
  }
}

VRL_EXPORT int32_t VRL_CALL ReadFilterInput(uint32_t handle, void* destination, int32_t bytes) {
  if (destination == nullptr || bytes <= 0) return 0;
  decode::InputContext* context = decode::LockInputContext(handle);
  if (context == nullptr) return 0;
  // Stays 0 when the read throws, even if part of the destination was already filled.
  int32_t delivered = 0;
  try {
    delivered = decode::ReadInput(*context, static_cast<uint8_t*>(destination), bytes);
  } catch (...) {
  }
  // Placed behind the catch so that a read that throws still gives back the lock taken above.
  platform::MemUnlock(handle);
  return delivered;
}

// A handle that is not a live input context is ignored, since CloseInput returns when it cannot
// lock one.
VRL_EXPORT void VRL_CALL CloseFilterInput(uint32_t handle) {
  try {
    decode::CloseInput(handle);
  } catch (...) {
  }
}

// Unlike the read, this does not check the input mark: the size comes from the head that every
// context shares.
VRL_EXPORT int32_t VRL_CALL FilterGetFileSize(uint32_t handle) {
  return decode::ContextDataSize(handle);
}

VRL_EXPORT uint32_t VRL_CALL FilterOptions(uint32_t handle) {
  return decode::ContextOptions(handle);
}

// The text buffer needs 23 bytes, 22 characters and the zero; it is not written when the handle is
// refused.
VRL_EXPORT uint32_t VRL_CALL FilterOptionsString(uint32_t handle, char* text) {
  if (text == nullptr) return 0;
  decode::InputContext* context = decode::LockInputContext(handle);
  if (context == nullptr) return 0;
  uint32_t word = decode::DescribeStream(*context, text);
  platform::MemUnlock(handle);
  return word;
}
