// Refill, decode and conceal: the loop pieces of the pre-decode and the reads.
#include "decode/input_pump.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace decode {

RefillResult Refill(InputContext& context) {
  if (context.endOfInput) return RefillResult::EndOfFile;
  uint32_t wanted = 0;
  codec::DecoderGetWanted(context.decoder, &wanted);
  uint32_t request = std::min(wanted, kFileReadBytes);
  // A full store is not the end of the file: the decoder first has to use what it holds.
  if (request == 0) return RefillResult::StoreFull;
  int32_t got = platform::FileRead(static_cast<platform::FileHandle>(context.head.file),
                                   context.inputBuffer, request);
  if (got <= 0) {
    codec::DecoderSetEndOfInput(context.decoder);
    context.endOfInput = 1;
    return RefillResult::EndOfFile;
  }
  uint32_t taken = 0;
  codec::DecoderFeed(context.decoder, context.inputBuffer, static_cast<uint32_t>(got), &taken);
  if (taken < static_cast<uint32_t>(got)) {
    platform::FileSeek(static_cast<platform::FileHandle>(context.head.file),
                       -static_cast<int32_t>(static_cast<uint32_t>(got) - taken),
                       platform::SeekOrigin::Current);
  }
  return taken == 0 ? RefillResult::StoreFull : RefillResult::Fed;
}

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
    context.pcmFill += static_cast<int32_t>(produced);
    int32_t frameBytes = static_cast<int32_t>(produced);
    context.averageFrameBytes = context.averageFrameBytes == 0
                                    ? frameBytes
                                    : context.averageFrameBytes / 2 + frameBytes / 2;
  }
  return status;
}

uint32_t AppendSilence(InputContext& context) {
  uint32_t sampleFrameBytes = 2 * std::max<uint32_t>(context.channels, 1);
  uint32_t average = static_cast<uint32_t>(std::max(context.averageFrameBytes, 0));
  uint32_t bytes = std::min(average - average % sampleFrameBytes, kDecodeLimitBytes);
  std::memset(context.pcmBuffer + context.pcmFill, 0, bytes);
  context.pcmFill += static_cast<int32_t>(bytes);
  return bytes;
}

}  // namespace decode
