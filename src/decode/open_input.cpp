// Opening an MP3 file: the InputContext with its buffers and decoder, the pre-decode
// that learns the stream's format, the ID3v1 tag, the PCM size estimate and the stream's
// options word; and the questions the host may ask about an opened file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "decode/file_tags.h"
#include "decode/input_context.h"
#include "decode/input_pump.h"
#include "frame/options_word.h"
#include "frame/settings.h"
#include "platform/files.h"

namespace decode {

namespace {

using platform::MemHandle;

// Decodes the first frames into pcmBuffer, taking layer, channels and rate from the
// first and averaging the bitrate over all. A frame that fails after the first becomes
// silence while attempts are left; a stream that ends early keeps the frames it has.
bool PreDecode(InputContext& context) {
  int frames = 0;
  int attempts = kDecodeAttempts;
  context.bitrate = 0;
  codec::DecoderStatus status = codec::kDecoderOk;
  uint32_t produced = 0;
  do {
    status = DecodeFrame(context, produced);
    if (codec::IsGood(status)) {
      const codec::StreamInfo* info = codec::DecoderGetInfo(context.decoder);
      if (frames == 0) {
        context.layer = static_cast<uint32_t>(info->layer);
        context.channels = static_cast<uint32_t>(info->channels);
        context.sampleRate = static_cast<uint32_t>(info->sampleRateHz);
      }
      context.bitrate += info->bitrateBps;
      if (++frames == kPreDecodeFrames) break;
      continue;
    }
    if (frames == 0) return false;
    if (status == codec::kDecoderEndOfStream || context.endOfInput) break;
    if (--attempts == 0) return false;
    produced = AppendSilence(context);
    status = codec::kDecoderOk;
  } while (static_cast<uint32_t>(context.pcmFill) + kDecodeLimitBytes <= kPcmBufferBytes &&
           produced != 0);
  context.bitrate /= frames;
  return true;
}

// PCM bytes of a stream of dataBytes at the average bitrate: its duration in samples,
// rounded, times the sample frame. 0 when the bitrate says nothing; capped at the
// largest size the host's field holds.
int32_t EstimatePcmBytes(int64_t dataBytes, int32_t bitrateBps, uint32_t sampleRateHz,
                         uint32_t channels) {
  int32_t bytesPerSecond = bitrateBps / 8;
  if (bytesPerSecond <= 0 || dataBytes <= 0) return 0;
  double samples = std::floor(static_cast<double>(dataBytes) / bytesPerSecond * sampleRateHz + 0.5);
  double bytes = samples * channels * 2;
  constexpr double kLargest = std::numeric_limits<int32_t>::max();
  return bytes >= kLargest ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(bytes);
}

// The stream's word: its bitrate rounded down to an even kbit/s, its rate code, FromStream,
// and the saved settings that apply to an opened stream.
options::OptionsWord StreamOptions(int32_t bitrateBps, uint32_t sampleRateHz, uint32_t channels) {
  options::OptionsWord word = options::SetBitrateKbps(0, static_cast<uint32_t>(bitrateBps / 1000));
  word = options::Set(word, options::FromStream, 1);
  options::OptionsSetSampleRate(word, sampleRateHz);
  settings::ApplySettingsToOptions(word, static_cast<int>(channels), settings::SettingsCaller::OpenInput);
  return word;
}

bool AttachBuffer(uint32_t bytes, MemHandle& handle, uint8_t*& address) {
  handle = platform::MemAlloc(bytes);
  address = static_cast<uint8_t*>(platform::MemLock(handle));
  return address != nullptr;
}

// Everything of an open after the context exists; false when the open fails.
bool OpenContext(InputContext& context, OpenedFormat& format) {
  auto file = static_cast<platform::FileHandle>(context.head.file);
  if (!AttachBuffer(kFileReadBytes, context.inputBufferHandle, context.inputBuffer) ||
      !AttachBuffer(kPcmBufferBytes, context.pcmBufferHandle, context.pcmBuffer) ||
      !codec::IsGood(codec::DecoderCreate(&context.decoder, 0, 0, 0))) {
    return false;
  }
  int32_t fileBytes = platform::FileSeek(file, 0, platform::SeekOrigin::End);
  if (fileBytes < 0) return false;
  // A leading ID3v2 tag is neither fed nor counted as audio.
  uint32_t leadingTagBytes = SkipLeadingId3v2(file, fileBytes);
  if (!PreDecode(context)) return false;

  int32_t resume = platform::FileSeek(file, 0, platform::SeekOrigin::Current);
  context.head.dataSize = fileBytes;
  if (ReadId3v1(file, fileBytes, context.tag)) {
    context.head.dataSize -= static_cast<int32_t>(kId3v1TagBytes);
  }
  platform::FileSeek(file, resume, platform::SeekOrigin::Begin);

  context.head.dataSize =
      EstimatePcmBytes(int64_t{context.head.dataSize} - leadingTagBytes, context.bitrate,
                       context.sampleRate, context.channels);
  context.head.options = StreamOptions(context.bitrate, context.sampleRate, context.channels);
  format.sampleRateHz = static_cast<int32_t>(context.sampleRate);
  format.bitsPerSample = 16;
  format.channels = static_cast<int16_t>(context.channels);
  return true;
}

void ReleaseContext(InputContext& context) {
  if (context.decoder != nullptr) codec::DecoderRelease(context.decoder);
  context.decoder = nullptr;
  for (MemHandle buffer : {context.inputBufferHandle, context.pcmBufferHandle}) {
    if (buffer != 0) {
      platform::MemUnlock(buffer);
      platform::MemFree(buffer);
    }
  }
  context.inputBufferHandle = context.pcmBufferHandle = 0;
  context.inputBuffer = context.pcmBuffer = nullptr;
  if (context.head.file != -1) platform::FileClose(context.head.file);
  context.head.file = -1;
  context.mark = 0;
}

}  // namespace

InputContext* LockInputContext(MemHandle handle) {
  if (platform::MemSize(handle) != sizeof(InputContext)) return nullptr;
  auto* context = static_cast<InputContext*>(platform::MemLock(handle));
  if (context != nullptr && context->mark != kInputContextMark) {
    platform::MemUnlock(handle);
    return nullptr;
  }
  return context;
}

MemHandle OpenInput(const char* fileName, OpenedFormat& format, bool& fileOpened) {
  platform::FileHandle file = platform::FileOpenRead(fileName);
  fileOpened = file != platform::kInvalidFile;
  if (!fileOpened) return 0;
  // The context keeps the handle in 16 bits; a larger one would name another file.
  if (file > std::numeric_limits<int16_t>::max()) {
    platform::FileClose(file);
    return 0;
  }
  MemHandle handle = platform::MemAlloc(sizeof(InputContext));
  auto* context = static_cast<InputContext*>(platform::MemLock(handle));
  if (context == nullptr) {
    if (handle != 0) platform::MemFree(handle);
    platform::FileClose(file);
    return 0;
  }
  context->head.file = static_cast<int16_t>(file);
  context->mark = kInputContextMark;
  bool opened = OpenContext(*context, format);
  if (!opened) ReleaseContext(*context);
  platform::MemUnlock(handle);
  if (!opened) {
    platform::MemFree(handle);
    return 0;
  }
  return handle;
}

void CloseInput(MemHandle handle) {
  InputContext* context = LockInputContext(handle);
  if (context == nullptr) return;
  ReleaseContext(*context);
  platform::MemUnlock(handle);
  platform::MemFree(handle);
}

namespace {

// A copy of the head of whatever context the handle names; zeros when it names none.
ContextHead ReadHead(MemHandle handle) {
  ContextHead copy{};
  if (platform::MemSize(handle) < sizeof(ContextHead)) return copy;
  auto* head = static_cast<const ContextHead*>(platform::MemLock(handle));
  if (head == nullptr) return copy;
  copy = *head;
  platform::MemUnlock(handle);
  return copy;
}

}  // namespace

int32_t ContextDataSize(MemHandle handle) { return ReadHead(handle).dataSize; }

uint32_t ContextOptions(MemHandle handle) { return ReadHead(handle).options; }

uint32_t DescribeStream(const InputContext& context, char* text) {
  // "MPEG Layer-3, 320 Kbps": 22 characters for the layers and bitrates there are.
  std::sprintf(text, "MPEG Layer-%d, %d Kbps", static_cast<int>(context.layer),
               static_cast<int>(context.bitrate / 1000));
  return context.head.options;
}

}  // namespace decode
