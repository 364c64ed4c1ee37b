// The encoder instance over LAME: EncoderCreate checks and sets up one stream, EncoderEncode
// feeds it whole sample frames and hands out the bytes, EncoderRelease ends it. This file
// and the rest of src/codec/ are the only places that see lame.h.
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "codec/encoder.h"
#include "codec/format_rules.h"
#include "codec/lame_builds.h"
#include "codec/lame_quality.h"
#include "codec/layer3_rates.h"

namespace codec {

namespace {

constexpr EncoderError kBadArguments{"invalid encoder arguments"};
constexpr EncoderError kBadChannels{"channel count not supported"};
constexpr EncoderError kBadRate{"sample rate not supported"};
constexpr EncoderError kBadSource{"source sample format not supported"};
constexpr EncoderError kBadBitrate{"bitrate not supported for this sample rate"};
constexpr EncoderError kBadSettings{"encoder settings out of range"};
constexpr EncoderError kNoMemory{"out of memory"};
constexpr EncoderError kLameRefused{"encoder refused the parameters"};
constexpr EncoderError kLameFailed{"encoder failed"};

// Padding modes of the settings onto LAME's (patched) padding types.
constexpr Padding_type kPaddingForMode[3] = {PAD_ADJUST, PAD_NO, PAD_ALL};

// One LAME call gets the input for about one frame of output, its size taken from the
// in/out rate ratio, so upsampling (8000 Hz in, 48000 Hz out) gives small input chunks and
// the output of a call has a fixed bound. Small chunks also keep what a call must hold back
// for the next one (when the room runs short) to a frame or two, so the next call has room
// to take more input: a call that consumes nothing makes the save path show a diagnostic.
// Samples LAME may hold from earlier calls (its frame buffer is below 4000 samples) and
// the resampler's rounding, added to a chunk's own samples when bounding its frames.
constexpr int32_t kHeldBackSamples = 4096 + 64;
// The flush emits the held-back samples, the encoder delay and the silence that completes
// the last frame: well under ten frames. The staging area holds at least 16 frames of the
// stream, as LAME's advice of 7200 bytes for a flush holds five of the largest frames.
constexpr int32_t kFlushFrames = 16;
// LAME's documented worst case for the output of one call (lame.h): 1.25 bytes a sample
// plus 7200, which also covers its flush.
constexpr double kLameBytesPerSample = 1.25;
constexpr size_t kLameSpareBytes = 7200;

void Silent(const char*, va_list) {}

// LAME's process-wide tables are built inside lame_init and lame_init_params; two
// creations must not overlap.
std::mutex gCreateMutex;

}  // namespace

struct Encoder {
  // The LAME build this instance was made by; every call on `lame` goes through it.
  const LameCalls* calls = &ActiveLame();
  lame_global_flags* lame = nullptr;
  int32_t sourceChannels = 0;
  int32_t outChannels = 0;
  bool integerSamples = true;
  float scale = 1.0f;            // from the source's full scale to LAME's +-32768
  int32_t bytesPerFrame = 0;     // one interleaved sample frame of the source
  int32_t maxFrameBytes = 0;     // the largest Layer III frame of this stream
  int32_t chunkFrames = 0;       // source sample frames per LAME call
  std::vector<float> left, right;
  std::vector<unsigned char> staging;  // LAME writes here; sized so that it never runs short
  size_t pendingStart = 0, pendingEnd = 0;  // staged bytes not yet handed out
  bool flushed = false;
  bool broken = false;  // LAME failed once: it must not be called again

  ~Encoder() {
    if (lame != nullptr) calls->lame_close(lame);
  }
};

namespace {

bool IsWholePositive(float value) {
  return std::isfinite(value) && value >= 1.0f && value < 1e7f && std::floor(value) == value;
}

// Checks the arguments and fills the LAME parameters; the stream's shape is read back from
// LAME after lame_init_params and compared, since LAME rounds and clamps silently.
EncoderResult Configure(Encoder& e, const SourceFormat& source, const EncoderFormat& format,
                        const EncoderSettings& settings) {
  if (source.channels < 1 || source.channels > 2 || format.channels < 1 || format.channels > 2) {
    return &kBadChannels;
  }
  if (!IsWholePositive(format.sampleRateHz) ||
      !IsCandidateRate(static_cast<int32_t>(format.sampleRateHz))) {
    return &kBadRate;
  }
  if (!IsWholePositive(source.sampleRateHz) || source.sampleRateHz < kLowestSourceRateHz) {
    return &kBadRate;
  }
  if (source.conversionRoutine != 0 || !std::isfinite(source.fullScale) || source.fullScale <= 0.0f) {
    return &kBadSource;
  }
  if (settings.quality < 0 || settings.quality > 15 || settings.paddingMode < 0 ||
      settings.paddingMode > 2 || settings.headerBits < 0 || settings.headerBits > 7 ||
      (settings.emphasisCode != 0 && settings.emphasisCode != 1 && settings.emphasisCode != 3)) {
    return &kBadSettings;
  }
  const int32_t outRateHz = static_cast<int32_t>(format.sampleRateHz);
  const int32_t inRateHz = static_cast<int32_t>(source.sampleRateHz);
  if (format.bitrateBps <= 0 || format.bitrateBps % 1000 != 0) return &kBadBitrate;
  const BitratePlan plan = PlanBitrate(format.bitrateBps / 1000, outRateHz);
  if (!plan.valid) return &kBadBitrate;

  e.sourceChannels = source.channels;
  e.outChannels = format.channels;
  e.integerSamples = source.integerSamples != 0;
  e.scale = 32768.0f / source.fullScale;
  e.bytesPerFrame = source.channels * (e.integerSamples ? 2 : 4);
  e.maxFrameBytes = MaxFrameBytes(plan.highKbps, outRateHz);

  const LameCalls& api = *e.calls;
  lame_global_flags* gf = e.lame;
  api.lame_set_errorf(gf, Silent);
  api.lame_set_debugf(gf, Silent);
  api.lame_set_msgf(gf, Silent);
  const MPEG_mode mode = format.channels == 1 ? MONO : format.stereoCoding != 0 ? JOINT_STEREO : STEREO;
  // The source's channels are mixed or duplicated by us, so LAME always gets exactly the
  // channels it writes.
  const bool ok =
      api.lame_set_num_channels(gf, format.channels) == 0 && api.lame_set_in_samplerate(gf, inRateHz) == 0 &&
      api.lame_set_out_samplerate(gf, outRateHz) == 0 && api.lame_set_mode(gf, mode) == 0 &&
      api.lame_set_VBR(gf, vbr_off) == 0 && api.lame_set_brate(gf, plan.lowKbps) == 0 &&
      api.lame_set_cbr_average_kbps(gf, plan.highKbps != plan.lowKbps ? format.bitrateBps / 1000 : 0) == 0 &&
      api.lame_set_quality(gf, LameQuality(settings.quality, format.hq != 0)) == 0 &&
      api.lame_set_error_protection(gf, format.crc != 0) == 0 &&
      api.lame_set_extension(gf, settings.headerBits & 1) == 0 &&
      api.lame_set_copyright(gf, (settings.headerBits >> 1) & 1) == 0 &&
      api.lame_set_original(gf, (settings.headerBits >> 2) & 1) == 0 &&
      api.lame_set_emphasis(gf, settings.emphasisCode) == 0 &&
      api.lame_set_padding_type(gf, kPaddingForMode[settings.paddingMode]) == 0 &&
      api.lame_set_bWriteVbrTag(gf, 0) == 0;  // the file begins with the first audio frame
  if (!ok) return &kLameRefused;
  api.lame_set_write_id3tag_automatic(gf, 0);
  if (api.lame_init_params(gf) < 0) return &kLameRefused;
  if (api.lame_get_out_samplerate(gf) != outRateHz || api.lame_get_in_samplerate(gf) != inRateHz ||
      api.lame_get_brate(gf) != plan.lowKbps || api.lame_get_num_channels(gf) != format.channels ||
      api.lame_get_mode(gf) != mode || api.lame_get_VBR(gf) != vbr_off ||
      api.lame_get_framesize(gf) != FrameSamples(outRateHz)) {
    return &kLameRefused;
  }

  // One chunk of input yields at most one frame of samples; its frames, with those LAME
  // held back, bound what one call can write.
  const double ratio = static_cast<double>(outRateHz) / inRateHz;
  e.chunkFrames = std::max(1, static_cast<int32_t>(FrameSamples(outRateHz) / ratio));
  const int32_t chunkOutSamples = static_cast<int32_t>(std::ceil(e.chunkFrames * ratio));
  const int32_t framesPerCall = (chunkOutSamples + kHeldBackSamples) / FrameSamples(outRateHz) + 2;
  // Frames alone are not a bound at low bitrates: there the bit reservoir spans some twenty
  // frames (255 bytes against 11 of main data a frame at 8 kbit/s MPEG-2), whose bytes
  // LAME may hand over in one call. LAME's own bound for a call's output holds them.
  const size_t lameCallBytes =
      static_cast<size_t>(kLameBytesPerSample * std::max(e.chunkFrames, chunkOutSamples)) +
      kLameSpareBytes;
  const size_t stagingBytes = std::max(
      lameCallBytes, static_cast<size_t>(std::max(framesPerCall, kFlushFrames)) * e.maxFrameBytes);
  e.left.assign(e.chunkFrames, 0.0f);
  e.right.assign(e.chunkFrames, 0.0f);
  e.staging.assign(stagingBytes, 0);
  return nullptr;
}

// Holds a float sample within LAME's range; a NaN becomes silence.
float Clamp16(float sample) {
  if (!(sample == sample)) return 0.0f;
  return std::min(32767.0f, std::max(-32768.0f, sample));
}

float SampleAt(const Encoder& e, const unsigned char* frame, int channel) {
  if (e.integerSamples) {
    int16_t value;
    std::memcpy(&value, frame + 2 * channel, 2);
    return static_cast<float>(value);
  }
  float value;
  std::memcpy(&value, frame + 4 * channel, 4);
  return Clamp16(value * e.scale);
}

// Interleaved source frames to LAME's planar channels: two into one by their mean, one
// into two by copying.
void Deinterleave(Encoder& e, const unsigned char* input, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    const unsigned char* frame = input + static_cast<size_t>(i) * e.bytesPerFrame;
    const float first = SampleAt(e, frame, 0);
    const float second = e.sourceChannels == 2 ? SampleAt(e, frame, 1) : first;
    if (e.outChannels == 1) {
      e.left[i] = e.sourceChannels == 2 ? (first + second) * 0.5f : first;
    } else {
      e.left[i] = first;
      e.right[i] = second;
    }
  }
}

// Moves staged bytes into the output; returns the bytes moved.
int32_t HandOut(Encoder& e, unsigned char* output, int32_t room) {
  const size_t n = std::min(static_cast<size_t>(room), e.pendingEnd - e.pendingStart);
  std::memcpy(output, e.staging.data() + e.pendingStart, n);
  e.pendingStart += n;
  return static_cast<int32_t>(n);
}

// Records what one LAME call staged; a negative result (LAME ran short or failed) makes
// the instance unusable, because LAME aborts the process on the next call after that.
bool Staged(Encoder& e, int bytes) {
  if (bytes < 0) {
    e.broken = true;
    return false;
  }
  e.pendingStart = 0;
  e.pendingEnd = static_cast<size_t>(bytes);
  return true;
}

}  // namespace

EncoderResult EncoderCreate(Encoder** encoder, const SourceFormat& source, const EncoderFormat& format,
                            const EncoderSettings* settings) {
  if (encoder == nullptr) return &kBadArguments;
  *encoder = nullptr;
  const EncoderSettings defaults{};
  Encoder* e = new (std::nothrow) Encoder();
  if (e == nullptr) return &kNoMemory;
  EncoderResult result = nullptr;
  try {
    std::lock_guard<std::mutex> lock(gCreateMutex);
    e->lame = e->calls->lame_init();
    result = e->lame == nullptr ? &kNoMemory
                                : Configure(*e, source, format, settings != nullptr ? *settings : defaults);
  } catch (const std::bad_alloc&) {
    result = &kNoMemory;
  }
  if (result != nullptr) {
    delete e;
    return result;
  }
  *encoder = e;
  return nullptr;
}

// Both counts start at 0. With input, whole sample frames are taken chunk by chunk and
// their frames handed out from the start of output; it returns when the input is used up
// or less than one largest frame of room is left. Bytes LAME made beyond the room wait
// inside and go out first on the next call, which then may consume nothing. inputBytes 0
// flushes: each call hands out what fits, and a call that produces 0 bytes means the
// stream is complete. A capacity below one largest frame does nothing.
EncoderResult EncoderEncode(Encoder* e, const void* input, int32_t inputBytes, void* output,
                            int32_t outputCapacity, int32_t* consumed, int32_t* produced) {
  if (consumed != nullptr) *consumed = 0;
  if (produced != nullptr) *produced = 0;
  if (e == nullptr || output == nullptr || consumed == nullptr || produced == nullptr ||
      inputBytes < 0 || (inputBytes > 0 && input == nullptr)) {
    return &kBadArguments;
  }
  if (e->broken) return &kLameFailed;
  if (outputCapacity < e->maxFrameBytes) return nullptr;
  const LameCalls& api = *e->calls;
  auto* out = static_cast<unsigned char*>(output);
  const auto* in = static_cast<const unsigned char*>(input);
  const int32_t wholeFrames = inputBytes / e->bytesPerFrame;
  int32_t framesTaken = 0;
  int32_t written = 0;
  for (;;) {
    written += HandOut(*e, out + written, outputCapacity - written);
    if (e->pendingStart < e->pendingEnd || outputCapacity - written < e->maxFrameBytes) break;
    const int capacity = static_cast<int>(e->staging.size());
    if (inputBytes > 0) {
      if (e->flushed || framesTaken == wholeFrames) break;
      const int32_t frames = std::min(e->chunkFrames, wholeFrames - framesTaken);
      Deinterleave(*e, in + static_cast<size_t>(framesTaken) * e->bytesPerFrame, frames);
      const int bytes = api.lame_encode_buffer_float(e->lame, e->left.data(), e->right.data(), frames,
                                                 e->staging.data(), capacity);
      if (!Staged(*e, bytes)) break;
      framesTaken += frames;
    } else {
      if (e->flushed) break;
      e->flushed = true;
      if (!Staged(*e, api.lame_encode_flush(e->lame, e->staging.data(), capacity))) break;
    }
  }
  *consumed = framesTaken * e->bytesPerFrame;
  *produced = written;
  return e->broken ? &kLameFailed : nullptr;
}

void EncoderRelease(Encoder* encoder) { delete encoder; }

EncoderResult EncoderPlace(Encoder* e, const SegmentPlacement& placement) {
  if (e == nullptr || e->broken || placement.firstFrame < 0) return &kBadArguments;
  const LameCalls& api = *e->calls;
  if (api.lame_get_frameNum(e->lame) != 0 || e->pendingEnd != 0) return &kBadArguments;
  if (api.lame_set_first_frame_number(e->lame, placement.firstFrame) != 0) return &kBadArguments;
  for (int i = 0; i < 2; ++i) {
    if (placement.seamFrames[i] >= 0 &&
        api.lame_set_seam_frame(e->lame, placement.seamFrames[i], placement.seamLevelBytes[i]) != 0) {
      return &kBadArguments;
    }
  }
  return nullptr;
}

EncoderResult EncoderMarkSeam(Encoder* e, int32_t seamFrame, int32_t levelBytes) {
  if (e == nullptr || e->broken || seamFrame < 0) return &kBadArguments;
  return e->calls->lame_set_seam_frame(e->lame, seamFrame, levelBytes) == 0 ? nullptr : &kBadArguments;
}

int32_t EncoderSeamLevel(const Encoder* e, int32_t seamFrame) {
  if (e == nullptr) return -1;
  return e->calls->lame_get_seam_reservoir_bytes(e->lame, seamFrame);
}

}  // namespace codec
