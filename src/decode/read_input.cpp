// Reading an opened file: PCM handed out from the buffer, refilled frame by frame, with
// silence in place of frames that fail while the file still has bytes.
#include <algorithm>
#include <cstring>

#include "decode/input_context.h"
#include "decode/input_pump.h"

namespace decode {

namespace {

// Hands out up to remaining bytes from the front of pcmBuffer; the count handed out.
int32_t TakePcm(InputContext& context, uint8_t* destination, int32_t remaining) {
  int32_t count = std::min(context.pcmFill, remaining);
  std::memcpy(destination, context.pcmBuffer, static_cast<size_t>(count));
  std::memmove(context.pcmBuffer, context.pcmBuffer + count,
               static_cast<size_t>(context.pcmFill - count));
  context.pcmFill -= count;
  return count;
}

// Decodes frames until the request is covered or the buffer has no room for another.
// Up to four failed frames become silence, also after the file's last bytes went to the
// decoder (the frames still in its store are the file's too); the fifth ends the run,
// and so does the end of the stream. The last status.
codec::DecoderStatus DecodeForRequest(InputContext& context, int32_t remaining) {
  int attempts = kDecodeAttempts;
  codec::DecoderStatus status = codec::kDecoderOk;
  uint32_t produced = 0;
  do {
    status = DecodeFrame(context, produced);
    if (!codec::IsGood(status) && status != codec::kDecoderEndOfStream) {
      if (--attempts != 0) {
        produced = AppendSilence(context);
        status = codec::kDecoderOk;
      }
    }
  } while (context.pcmFill < remaining &&
           static_cast<uint32_t>(context.pcmFill) + kDecodeLimitBytes <= kPcmBufferBytes &&
           codec::IsGood(status) && produced != 0);
  return status;
}

}  // namespace

int32_t ReadInput(InputContext& context, uint8_t* destination, int32_t count) {
  int32_t delivered = 0;
  int32_t remaining = std::max(count, 0);
  while (remaining > 0) {
    if (context.pcmFill != 0) {
      int32_t taken = TakePcm(context, destination + delivered, remaining);
      delivered += taken;
      remaining -= taken;
      if (remaining == 0) break;
    }
    Refill(context);
    codec::DecoderStatus status = DecodeForRequest(context, remaining);
    // Nothing decoded and the run failed: the end of the stream, or a run of failures.
    if (context.pcmFill == 0 && !codec::IsGood(status)) break;
  }
  return delivered;
}

}  // namespace decode
