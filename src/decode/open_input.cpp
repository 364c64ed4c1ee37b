// Opening an MP3 file: the InputContext with its buffers and decoder, the pre-decode
// that learns the stream's format, the ID3v1 tag, the PCM size estimate and the stream's
// options word; and the questions the host may ask about an opened file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "platform/byte_source.h"
#include "decode/file_tags.h"
#include "decode/input_context.h"
#include "decode/input_pump.h"
#include "decode/stream_evidence.h"
#include "decode/stream_layout.h"
#include "frame/options_word.h"
#include "mp3/frame_header.h"
#include "mp3/stream_tag.h"
#include "frame/settings.h"
#include "platform/files.h"

namespace decode {

namespace {

using platform::MemHandle;

// Decodes the first frames into pcmBuffer, taking layer, channels and rate from the
// first and averaging the bitrate over all. A frame that fails after the first becomes
// silence while attempts are left. A stream that ends early keeps the frames it has, and
// so does one where a fifth decode fails: the probe claimed the file for the frames that
// decode, so the open keeps them rather than refuse it (the reads go on concealing).
// firstFrameOffset and firstFrameBytes: where the first frame that decoded begins,
// counted from the first byte fed, and its length.
bool PreDecode(InputContext& context, uint32_t& firstFrameOffset, uint32_t& firstFrameBytes) {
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
        firstFrameOffset = info->frameOffset;
        firstFrameBytes = info->frameBytes;
      }
      context.bitrate += info->bitrateBps;
      if (++frames == kPreDecodeFrames) break;
      continue;
    }
    if (frames == 0) return false;
    if (status == codec::kDecoderEndOfStream) break;
    if (--attempts == 0) break;
    produced = AppendSilence(context);
    status = codec::kDecoderOk;
  } while (static_cast<uint32_t>(context.pcmFill) + kDecodeLimitBytes <= kPcmBufferBytes &&
           produced != 0);
  context.bitrate /= frames;
  return true;
}

// The largest size the host's 32-bit field holds, for estimates beyond it.
int32_t CappedBytes(double bytes) {
  constexpr double kLargest = std::numeric_limits<int32_t>::max();
  return bytes >= kLargest ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(bytes);
}

// PCM bytes of a stream of dataBytes at the average bitrate: its duration in samples,
// rounded, times the sample frame. 0 when the bitrate says nothing; capped at the
// largest size the host's field holds.
int32_t EstimatePcmBytes(int64_t dataBytes, int32_t bitrateBps, uint32_t sampleRateHz,
                         uint32_t channels) {
  int32_t bytesPerSecond = bitrateBps / 8;
  if (bytesPerSecond <= 0 || dataBytes <= 0) return 0;
  double samples = std::floor(static_cast<double>(dataBytes) / bytesPerSecond * sampleRateHz + 0.5);
  return CappedBytes(samples * channels * 2);
}

// The average bitrate of a stream whose header counts its frames: the bytes of its audio
// frames (the stream's without the header frame) over their duration, rounded to whole
// kbit/s. Padding makes a CBR stream's frames differ by a byte, so its average lands a
// hair beside the nominal rate (63.99 kbit/s for 64); rounding shows the nominal one.
int32_t HeaderBitrateBps(const mp3::StreamTag& header, int64_t audioBytes) {
  double bytes = header.streamBytes != 0 ? header.streamBytes : static_cast<double>(audioBytes);
  if (bytes > header.frameBytes) bytes -= header.frameBytes;
  double seconds = static_cast<double>(header.frames) * header.samplesPerFrame / header.rateHz;
  double bitrate = std::floor(bytes * 8 / seconds / 1000 + 0.5) * 1000;
  return bitrate >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                        : static_cast<int32_t>(bitrate);
}

// The average bitrate of frames counted by their headers: their bytes over their
// duration at the output rate, rounded to whole kbit/s as HeaderBitrateBps rounds.
int32_t WalkedBitrateBps(const WalkedFrames& walked, uint32_t sampleRateHz) {
  if (walked.samples == 0 || sampleRateHz == 0) return 0;
  double seconds = static_cast<double>(walked.samples) / sampleRateHz;
  double bitrate = std::floor(static_cast<double>(walked.bytes) * 8 / seconds / 1000 + 0.5) * 1000;
  return bitrate >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                        : static_cast<int32_t>(bitrate);
}

// The highest bitrate a frame header of the stream can stand for: the top of its
// version's and layer's table, or for free format the largest frame the decoder takes
// (a figure beyond it comes from a count that the bytes contradict, never from frames).
int32_t HighestHeaderBitrateBps(const mp3::FrameHeader& header) {
  if (!header.valid) return std::numeric_limits<int32_t>::max();
  if (!header.freeFormat) {
    return int32_t{mp3::kBitrateKbps[header.mpeg1() ? 0 : 1][header.layer - 1][14]} * 1000;
  }
  return static_cast<int32_t>(uint64_t{mp3::kMaxFreeFormatFrameBytes} * 8 * header.rateHz /
                              header.samplesPerFrame);
}

// The stream's word: its bitrate rounded down to an even kbit/s, its rate code, FromStream,
// and the saved settings that apply to an opened stream.
options::OptionsWord StreamOptions(int32_t bitrateBps, uint32_t sampleRateHz, uint32_t channels) {
  // The field holds 8 bits of 2 kbit/s: a faster free-format stream shows the top.
  constexpr uint32_t kLargestFieldKbps = 255 * 2;
  uint32_t kbps = std::min(static_cast<uint32_t>(std::max(bitrateBps, 0) / 1000), kLargestFieldKbps);
  options::OptionsWord word = options::SetBitrateKbps(0, kbps);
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

// The gapless trim of a stream whose header counts its frames and holds the trim. In a
// file cut short the end lies beyond what it holds: the pass ends with the file, and
// only the delay at the start is dropped.
void SetUpGaplessTrim(InputContext& context, const mp3::StreamTag& header) {
  if (!header.found || !header.gapless || mp3::StreamSamples(header) == 0) return;
  context.gapless = 1;
  context.skipSamples = header.delaySamples + mp3::kDecoderDelaySamples;
  context.samplesLeft = mp3::StreamSamples(header);
  context.announcedFramesLeft = header.frames;
}

// Everything of an open after the context exists; false when the open fails.
bool OpenContext(InputContext& context, OpenedFormat& format) {
  auto handle = static_cast<platform::FileHandle>(context.head.file);
  if (!AttachBuffer(kFileReadBytes, context.inputBufferHandle, context.inputBuffer) ||
      !AttachBuffer(kPcmBufferBytes, context.pcmBufferHandle, context.pcmBuffer) ||
      !codec::IsGood(codec::DecoderCreate(&context.decoder, 0, 0, 0))) {
    return false;
  }
  int32_t fileBytes = platform::MeasureFile(handle);
  if (fileBytes < 0) return false;
  platform::FileByteSource fileSource(handle, fileBytes);
  platform::CachedByteSource file(fileSource);
  // Neither a leading ID3v2 tag nor the tags behind the audio (the ID3v1 tag included)
  // are fed or counted as audio: the decoder would take a lone frame followed by a tag
  // for a chance header and pass over it. A file that announces another format is
  // refused as the probe refuses it: decoded, the chance headers in it are loud noise.
  StreamLayout layout = LocateStream(file);
  if (layout.otherFormat) return false;
  context.feedEnd = static_cast<int32_t>(layout.audioEnd);
  context.feedOffset = static_cast<int32_t>(layout.feedStart);
  const mp3::StreamTag& header = layout.header;
  SetUpGaplessTrim(context, header);
  uint32_t firstFrameOffset = 0;
  uint32_t firstFrameBytes = 0;
  if (!PreDecode(context, firstFrameOffset, firstFrameBytes)) return false;
  // A host may open a file without asking the probe: the first frame must begin a chain
  // all the same, or random bytes would play as noise.
  if (!IsMpegStream(file, layout.audioStart, layout.audioEnd, layout.feedStart + firstFrameOffset,
                    firstFrameBytes, JunkRule::kOpen)) {
    return false;
  }
  ReadSongInformation(file, layout.trailing, context.tag);

  // The audio frames are counted from where they begin: behind a Xing/Info frame, at a
  // VBRI frame (which plays as a frame of silence), or where the decoder found the first
  // frame (behind any junk in front of it).
  int64_t firstFrame = !header.found ? layout.feedStart + firstFrameOffset
                       : header.vbri  ? layout.audioStart + header.frameOffset
                                      : layout.audioStart + header.frameOffset + header.frameBytes;
  WalkedFrames walked = WalkFrames(file, firstFrame, layout.audioEnd, header.found ? header.frames : 0);
  int64_t sampleFrameBytes = int64_t{context.channels} * 2;
  int64_t audioBytes = layout.audioBytes();
  if (walked.reachedEnd) {
    // Every frame is known, so the estimate is what the pass delivers: the frames the
    // header announces with their gapless trim, and whole every frame behind them. A
    // count that the frames contradict says nothing of the bitrate either.
    uint64_t leading = walked.leadingSamples;
    uint64_t behind = walked.samples - leading;
    if (context.gapless) {
      uint64_t trimSamples = uint64_t{header.delaySamples} + mp3::kDecoderDelaySamples;
      leading = std::min(leading > trimSamples ? leading - trimSamples : 0, mp3::StreamSamples(header));
    }
    context.head.dataSize = CappedBytes(static_cast<double>(leading + behind) * sampleFrameBytes);
    if (header.found) {
      context.bitrate = walked.frames == header.frames ? HeaderBitrateBps(header, audioBytes)
                                                       : WalkedBitrateBps(walked, context.sampleRate);
    }
  } else if (header.found && header.cutOff) {
    // What the file holds: its audio frames at the average of the first frames, less
    // the start that the LAME tag drops. The bitrate is the frames' own.
    int64_t framesBytes = audioBytes - header.frameOffset - header.frameBytes;
    int64_t pcmBytes = EstimatePcmBytes(framesBytes, context.bitrate, context.sampleRate,
                                        context.channels);
    int64_t trimSamples = context.gapless ? int64_t{header.delaySamples} + mp3::kDecoderDelaySamples : 0;
    int64_t mostBytes = static_cast<int64_t>(mp3::StreamSamples(header)) * sampleFrameBytes;
    int64_t heldBytes = std::max<int64_t>(pcmBytes - trimSamples * sampleFrameBytes, 0);
    context.head.dataSize = CappedBytes(static_cast<double>(std::min(heldBytes, mostBytes)));
  } else if (header.found) {
    // The header counts the frames: the estimate is what the pass delivers, and where
    // more frames follow its announced end, what their bytes hold at its average.
    context.bitrate = HeaderBitrateBps(header, audioBytes);
    double pcmBytes = static_cast<double>(mp3::StreamSamples(header)) * context.channels * 2;
    if (layout.joinedStart >= 0) {
      pcmBytes += EstimatePcmBytes(layout.audioEnd - layout.joinedStart, context.bitrate,
                                   context.sampleRate, context.channels);
    }
    context.head.dataSize = CappedBytes(pcmBytes);
  } else {
    // Something that is no frame stops the count: what the bytes from the first frame
    // on hold at the first frames' average.
    context.head.dataSize = EstimatePcmBytes(layout.audioEnd - firstFrame, context.bitrate,
                                             context.sampleRate, context.channels);
  }
  context.bitrate = std::min(context.bitrate, HighestHeaderBitrateBps(walked.first));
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
  // "MPEG Layer-3, 320 Kbps" is 22 characters. A free-format stream of 1000 kbit/s or
  // more drops the space before "Kbps" to stay within them ("MPEG Layer-3, 1100Kbps");
  // whatever the numbers, the text is cut there.
  int layer = static_cast<int>(context.layer);
  int kbps = static_cast<int>(context.bitrate / 1000);
  char full[64];
  int length = std::snprintf(full, sizeof(full), "MPEG Layer-%d, %d Kbps", layer, kbps);
  if (length < 0 || static_cast<size_t>(length) > kDescriptionChars) {
    std::snprintf(full, sizeof(full), "MPEG Layer-%d, %dKbps", layer, kbps);
  }
  size_t kept = std::min(std::strlen(full), kDescriptionChars);
  std::memcpy(text, full, kept);
  text[kept] = '\0';
  return context.head.options;
}

}  // namespace decode
