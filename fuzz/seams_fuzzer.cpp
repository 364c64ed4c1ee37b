// libFuzzer target for long saves made in segments, through many seams from a small input.
// Segments are cut short (the test-only segment length, 45 to 60 frames), so a megabyte
// or two of PCM fills a dozen segments; the input picks the thread count (so
// that slots are reused and the host's thread waits for the oldest segment), the format,
// the announced size, the block sizes, where the host stops (often inside a segment)
// and which worker fails: an encoder that cannot be created, or one that takes nothing
// after some calls. The PCM is a short pattern from the input repeated to the length
// wanted. Whatever happens, the file must be whole Layer III frames, and nothing may be
// written to stderr.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "encode/encoder_operations.h"
#include "encode/segmented_save.h"
#include "encode/test_segment_length.h"
#include "frame/exports.h"
#include "frame/options_word.h"
#include "fuzz_support.h"

namespace {

std::string gPath;
std::string gStderrPath;
std::string gScriptPath;

constexpr int32_t kRatesHz[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
constexpr uint32_t kBitratesKbps[] = {8, 32, 40, 64, 128, 144, 160, 320};
// Segments of a save: slots come round several times at 1 to 3 threads, once at 4.
constexpr int64_t kMaxSegments = 10;
// The longest PCM pattern taken from the input; it repeats to fill the save.
constexpr size_t kMaxPatternBytes = 4096;
// Segment lengths the input picks from: the priming's length is the shortest a plan
// takes; 60 frames keep ten segments of 44.1 kHz stereo near 2.8 MB of PCM, about a
// second to encode.
constexpr int64_t kMinSegmentFrames = encode::kPrimingFrames;
constexpr int64_t kMaxSegmentFrames = 60;

constexpr float kOddFloats[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::max(), 1e30f, 32768.0f};

// The failure a save meets inside its workers: the n-th encoder created (1: the open's,
// 2 and on: the workers') fails to be created, or takes nothing from its call number
// `stallCall` on. 0: no failure.
struct Injection {
  int failCreate = 0;
  int stallEncoder = 0;
  int stallCall = 0;
};

Injection gInjection;
constexpr codec::EncoderError kInjectedFailure{"injected: no encoder"};
std::atomic<int> gCreates{0};
// The encoder that is to stall, and the calls it has had.
std::atomic<codec::Encoder*> gStalling{nullptr};
std::atomic<int> gStallingCalls{0};

codec::EncoderResult CreateInjected(codec::Encoder** encoder, const codec::SourceFormat& source,
                                    const codec::EncoderFormat& format,
                                    const codec::EncoderSettings* settings) {
  const int number = ++gCreates;
  if (number == gInjection.failCreate) {
    *encoder = nullptr;
    return &kInjectedFailure;
  }
  const codec::EncoderResult result = codec::EncoderCreate(encoder, source, format, settings);
  if (result == nullptr && number == gInjection.stallEncoder) gStalling = *encoder;
  return result;
}

codec::EncoderResult EncodeInjected(codec::Encoder* encoder, const void* input, int32_t inputBytes,
                                    void* output, int32_t capacity, int32_t* consumed,
                                    int32_t* produced) {
  if (encoder == gStalling && ++gStallingCalls > gInjection.stallCall) {
    *consumed = *produced = 0;
    return nullptr;
  }
  return codec::EncoderEncode(encoder, input, inputBytes, output, capacity, consumed, produced);
}

const encode::EncoderOperations kInjected{&CreateInjected, &EncodeInjected, &codec::EncoderRelease};

uint32_t Word(FuzzedDataProvider& input) {
  options::OptionsWord word = options::DefaultOptionsWord;
  if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
    return word ^ (input.ConsumeIntegral<uint32_t>() & 0x0fffffffu);
  }
  options::OptionsSetSampleRate(word, static_cast<uint32_t>(input.PickValueInArray(kRatesHz)));
  return options::SetBitrateKbps(word, input.PickValueInArray(kBitratesKbps));
}

// Source bytes of one segment of the save as the plug-in will plan it, where the word's
// rate is one of the nine (the plug-in may still pick another: then the save is simply
// longer or shorter in segments).
int64_t SegmentBytes(uint32_t word, int32_t rateHz, int frameBytes, int64_t segmentFrames) {
  int32_t outRateHz = rateHz;
  for (const int32_t known : kRatesHz) {
    if (static_cast<uint32_t>(known) == options::OptionsGetSampleRate(word)) outRateHz = known;
  }
  const encode::SegmentPlan plan =
      encode::WithSegmentFrames(encode::PlanSegments(rateHz, outRateHz), segmentFrames);
  return encode::SourceSampleAt(plan, plan.segmentFrames) * frameBytes;
}

std::vector<uint8_t> Pattern(FuzzedDataProvider& input, int16_t bits, int frameBytes) {
  std::vector<uint8_t> pattern =
      input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(1, kMaxPatternBytes));
  pattern.resize(std::max<size_t>(pattern.size() - pattern.size() % frameBytes, frameBytes));
  if (bits == 32) {
    const int salt = input.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < salt; ++i) {
      const size_t at = input.ConsumeIntegralInRange<size_t>(0, pattern.size() / 4 - 1);
      const float odd = input.PickValueInArray(kOddFloats);
      std::memcpy(pattern.data() + at * 4, &odd, sizeof(odd));
    }
  }
  return pattern;
}

// The file must be a run of whole Layer III frames: the segments written, each whole,
// however the save ended. One exception: a save short enough for one encoder, stopped
// by that encoder taking nothing, ends where the encoder's output stopped, which may be
// inside a frame (its bit reservoir fills the end of a frame from the next frame's data,
// and the encoder is never flushed).
void CheckWholeFrames(bool mayEndInsideAFrame) {
  FILE* file = std::fopen(gPath.c_str(), "rb");
  if (file == nullptr) return;  // the open failed: no file
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  size_t at = 0;
  while (at < bytes.size()) {
    const int32_t frame = encode::Layer3FrameBytes(bytes.data() + at, int64_t(bytes.size() - at));
    const bool cutShort = frame > 0 && static_cast<size_t>(frame) > bytes.size() - at;
    if (frame == 0 || (cutShort && !mayEndInsideAFrame)) {
      std::fprintf(stderr, "seams_fuzzer: the file is not whole frames at byte %zu of %zu\n", at,
                   bytes.size());
      std::abort();
    }
    at += static_cast<size_t>(frame);
  }
}

void RunOnce(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Mostly few threads, so that slots are reused and the host waits; 8 now and then.
  const int threads = input.PickValueInArray({1, 1, 2, 2, 3, 4, 8});
  setenv("VRLMPEG_SAVE_THREADS", std::to_string(threads).c_str(), 1);
  const int64_t segmentFrames = input.ConsumeIntegralInRange<int64_t>(kMinSegmentFrames, kMaxSegmentFrames);
  encode::SetTestSegmentFrames(segmentFrames);
  const uint32_t word = Word(input);
  const int32_t rateHz = input.PickValueInArray(kRatesHz);
  const int16_t channels = input.ConsumeBool() ? 2 : 1;
  const int16_t bits = input.ConsumeBool() ? 32 : 16;
  const int frameBytes = channels * (bits == 32 ? 4 : 2);

  gInjection = Injection{};
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 1: gInjection.failCreate = input.ConsumeIntegralInRange<int>(2, 8); break;
    case 2:
      gInjection.stallEncoder = input.ConsumeIntegralInRange<int>(1, 8);
      gInjection.stallCall = input.ConsumeIntegralInRange<int>(0, 3);
      break;
    default: break;
  }
  gCreates = 0;
  gStalling = nullptr;
  gStallingCalls = 0;

  // The announced size in segments and eighths of one; what the host hands over is a
  // share of it, often stopping inside a segment, sometimes going past it.
  const int64_t segmentBytes = SegmentBytes(word, rateHz, frameBytes, segmentFrames);
  const int64_t announced = segmentBytes * input.ConsumeIntegralInRange<int64_t>(0, kMaxSegments * 8) / 8;
  const int64_t handOver = announced * input.ConsumeIntegralInRange<int64_t>(0, 10) / 8;
  // Host blocks: the size the open asks for, smaller and larger ones, one that is not
  // whole sample frames, and one that spans several segments.
  const size_t blockBytes = input.PickValueInArray<size_t>({16384, 16384, 1000, 4098, 70000, 1000000});
  const std::vector<uint8_t> pattern = Pattern(input, bits, frameBytes);

  int32_t blockSize = 0;
  const uint32_t handle = OpenFilterOutput(gPath.c_str(), rateHz, bits, channels,
                                           static_cast<int32_t>(announced), &blockSize, word);
  if (handle == 0) return;
  std::vector<uint8_t> block;
  for (int64_t at = 0; at < handOver;) {
    const auto bytes = static_cast<size_t>(std::min<int64_t>(int64_t(blockBytes), handOver - at));
    block.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) block[i] = pattern[(static_cast<size_t>(at) + i) % pattern.size()];
    // A host sends again what was not taken, and stops at a 0.
    const int32_t taken = WriteFilterOutput(handle, block.data(), static_cast<int32_t>(bytes));
    if (taken == 0) break;
    at += taken;
  }
  CloseFilterOutput(handle);
  // Only the open's encoder was made: the save ran on one encoder (or stopped inside
  // segment 0), and a stall there is the one way to end inside a frame.
  CheckWholeFrames(gCreates == 1 && gStalling != nullptr);
}

void RunWithStderrWatched(const uint8_t* data, size_t size) {
  fuzz_support::AbortOnStderrText("seams_fuzzer",
                                  fuzz_support::CaptureStderr(gStderrPath, [&] { RunOnce(data, size); }));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz_support::MakeRunFolder("seams");
  gPath = folder + "/save.mp3";
  gStderrPath = folder + "/stderr.txt";
  gScriptPath = folder + "/dialog.txt";
  // An empty script: the failure boxes are answered OK and nothing waits on a terminal.
  FILE* script = std::fopen(gScriptPath.c_str(), "wb");
  if (script == nullptr) std::abort();
  std::fclose(script);
  setenv("VRLMPEG_DIALOG_SCRIPT", gScriptPath.c_str(), 1);
  unsetenv("VRLMPEG_DIALOG_LOG");
  encode::SetEncoderOperations(&kInjected, &encode::RealSeamOperations());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::remove(gPath.c_str());
  RunWithStderrWatched(data, size);
  return 0;
}
