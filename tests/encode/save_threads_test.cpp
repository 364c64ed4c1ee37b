// The segmented save's threads, with segments cut short (the test-only segment length) so
// that a few seconds of audio cross a dozen seams: the bytes at 1, 2 and 8 threads, host
// threads saving side by side, a worker whose encoder fails, and a host that stops inside
// a segment. The ThreadSanitizer stage (scripts/test-tsan) runs these with the rest of the
// segmented-save tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "encode/test_segment_length.h"
#include "frame/exports.h"
#include "frame/options_word.h"
#include "frame_layout.h"
#include "outside_judges.h"
#include "save_doubles.h"
#include "support/mp3_frames.h"
#include "support/outside_programs.h"
#include "support/temp_dir.h"

namespace {

using options::DefaultOptionsWord;
using save_testing::ExpectSameFrameLayout;
using testing_support::Mp3Walk;
using testing_support::ReadFileBytes;
using testing_support::WalkMp3Frames;

// Segments as short as the plan allows, as long as the priming: a segment's encoder
// starts where the segment before its own begins, and the worker of that segment primes
// it, as with the shipped 500.
constexpr int64_t kShortSegmentFrames = encode::PrimingFrames(1152);

// Short segments and a thread count, for one test.
class ShortSegments {
 public:
  explicit ShortSegments(int threads) {
    encode::SetTestSegmentFrames(kShortSegmentFrames);
    SetThreads(threads);
  }
  ~ShortSegments() {
    encode::SetTestSegmentFrames(0);
    unsetenv("VRLMPEG_SAVE_THREADS");
  }
  static void SetThreads(int threads) {
    setenv("VRLMPEG_SAVE_THREADS", std::to_string(threads).c_str(), 1);
  }
};

struct Format {
  const char* name;
  int32_t rateHz;
  int16_t bits;
  int16_t channels;
  uint32_t word;
};

uint32_t WithRateAndBitrate(uint32_t word, uint32_t rateHz, uint32_t kbps) {
  options::OptionsSetSampleRate(word, rateHz);
  return options::SetBitrateKbps(word, kbps);
}

// Three formats that plan differently: 1152-sample frames taken as they are, 48 kHz float
// resampled to 44.1 kHz (segments of 49 frames, the shortest whole run), and MPEG-2
// mono with padding that comes and goes.
const Format kFormats[] = {
    {"stereo", 44100, 16, 2, DefaultOptionsWord},
    {"resampled float", 48000, 32, 2, WithRateAndBitrate(DefaultOptionsWord, 44100, 144)},
    {"mpeg2 mono", 22050, 16, 1, WithRateAndBitrate(DefaultOptionsWord, 22050, 40)},
};

// Seconds of the format's audio that fill `segments` short segments as its plan cuts
// them (at MPEG-2 and 2.5 they are twice the frames of MPEG-1's, each half as long).
double ShortSegmentsSeconds(const Format& format, double segments) {
  const encode::SegmentPlan plan = encode::WithSegmentFrames(
      encode::PlanSegments(format.rateHz, static_cast<int32_t>(options::OptionsGetSampleRate(format.word))),
      kShortSegmentFrames);
  return segments * static_cast<double>(plan.segmentFrames * plan.frameSamples) /
         static_cast<double>(plan.outRateHz);
}

std::vector<uint8_t> Pcm(const Format& format, double seconds) {
  const std::vector<float> music = save_testing::PluckedChords(format.rateHz, format.channels, seconds);
  return format.bits == 32 ? save_testing::FloatPcm(music) : save_testing::Int16Pcm(music);
}

// The save through the exports in blocks of the size the open asks for; the host stops
// after `handOver` bytes (all when negative). announced 0 makes it one encoder's save.
// Returns false where a write or the open failed (gtest's ASSERT needs a void function
// and this runs on several threads).
bool Save(const std::string& path, const Format& format, const std::vector<uint8_t>& pcm,
          int64_t announced, int64_t handOver = -1) {
  int32_t blockSize = 0;
  const uint32_t handle = OpenFilterOutput(path.c_str(), format.rateHz, format.bits, format.channels,
                                           static_cast<int32_t>(announced), &blockSize, format.word);
  if (handle == 0) return false;
  const size_t end = handOver < 0 ? pcm.size() : static_cast<size_t>(handOver);
  bool whole = true;
  for (size_t at = 0; at < end && whole;) {
    const auto bytes = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(blockSize), end - at));
    const int32_t taken = WriteFilterOutput(handle, pcm.data() + at, bytes);
    whole = taken == bytes;
    at += static_cast<size_t>(taken);
  }
  CloseFilterOutput(handle);
  return whole;
}

// mp3val's text with the file's name taken out.
std::string WithoutPath(std::string text, const std::string& path) {
  for (size_t at; (at = text.find(path)) != std::string::npos;) text.erase(at, path.size());
  return text;
}

class SegmentedSaveThreads : public ::testing::Test {
 protected:
  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
};

TEST_F(SegmentedSaveThreads, ManySeamsGiveTheSameBytesAtOneTwoAndEightThreads) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    // 4.5 segments: at 1 and 2 threads slots come round again, and the host's thread
    // waits for the oldest segment before it can fill a slot again.
    const std::vector<uint8_t> pcm = Pcm(format, ShortSegmentsSeconds(format, 4.5));
    const std::string single = dir_.File("single.mp3");
    ShortSegments segments(1);
    ASSERT_TRUE(Save(single, format, pcm, 0));
    std::vector<uint8_t> first;
    for (const int threads : {1, 2, 8}) {
      ShortSegments::SetThreads(threads);
      const std::string path = dir_.File("threads" + std::to_string(threads) + ".mp3");
      {
        save_testing::EncoderCount count;
        ASSERT_TRUE(Save(path, format, pcm, static_cast<int64_t>(pcm.size())));
        ASSERT_GT(count.created(), 1) << "the save was not segmented";
      }
      if (first.empty()) {
        first = ReadFileBytes(path);
        ExpectSameFrameLayout(path, single);
        // mp3val finds in the segmented file what it finds in one encoder's, no more.
        const std::vector<std::string> problems = testing_support::Mp3valProblems({path, single});
        EXPECT_EQ(WithoutPath(problems[0], path), WithoutPath(problems[1], single));
      } else {
        EXPECT_EQ(ReadFileBytes(path), first) << threads << " threads";
      }
    }
  }
}

TEST_F(SegmentedSaveThreads, SeveralHostThreadsSavingAtOnceEachGetTheirOwnBytes) {
  ShortSegments segments(2);
  constexpr int kHostThreads = 4;
  constexpr int kSavesEach = 3;
  std::vector<std::vector<uint8_t>> pcm;
  std::vector<std::vector<uint8_t>> expected;
  for (const Format& format : kFormats) {
    pcm.push_back(Pcm(format, ShortSegmentsSeconds(format, 2.5)));
    const std::string alone = dir_.File(std::string("alone-") + std::to_string(expected.size()) + ".mp3");
    ASSERT_TRUE(Save(alone, format, pcm.back(), static_cast<int64_t>(pcm.back().size())));
    expected.push_back(ReadFileBytes(alone));
  }
  // Each host thread saves the formats in its own order, so different formats' saves
  // and their workers overlap.
  std::atomic<int> failures{0};
  std::vector<std::thread> hosts;
  for (int t = 0; t < kHostThreads; ++t) {
    hosts.emplace_back([&, t] {
      for (int i = 0; i < kSavesEach; ++i) {
        const size_t f = static_cast<size_t>(t + i) % std::size(kFormats);
        const std::string path = dir_.File("host" + std::to_string(t) + "-" + std::to_string(i) + ".mp3");
        if (!Save(path, kFormats[f], pcm[f], static_cast<int64_t>(pcm[f].size())) ||
            ReadFileBytes(path) != expected[f]) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& host : hosts) host.join();
  EXPECT_EQ(failures, 0);
}

TEST_F(SegmentedSaveThreads, AHostThatStopsInsideASegmentGetsOneEncodersFrames) {
  const Format& format = kFormats[0];
  const std::vector<uint8_t> pcm = Pcm(format, ShortSegmentsSeconds(format, 8));
  const int64_t segmentBytes = kShortSegmentFrames * 1152 * 4;
  ShortSegments segments(2);
  // Inside segment 0 beyond the threshold's worth announced, just past a seam (inside the
  // next segment's priming), a sample frame before a seam, on a seam, and late in a
  // segment. The frames must be those one encoder makes of the same audio.
  for (const int64_t stop : {segmentBytes / 2, 3 * segmentBytes + 4, 5 * segmentBytes - 4,
                             6 * segmentBytes, 7 * segmentBytes + segmentBytes * 3 / 4}) {
    SCOPED_TRACE(stop);
    const std::vector<uint8_t> part(pcm.begin(), pcm.begin() + stop);
    const std::string early = dir_.File("early.mp3");
    const std::string single = dir_.File("single.mp3");
    ASSERT_TRUE(Save(early, format, pcm, static_cast<int64_t>(pcm.size()), stop));
    ASSERT_TRUE(Save(single, format, part, 0));
    ExpectSameFrameLayout(early, single);
    EXPECT_EQ(testing_support::Mpg123Samples(early).size(),
              testing_support::Mpg123Samples(single).size());
  }
}

struct WorkerFailure {
  const char* name;
  int failingSegment;   // 0: none
  int stallingSegment;  // 0: none
  int threads;
  // true: a write must find the failure (slots ran out); false: a write or the close may
  // find it first, as the workers' timing has it.
  bool writeMustAnswerZero;
};

class SegmentedSaveWorkerFailure : public SegmentedSaveThreads,
                                   public ::testing::WithParamInterface<WorkerFailure> {};

TEST_P(SegmentedSaveWorkerFailure, ShowsOneWritingBoxAndKeepsTheSegmentsBeforeIt) {
  const WorkerFailure& c = GetParam();
  // The n-th encoder created (1 is the open's, segment 0's) cannot be created, or takes
  // nothing and gives nothing.
  // The segment's encoder is known by where it is placed: the workers create the next
  // segments' encoders side by side, and on eight threads under load the seventh one
  // created is at times segment 7's. Segments here are as long as the priming, so
  // segments 0 and 1 both begin at frame 0: the cases pick later ones.
  const auto firstFrame = [](int segment) -> int64_t {
    return segment <= 0 ? -1 : (segment - 1) * kShortSegmentFrames;
  };
  const save_testing::FailingEncoder failing(
      {0, 0, 0, firstFrame(c.failingSegment), firstFrame(c.stallingSegment)});
  save_testing::DialogLog log(dir_.File("log.txt"));
  ShortSegments segments(c.threads);
  const Format& format = kFormats[0];
  const std::vector<uint8_t> pcm = Pcm(format, ShortSegmentsSeconds(format, 12));
  const std::string path = dir_.File("failed.mp3");
  const bool whole = Save(path, format, pcm, static_cast<int64_t>(pcm.size()));

  if (c.writeMustAnswerZero) {
    EXPECT_FALSE(whole);
  }
  const std::vector<std::string> boxes = log.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // A segment after the first is fed from 147 frames before it to 3 frames past its end:
  // 297 frames of 1152 stereo sample frames, 1368576 bytes, none of them taken.
  EXPECT_NE(boxes[0].find("lBytes=1368576, In Used = 0, Out Used = 0, totalused=0, totalwritten=0"),
            std::string::npos)
      << boxes[0];
  // The failing encoder is segment (n - 1)'s: the segments before it are in the file.
  const int failingSegment = c.failingSegment != 0 ? c.failingSegment : c.stallingSegment;
  const Mp3Walk walk = WalkMp3Frames(ReadFileBytes(path));
  EXPECT_EQ(walk.error, "");
  EXPECT_EQ(walk.frames.size(), static_cast<size_t>(failingSegment * kShortSegmentFrames));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentedSaveWorkerFailure,
    ::testing::Values(
        // One thread, two slots: segment 4 comes after both slots were reused.
        WorkerFailure{"Segment4EncoderCannotBeCreatedOnOneThread", 4, 0, 1, true},
        // Nine slots: no write has to wait for segment 6, so its failure is found by a
        // later write or at the close, whichever comes after its worker is through.
        WorkerFailure{"Segment6EncoderCannotBeCreatedOnEightThreads", 6, 0, 8, false},
        WorkerFailure{"Segment5EncoderTakesNothingOnTwoThreads", 0, 5, 2, true}),
    [](const ::testing::TestParamInfo<WorkerFailure>& info) { return std::string(info.param.name); });

}  // namespace
