// Refill, decode and conceal: the loop pieces of the pre-decode and the reads.
#include "decode/input_pump.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_source.h"

namespace decode {

RefillResult Refill(InputContext& context) {
  if (context.endOfInput) return RefillResult::EndOfFile;
  uint32_t wanted = 0;
  codec::DecoderGetWanted(context.decoder, &wanted);
  uint32_t request = std::min(wanted, kFileReadBytes);
  // A full store is not the end of the file: the decoder first has to use what it holds.
  if (request == 0) return RefillResult::StoreFull;
  // The trailing tags behind the audio are not fed: a picture in them makes false frames.
  platform::FileByteSource fed(static_cast<platform::FileHandle>(context.head.file), context.feedEnd);
  uint32_t got = fed.ReadAt(context.feedOffset, context.inputBuffer, request);
  if (got == 0) {
    codec::DecoderSetEndOfInput(context.decoder);
    context.endOfInput = 1;
    return RefillResult::EndOfFile;
  }
  // Bytes the decoder did not take are read again at the next refill.
  uint32_t taken = 0;
  codec::DecoderFeed(context.decoder, context.inputBuffer, got, &taken);
  context.feedOffset += static_cast<int32_t>(taken);
  return taken == 0 ? RefillResult::StoreFull : RefillResult::Fed;
}

namespace {

// The gapless trim of one frame's bytes of new PCM at pcmFill, as the mpg123 program
// trims: within the frames that the stream's header announces, sample frames still to
// be dropped at the start go and nothing past the original's last sample stays; frames
// behind them (another recording joined to the end) are kept whole. The bytes kept.
uint32_t TrimNewPcm(InputContext& context, uint32_t bytes, uint32_t sampleFrameBytes) {
  if (!context.gapless || sampleFrameBytes == 0 || context.announcedFramesLeft == 0) return bytes;
  --context.announcedFramesLeft;
  uint8_t* at = context.pcmBuffer + context.pcmFill;
  uint32_t frames = bytes / sampleFrameBytes;
  uint32_t dropped = std::min(context.skipSamples, frames);
  context.skipSamples -= dropped;
  uint32_t kept = static_cast<uint32_t>(std::min<uint64_t>(frames - dropped, context.samplesLeft));
  context.samplesLeft -= kept;
  if (dropped != 0 && kept != 0) std::memmove(at, at + dropped * sampleFrameBytes, kept * sampleFrameBytes);
  return kept * sampleFrameBytes;
}

uint32_t SampleFrameBytes(uint32_t channels) { return 2 * std::max<uint32_t>(channels, 1); }

}  // namespace

codec::DecoderStatus DecodeFrame(InputContext& context, uint32_t& produced) {
  produced = 0;
  uint8_t* at = context.pcmBuffer + context.pcmFill;
  codec::DecoderStatus status =
      codec::DecoderDecode(context.decoder, at, kDecodeLimitBytes, &produced);
  while (status == codec::kDecoderNeedData) {
    RefillResult refill = Refill(context);
    if (refill == RefillResult::StoreFull) break;
    status = codec::DecoderDecode(context.decoder, at, kDecodeLimitBytes, &produced);
    if (refill == RefillResult::EndOfFile) break;
  }
  if (codec::IsGood(status)) {
    const codec::StreamInfo* info = codec::DecoderGetInfo(context.decoder);
    uint32_t kept = TrimNewPcm(context, produced, SampleFrameBytes(static_cast<uint32_t>(info->channels)));
    context.pcmFill += static_cast<int32_t>(kept);
    int32_t frameBytes = static_cast<int32_t>(produced);
    context.averageFrameBytes = context.averageFrameBytes == 0
                                    ? frameBytes
                                    : context.averageFrameBytes / 2 + frameBytes / 2;
  }
  return status;
}

uint32_t AppendSilence(InputContext& context) {
  uint32_t sampleFrameBytes = SampleFrameBytes(context.channels);
  uint32_t average = static_cast<uint32_t>(std::max(context.averageFrameBytes, 0));
  uint32_t bytes = std::min(average - average % sampleFrameBytes, kDecodeLimitBytes);
  std::memset(context.pcmBuffer + context.pcmFill, 0, bytes);
  // The silence stands for a frame, so the gapless trim counts it as one.
  context.pcmFill += static_cast<int32_t>(TrimNewPcm(context, bytes, sampleFrameBytes));
  return bytes;
}

}  // namespace decode
