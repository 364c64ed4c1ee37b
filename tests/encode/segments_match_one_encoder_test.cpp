// Long saves made in segments on worker threads, judged against the same save made by one
// encoder (a save that announces no size): the frames line up one for one, the seams
// decode as cleanly as the rest, the bytes do not depend on the thread count, and a save
// that ends early or meets a full disk ends as one encoder's would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encode/segment_plan.h"
#include "frame/exports.h"
#include "frame/options_word.h"
#include "frame_layout.h"
#include "outside_judges.h"
#include "save_doubles.h"
#include "support/mp3_frames.h"
#include "support/outside_programs.h"
#include "support/temp_dir.h"

namespace {

using namespace options;
using save_testing::ExpectSameFrameLayout;
using testing_support::Mp3Walk;
using testing_support::ReadFileBytes;
using testing_support::WalkMp3Frames;

constexpr double kPi = 3.14159265358979323846;

// Sets the save's thread count for the test's lifetime.
class SaveThreadsGuard {
 public:
  explicit SaveThreadsGuard(int threads) {
    setenv("VRLMPEG_SAVE_THREADS", std::to_string(threads).c_str(), 1);
  }
  ~SaveThreadsGuard() { unsetenv("VRLMPEG_SAVE_THREADS"); }
};

// A logarithmic sine sweep from 100 Hz to 10 kHz, the right channel a quarter turn behind
// and quieter, so every seam falls on a tone the coder must keep continuous.
std::vector<float> Sweep(int rateHz, int channels, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * rateHz);
  const double lowHz = 100.0, highHz = 10000.0;
  const double k = std::log(highHz / lowHz) / seconds;
  std::vector<float> out(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rateHz;
    const double phase = 2.0 * kPi * lowHz * (std::exp(k * t) - 1.0) / k;
    for (int ch = 0; ch < channels; ++ch) {
      out[i * channels + ch] =
          static_cast<float>(std::sin(phase + ch * kPi / 2) * (ch == 0 ? 0.5 : 0.3) * 32768.0);
    }
  }
  return out;
}

// Saves pcm through the exports in 16384-byte blocks. announceSize false announces 0, and
// the save is then made by one encoder whatever its length.
void Save(const std::string& path, const std::vector<uint8_t>& pcm, int32_t rateHz, int16_t bits,
          int16_t channels, OptionsWord word, bool announceSize, int32_t announcedBytes = -1) {
  int32_t blockSize = 0;
  const int32_t size =
      !announceSize ? 0 : announcedBytes >= 0 ? announcedBytes : static_cast<int32_t>(pcm.size());
  const uint32_t handle = OpenFilterOutput(path.c_str(), rateHz, bits, channels, size, &blockSize, word);
  ASSERT_NE(handle, 0u);
  const int32_t frameBytes = channels * (bits == 32 ? 4 : 2);
  const size_t block = static_cast<size_t>(blockSize / frameBytes * frameBytes);
  for (size_t at = 0; at < pcm.size(); at += block) {
    const auto bytes = static_cast<int32_t>(std::min(block, pcm.size() - at));
    ASSERT_EQ(WriteFilterOutput(handle, pcm.data() + at, bytes), bytes);
  }
  CloseFilterOutput(handle);
}

// Frame by frame: same count, and each frame the same length, bitrate and padding.
// mp3val's text with the file's name taken out.
std::string WithoutPath(std::string text, const std::string& path) {
  for (size_t at; (at = text.find(path)) != std::string::npos;) text.erase(at, path.size());
  return text;
}

// The lag of the decoded audio behind the source (LAME's encoder delay as mpg123 plays
// it), found by correlation on the first channel rather than assumed.
size_t DecoderLag(const std::vector<float>& source, const std::vector<int16_t>& decoded, int channels) {
  size_t best = 0;
  double bestScore = -1e300;
  const size_t span = 44100;
  for (size_t lag = 0; lag < 3000; ++lag) {
    double score = 0.0;
    for (size_t i = 0; i < span; ++i) {
      score += source[i * channels] * static_cast<double>(decoded[(i + lag) * channels]);
    }
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

// Error energy of the decoded audio against the source, per 1152-sample frame of the
// source, both channels together.
std::vector<double> FrameErrors(const std::vector<float>& source, const std::vector<int16_t>& decoded,
                                int channels, size_t lag) {
  constexpr size_t kFrameSamples = 1152;
  const size_t frames = source.size() / channels / kFrameSamples;
  std::vector<double> errors(frames, 0.0);
  for (size_t f = 0; f < frames; ++f) {
    for (size_t i = f * kFrameSamples; i < (f + 1) * kFrameSamples; ++i) {
      for (int ch = 0; ch < channels; ++ch) {
        const double e = source[i * channels + ch] - decoded[(i + lag) * channels + ch];
        errors[f] += e * e;
      }
    }
  }
  return errors;
}

class SegmentedSave : public ::testing::Test {
 protected:
  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
  SaveThreadsGuard threads_{3};
};

// Material for the seams: a sweep keeps every seam on a tone the coder must keep
// continuous; plucked chords put attacks and decays just before and after seams, where
// the bit reservoir matters most.
struct SeamMaterial {
  const char* name;
  std::vector<float> (*make)(int rateHz, int channels, double seconds);
};

class SeamQuality : public SegmentedSave, public ::testing::WithParamInterface<SeamMaterial> {};

TEST_P(SeamQuality, FramesAcrossTheSeamsDecodeAsCleanlyAsOneEncoders) {
  // 60 s: segments of 500 frames (13.06 s) meet four times.
  const std::vector<float> music = GetParam().make(44100, 2, 60.0);
  const std::vector<uint8_t> pcm = save_testing::Int16Pcm(music);
  const std::string segmented = dir_.File("segmented.mp3");
  const std::string single = dir_.File("single.mp3");
  {
    save_testing::EncoderCount count;
    Save(segmented, pcm, 44100, 16, 2, DefaultOptionsWord, true);
    ASSERT_GT(count.created(), 1) << "the long save was not segmented";
  }
  Save(single, pcm, 44100, 16, 2, DefaultOptionsWord, false);

  ExpectSameFrameLayout(segmented, single);
  const std::vector<std::string> problems = testing_support::Mp3valProblems({segmented, single});
  EXPECT_EQ(problems[0], "");
  EXPECT_EQ(problems[1], "");

  const std::vector<int16_t> a = testing_support::Mpg123Samples(segmented);
  const std::vector<int16_t> b = testing_support::Mpg123Samples(single);
  ASSERT_EQ(a.size(), b.size());
  const size_t lag = DecoderLag(music, b, 2);
  ASSERT_GE(b.size() / 2, music.size() / 2 + lag);
  const std::vector<double> errorsA = FrameErrors(music, a, 2, lag);
  const std::vector<double> errorsB = FrameErrors(music, b, 2, lag);
  double sumA = 0.0, sumB = 0.0, signal = 0.0;
  for (const float s : music) signal += static_cast<double>(s) * s;
  // One LSB of error per sample keeps a frame coded almost perfectly by both from
  // counting as a big ratio.
  const double floor = 1152.0 * 2;
  // Frames from 10 before each seam to 5 after it (source frames, the decoder's lag
  // taken off).
  const long shift = std::lround(static_cast<double>(lag) / 1152);
  std::vector<bool> nearSeam(errorsA.size(), false);
  for (long seam = 500; seam - shift + 5 < static_cast<long>(errorsA.size()); seam += 500) {
    for (long f = seam - shift - 10; f <= seam - shift + 5; ++f) nearSeam[static_cast<size_t>(f)] = true;
  }
  double seamWorstDb = -1e9, elsewhereWorstDb = 0.0, seamSumDb = 0.0;
  int seamFrames = 0;
  for (size_t f = 0; f < errorsA.size(); ++f) {
    const double db = 10 * std::log10((errorsA[f] + floor) / (errorsB[f] + floor));
    sumA += errorsA[f];
    sumB += errorsB[f];
    if (nearSeam[f]) {
      seamWorstDb = std::max(seamWorstDb, db);
      seamSumDb += db;
      ++seamFrames;
    } else {
      elsewhereWorstDb = std::max(elsewhereWorstDb, db);
    }
  }
  ASSERT_GT(seamFrames, 0);
  const double seamMeanDb = seamSumDb / seamFrames;
  std::printf("one encoder's SNR %.1f dB; segmented against it: around the seams %+.3f dB, worst "
              "frame there %+.2f dB, elsewhere %+.2f dB; overall %+.3f dB\n",
              10 * std::log10(signal / sumB), seamMeanDb, seamWorstDb, elsewhereWorstDb,
              10 * std::log10(sumA / sumB));
  // Where the frames after a seam began with an empty reservoir, the frames near the
  // seams lost up to several dB and their mean up to a third of one.
  EXPECT_LE(seamMeanDb, 0.05);
  EXPECT_LE(seamWorstDb, elsewhereWorstDb + 0.5);
  EXPECT_LE(10 * std::log10(sumA / sumB), 0.05);
  // The single encoder itself codes the material well, so the lag and the comparison hold.
  EXPECT_GT(10 * std::log10(signal / sumB), 15.0);
}

INSTANTIATE_TEST_SUITE_P(Materials, SeamQuality,
                         ::testing::Values(SeamMaterial{"Sweep", Sweep},
                                           SeamMaterial{"PluckedChords", save_testing::PluckedChords}),
                         [](const ::testing::TestParamInfo<SeamMaterial>& info) {
                           return std::string(info.param.name);
                         });

struct LongSaveCase {
  const char* name;
  int32_t rateHz;
  int16_t bits;
  int16_t channels;
  OptionsWord word;
  double seconds;
};

OptionsWord WithRateAndBitrate(OptionsWord word, uint32_t rateHz, uint32_t kbps) {
  OptionsSetSampleRate(word, rateHz);
  return SetBitrateKbps(word, kbps);
}

class SegmentedSaveCases : public SegmentedSave, public ::testing::WithParamInterface<LongSaveCase> {};

TEST_P(SegmentedSaveCases, FramesMatchOneEncoderAndBytesMatchAcrossThreadCountsAndRuns) {
  const LongSaveCase& c = GetParam();
  const std::vector<float> music = save_testing::PluckedChords(c.rateHz, c.channels, c.seconds);
  const std::vector<uint8_t> pcm =
      c.bits == 32 ? save_testing::FloatPcm(music) : save_testing::Int16Pcm(music);
  const std::string single = dir_.File("single.mp3");
  Save(single, pcm, c.rateHz, c.bits, c.channels, c.word, false);

  std::vector<uint8_t> first;
  for (const int threads : {1, 3, 16, 3}) {
    SaveThreadsGuard guard(threads);
    const std::string segmented = dir_.File("segmented" + std::to_string(threads) + ".mp3");
    save_testing::EncoderCount count;
    Save(segmented, pcm, c.rateHz, c.bits, c.channels, c.word, true);
    ASSERT_GT(count.created(), 1) << "the long save was not segmented";
    const std::vector<uint8_t> bytes = ReadFileBytes(segmented);
    if (first.empty()) {
      first = bytes;
      ExpectSameFrameLayout(segmented, single);
      // Across every seam the frames find their main data where one encoder's would:
      // within the bytes before their header, behind the frame before's.
      EXPECT_EQ(testing_support::MainDataLayoutProblem(bytes), "");
      EXPECT_EQ(testing_support::MainDataLayoutProblem(ReadFileBytes(single)), "");
      // The mpg123 program and ffmpeg decode the joined stream without a word (but
      // ffmpeg's note that a file without a VBR header has its duration estimated).
      const std::string quoted = testing_support::ShellQuote(segmented);
      EXPECT_EQ(testing_support::ShellOutput("mpg123 -q -t " + quoted + " 2>&1"), "");
      EXPECT_EQ(testing_support::ShellOutput("ffmpeg -nostdin -v warning -i " + quoted +
                                             " -f null - 2>&1 | grep -v 'Estimating duration'"),
                "");
      // mp3val finds what it finds in one encoder's file (a mix of two bitrates looks
      // like VBR without a VBR header to it), and nothing more.
      const std::vector<std::string> problems =
          testing_support::Mp3valProblems({segmented, single});
      EXPECT_EQ(WithoutPath(problems[0], segmented), WithoutPath(problems[1], single));
      // Decoded, the two differ only where the coding differs, near the seams: audio
      // that a segment's encoder took from a wrong place would differ as much as it
      // is loud.
      const std::vector<int16_t> a = testing_support::Mpg123Samples(segmented);
      const std::vector<int16_t> b = testing_support::Mpg123Samples(single);
      ASSERT_EQ(a.size(), b.size());
      double signal = 0.0, difference = 0.0;
      for (size_t i = 0; i < a.size(); ++i) {
        signal += static_cast<double>(b[i]) * b[i];
        difference += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
      }
      EXPECT_GT(10 * std::log10(signal / difference), 30.0);
    } else {
      ASSERT_EQ(bytes, first) << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SegmentedSaveCases,
    ::testing::Values(
        LongSaveCase{"DefaultWordStereo", 44100, 16, 2, DefaultOptionsWord, 40.0},
        // 48 kHz float resampled to 44.1 kHz: segments of 539 frames, and 144 kbit/s as
        // a mix of 128 and 160.
        LongSaveCase{"MixedBitrateResampledFloat", 48000, 32, 2,
                     WithRateAndBitrate(DefaultOptionsWord, 44100, 144), 32.0},
        // Within 0.05 % of the frames' rate LAME takes the samples as they are.
        LongSaveCase{"NearRateTakenAsIs", 44110, 16, 2, DefaultOptionsWord, 30.0},
        // MPEG-2 frames of 576 samples whose padding comes and goes.
        LongSaveCase{"Mpeg2MonoWithPadding", 22050, 16, 1,
                     WithRateAndBitrate(DefaultOptionsWord, 22050, 40), 30.0}),
    [](const ::testing::TestParamInfo<LongSaveCase>& info) { return std::string(info.param.name); });

TEST_F(SegmentedSave, ASaveClosedEarlyIsWholeAndValid) {
  const std::vector<uint8_t> announced60s = save_testing::Int16Pcm(
      save_testing::PluckedChords(44100, 2, 60.0));
  const auto announcedBytes = static_cast<int32_t>(announced60s.size());
  for (const double seconds : {20.0, 5.0}) {
    const std::vector<uint8_t> pcm(announced60s.begin(),
                                   announced60s.begin() + static_cast<size_t>(seconds * 44100) * 4);
    const std::string early = dir_.File("early.mp3");
    const std::string single = dir_.File("single.mp3");
    Save(early, pcm, 44100, 16, 2, DefaultOptionsWord, true, announcedBytes);
    Save(single, pcm, 44100, 16, 2, DefaultOptionsWord, false);
    ExpectSameFrameLayout(early, single);
    EXPECT_EQ(testing_support::Mp3valProblems({early})[0], "") << seconds;
    EXPECT_EQ(testing_support::Mpg123Samples(early).size(),
              testing_support::Mpg123Samples(single).size());
    if (seconds < 13.0) {
      // All within the first segment: its encoder is the stream's only one.
      EXPECT_EQ(ReadFileBytes(early), ReadFileBytes(single));
    }
  }
  // Nothing at all written: the file is as one encoder leaves it.
  const std::string empty = dir_.File("empty.mp3");
  const std::string emptySingle = dir_.File("empty-single.mp3");
  Save(empty, {}, 44100, 16, 2, DefaultOptionsWord, true, announcedBytes);
  Save(emptySingle, {}, 44100, 16, 2, DefaultOptionsWord, false);
  EXPECT_EQ(ReadFileBytes(empty), ReadFileBytes(emptySingle));
}

TEST_F(SegmentedSave, AFullDiskShowsOneBoxAndEveryWriteFromThenOnAnswersZero) {
  save_testing::DialogLog log(dir_.File("log.txt"));
  // One thread has two slots: the PCM of the third segment cannot arrive before the
  // first segment's frames went to the file, so a write meets the full disk.
  SaveThreadsGuard oneThread(1);
  const std::vector<uint8_t> pcm =
      save_testing::Int16Pcm(save_testing::PluckedChords(44100, 2, 60.0));
  int32_t blockSize = 0;
  const uint32_t handle = OpenFilterOutput("/dev/full", 44100, 16, 2,
                                           static_cast<int32_t>(pcm.size()), &blockSize,
                                           DefaultOptionsWord);
  ASSERT_NE(handle, 0u);
  int32_t answeredZero = 0;
  bool zeroThenNonZero = false;
  for (size_t at = 0; at + 16384 <= pcm.size(); at += 16384) {
    const int32_t taken = WriteFilterOutput(handle, pcm.data() + at, 16384);
    zeroThenNonZero |= answeredZero > 0 && taken != 0;
    answeredZero += taken == 0 ? 1 : 0;
  }
  CloseFilterOutput(handle);
  // A segment's frames reach the file during a later write than the one that brought
  // its PCM; from the write that found the disk full on, every write answers 0.
  EXPECT_GT(answeredZero, 0);
  EXPECT_FALSE(zeroThenNonZero);
  const std::vector<std::string> boxes = log.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("/dev/full could not be written completely"), std::string::npos) << boxes[0];
}

TEST_F(SegmentedSave, ASegmentEncoderThatTakesNothingShowsTheWritingBoxAndEndsTheFileWhole) {
  // The creations come in order: the open's (segment 0's), then each segment's encoder,
  // created by the worker of the segment before; the second is segment 1's.
  const save_testing::FailingEncoder stalling({0, 2, 0});
  save_testing::DialogLog log(dir_.File("log.txt"));
  SaveThreadsGuard oneThread(1);  // two slots: segment 3's PCM waits for segment 1's frames
  const std::vector<uint8_t> pcm =
      save_testing::Int16Pcm(save_testing::PluckedChords(44100, 2, 60.0));
  const std::string path = dir_.File("stalled.mp3");
  int32_t blockSize = 0;
  const uint32_t handle = OpenFilterOutput(path.c_str(), 44100, 16, 2,
                                           static_cast<int32_t>(pcm.size()), &blockSize,
                                           DefaultOptionsWord);
  ASSERT_NE(handle, 0u);
  bool answeredZero = false;
  for (size_t at = 0; at + 16384 <= pcm.size(); at += 16384) {
    answeredZero |= WriteFilterOutput(handle, pcm.data() + at, 16384) == 0;
  }
  CloseFilterOutput(handle);

  EXPECT_TRUE(answeredZero);
  const std::vector<std::string> boxes = log.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Segment 1 holds the PCM from frame 353 to frame 1003: 650 frames of 1152 samples.
  EXPECT_NE(boxes[0].find("lBytes=2995200, In Used = 0, Out Used = 0, totalused=0, totalwritten=0"),
            std::string::npos)
      << boxes[0];
  // Segment 0's frames, whole.
  const Mp3Walk walk = WalkMp3Frames(ReadFileBytes(path));
  EXPECT_EQ(walk.error, "");
  EXPECT_EQ(walk.frames.size(), 500u);
  EXPECT_EQ(testing_support::Mp3valProblems({path})[0], "");
}

// The plan cuts every source rate onto whole samples, and long saves only.
TEST(SegmentPlan, SegmentStartsAreWholeSourceSamplesForEveryRatePair) {
  const int32_t rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  for (const int32_t in : rates) {
    for (const int32_t out : rates) {
      const encode::SegmentPlan plan = encode::PlanSegments(in, out);
      for (int64_t k = 1; k < 4; ++k) {
        const int64_t frame = encode::FirstEncodedFrame(plan, k);
        EXPECT_EQ(frame * plan.frameSamples * in % out, 0) << in << " to " << out;
      }
      EXPECT_TRUE(plan.aligned) << in << " to " << out;
      EXPECT_LE(plan.segmentFrames, 539) << in << " to " << out;
      EXPECT_FALSE(encode::WorthSegmenting(plan, encode::SourceSampleAt(plan, 2 * plan.segmentFrames) - 1));
      EXPECT_TRUE(encode::WorthSegmenting(plan, encode::SourceSampleAt(plan, 2 * plan.segmentFrames)));
    }
  }
}

}  // namespace
