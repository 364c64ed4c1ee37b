// libFuzzer target for long saves made in segments, through many seams from a small input.
// Segments are cut short (the test-only segment length, 147 to 162 frames; MPEG-2 and 2.5
// plans raise it to their 294 frames of priming), so some megabytes of PCM fill a dozen
// segments; the input picks the thread count (so that slots are reused and the host's
// thread waits for the oldest segment), the format (any output rate at any of the
// catalogue's bitrates and mixes, mono, stereo or joint stereo, CRC, padding; or a word
// with random bits), the announced size, the block sizes, where the host stops (often
// inside a segment), the audio (a short pattern from the input repeated, digital silence,
// or the pattern until a seam and silence after it: silence fills the bit reservoir, loud
// noise empties it) and which worker fails: an encoder that cannot be created, or one that
// takes nothing after some calls.
// Whatever happens, the file must be whole Layer III frames, and nothing may be written to
// stderr. Where no worker fails, the save must end as one encoder's save of the same
// blocks does: no box that one encoder does not show, and, where neither shows one, the
// same frames, one for one.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "encode/test_segment_length.h"
#include "frame/exports.h"
#include "frame/options_word.h"
#include "fuzz_support.h"
#include "save_doubles.h"
#include "support/mp3_frames.h"

namespace {

std::string gPath;
std::string gSinglePath;
std::string gStderrPath;
std::string gScriptPath;
std::string gLogPath;

constexpr int32_t kRatesHz[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
// The catalogue's bitrates from the lowest of MPEG-2 and 2.5 to the highest of MPEG-1, and
// two mixes (34: 32 and 40; 136: 128 and 144 or 160). A rate that has no such bitrate
// makes the plug-in pick a format of its own.
constexpr uint32_t kBitratesKbps[] = {8,  16,  24,  32,  40,  48,  56,  64,  80, 96,
                                      112, 128, 144, 160, 192, 224, 256, 320, 34, 136};
// Segments of a save: slots come round several times at 1 to 3 threads, once at 4.
constexpr int64_t kMaxSegments = 10;
// The longest PCM pattern taken from the input; it repeats to fill the save.
constexpr size_t kMaxPatternBytes = 4096;
// Segment lengths the input picks from: the priming's length is the shortest a plan
// takes; 15 frames more keep ten segments of 44.1 kHz stereo near 7.5 MB of PCM, about
// three seconds to encode.
constexpr int64_t kMinSegmentFrames = encode::PrimingFrames(1152);
constexpr int64_t kMaxSegmentFrames = kMinSegmentFrames + 15;

constexpr float kOddFloats[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::max(), 1e30f, 32768.0f};

uint32_t Word(FuzzedDataProvider& input) {
  options::OptionsWord word = options::DefaultOptionsWord;
  if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
    return word ^ (input.ConsumeIntegral<uint32_t>() & 0x0fffffffu);
  }
  options::OptionsSetSampleRate(word, static_cast<uint32_t>(input.PickValueInArray(kRatesHz)));
  word = options::SetBitrateKbps(word, input.PickValueInArray(kBitratesKbps));
  // Stereo, joint stereo, or mono (a stereo source mixed down).
  const int coding = input.ConsumeIntegralInRange<int>(0, 2);
  word = options::Set(word, options::TwoChannels, coding == 2 ? 0u : 1u);
  word = options::Set(word, options::NoDownmixQ, coding == 2 ? 0u : 1u);
  word = options::Set(word, options::StereoMode, coding == 1 ? 1u : 0u);
  word = options::Set(word, options::CRC, input.ConsumeBool() ? 1u : 0u);
  return options::Set(word, options::Padding, input.ConsumeIntegralInRange<uint32_t>(0, 2));
}

// The output rate of a save: the word's where it is one of the nine (the plug-in may
// still pick another: then the save is simply longer or shorter in segments).
int32_t OutRateHz(uint32_t word, int32_t rateHz) {
  for (const int32_t known : kRatesHz) {
    if (static_cast<uint32_t>(known) == options::OptionsGetSampleRate(word)) return known;
  }
  return rateHz;
}

// Source bytes of one segment of the save as the plug-in will plan it.
int64_t SegmentBytes(uint32_t word, int32_t rateHz, int frameBytes, int64_t segmentFrames) {
  const encode::SegmentPlan plan = encode::WithSegmentFrames(
      encode::PlanSegments(rateHz, OutRateHz(word, rateHz)), segmentFrames);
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

// The PCM a save hands over: the pattern repeated, digital silence from byte `silentFrom`
// on (0: all of it).
struct Audio {
  std::vector<uint8_t> pattern;
  int64_t silentFrom;
  uint8_t At(int64_t at) const {
    return at >= silentFrom ? 0 : pattern[static_cast<size_t>(at) % pattern.size()];
  }
};

struct Host {
  int32_t rateHz;
  int16_t bits;
  int16_t channels;
  uint32_t word;
  int64_t handOver;
  size_t blockBytes;
};

// One save through the exports, the host handing over `handOver` bytes in its blocks; it
// sends again what was not taken, and stops at a 0. Returns the message boxes shown, or
// false where the open refused.
bool Save(const std::string& path, const Host& host, int64_t announced, const Audio& audio,
          std::vector<std::string>* boxes) {
  std::remove(path.c_str());
  std::remove(gLogPath.c_str());
  const save_testing::DialogLog log(gLogPath);
  int32_t blockSize = 0;
  const uint32_t handle = OpenFilterOutput(path.c_str(), host.rateHz, host.bits, host.channels,
                                           static_cast<int32_t>(announced), &blockSize, host.word);
  if (handle == 0) return false;
  std::vector<uint8_t> block;
  for (int64_t at = 0; at < host.handOver;) {
    const auto bytes = static_cast<size_t>(std::min<int64_t>(int64_t(host.blockBytes), host.handOver - at));
    block.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) block[i] = audio.At(at + static_cast<int64_t>(i));
    const int32_t taken = WriteFilterOutput(handle, block.data(), static_cast<int32_t>(bytes));
    if (taken == 0) break;
    at += taken;
  }
  CloseFilterOutput(handle);
  *boxes = log.MessageBoxes();
  return true;
}

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "seams_fuzzer: %s%s\n", what, detail.c_str());
  std::abort();
}

// The file must be a run of whole Layer III frames: the segments written, each whole,
// however the save ended. One exception: a save short enough for one encoder, stopped
// by that encoder taking nothing, ends where the encoder's output stopped, which may be
// inside a frame (its bit reservoir fills the end of a frame from the next frame's data,
// and the encoder is never flushed). Returns the frames' lengths.
std::vector<size_t> WholeFrames(const std::string& path, bool mayEndInsideAFrame) {
  const testing_support::Mp3Walk walk =
      testing_support::WalkMp3Frames(testing_support::ReadFileBytes(path));
  const bool cutShort = walk.error.find("runs past the end") != std::string::npos;
  if (!walk.error.empty() && !(cutShort && mayEndInsideAFrame)) {
    Finding("the file is not whole frames: ", walk.error);
  }
  std::vector<size_t> lengths;
  for (const testing_support::Mp3Frame& frame : walk.frames) {
    if (frame.layer != 3) Finding("a frame that is not Layer III", "");
    lengths.push_back(frame.lengthBytes);
  }
  return lengths;
}

// The order of the reads is the seeds' layout too (fuzz/make-seams-seeds).
void RunOnce(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Mostly few threads, so that slots are reused and the host waits; 8 now and then.
  const int threads = input.PickValueInArray({1, 1, 2, 2, 3, 4, 8});
  setenv("VRLMPEG_SAVE_THREADS", std::to_string(threads).c_str(), 1);
  const int64_t segmentFrames = input.ConsumeIntegralInRange<int64_t>(kMinSegmentFrames, kMaxSegmentFrames);
  encode::SetTestSegmentFrames(segmentFrames);
  Host host{};
  host.word = Word(input);
  host.rateHz = input.PickValueInArray(kRatesHz);
  host.channels = input.ConsumeBool() ? 2 : 1;
  host.bits = input.ConsumeBool() ? 32 : 16;
  const int frameBytes = host.channels * (host.bits == 32 ? 4 : 2);

  save_testing::EncoderFailure failure;
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 1: failure.failingCreate = input.ConsumeIntegralInRange<int>(2, 8); break;
    case 2:
      failure.stallingCreate = input.ConsumeIntegralInRange<int>(1, 8);
      failure.stallFromCall = input.ConsumeIntegralInRange<int>(0, 3);
      break;
    default: break;
  }
  const bool injected = failure.failingCreate != 0 || failure.stallingCreate != 0;

  // The announced size in segments and eighths of one; what the host hands over is a
  // share of it, often stopping inside a segment, sometimes going past it.
  const int64_t segmentBytes = SegmentBytes(host.word, host.rateHz, frameBytes, segmentFrames);
  const int64_t announced = segmentBytes * input.ConsumeIntegralInRange<int64_t>(0, kMaxSegments * 8) / 8;
  host.handOver = announced * input.ConsumeIntegralInRange<int64_t>(0, 10) / 8;
  // Host blocks: the size the open asks for, smaller and larger ones, one that is not
  // whole sample frames, and one that spans several segments.
  host.blockBytes = input.PickValueInArray<size_t>({16384, 16384, 1000, 4098, 70000, 1000000});
  // Mostly the pattern; silence throughout; or silence from the seam after segment n.
  Audio audio{{}, std::numeric_limits<int64_t>::max()};
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 2: audio.silentFrom = 0; break;
    case 3: audio.silentFrom = segmentBytes * input.ConsumeIntegralInRange<int64_t>(1, kMaxSegments); break;
    default: break;
  }
  audio.pattern = Pattern(input, host.bits, frameBytes);

  std::vector<size_t> frames;
  std::vector<std::string> boxes;
  {
    const save_testing::FailingEncoder encoders(failure);
    if (!Save(gPath, host, announced, audio, &boxes)) return;
    // Only the open's encoder was made: the save ran on one encoder (or stopped inside
    // segment 0), and a stall there is the one way to end inside a frame.
    frames = WholeFrames(gPath, encoders.creates() == 1 && encoders.stallingCreated());
  }
  if (injected) return;

  // The same blocks saved by one encoder (no size announced).
  std::vector<std::string> singleBoxes;
  if (!Save(gSinglePath, host, 0, audio, &singleBoxes)) Finding("one encoder's save was refused", "");
  if (boxes.size() > singleBoxes.size()) {
    Finding("a box that one encoder's save of the same blocks does not show: ", boxes.front());
  }
  if (boxes.empty() && singleBoxes.empty() && frames != WholeFrames(gSinglePath, false)) {
    Finding("frames other than one encoder's save of the same blocks makes", "");
  }
}

void RunWithStderrWatched(const uint8_t* data, size_t size) {
  fuzz_support::AbortOnStderrText("seams_fuzzer",
                                  fuzz_support::CaptureStderr(gStderrPath, [&] { RunOnce(data, size); }));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz_support::MakeRunFolder("seams");
  gPath = folder + "/save.mp3";
  gSinglePath = folder + "/single.mp3";
  gStderrPath = folder + "/stderr.txt";
  gScriptPath = folder + "/dialog.txt";
  gLogPath = folder + "/dialog-log.txt";
  // An empty script: the failure boxes are answered OK and nothing waits on a terminal.
  FILE* script = std::fopen(gScriptPath.c_str(), "wb");
  if (script == nullptr) std::abort();
  std::fclose(script);
  setenv("VRLMPEG_DIALOG_SCRIPT", gScriptPath.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunWithStderrWatched(data, size);
  return 0;
}
