// Segmented saves at the low end of the catalogue, judged against one encoder's save of the
// same PCM: every output rate at its lowest bitrates and a few above them, mono, stereo
// and joint stereo, resampled sources, CRC on and off and the padding types, on the
// audio that moves the bit reservoir furthest (digital silence fills it, full-scale noise
// empties it, and noise that stops on a seam does both there). Where the reservoir can
// hold more than the main data of the few frames an earlier segment's encoder is fed past
// its seam, that encoder has not yet given out its last frames when its input ends, and a
// save that does not account for it stops at the seam with the "Writing" box. Segments
// are cut short (the test-only length, as long as the priming), so each save crosses four
// seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <tuple>
#include <string>
#include <vector>

#include "encode/segment_plan.h"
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

using namespace options;
using testing_support::Mp3Walk;
using testing_support::ReadFileBytes;
using testing_support::WalkMp3Frames;

// As short as the plan allows: MPEG-1's priming. The plan raises it to its own priming
// (twice the frames at MPEG-2 and 2.5) and rounds it up to whole aligned runs.
constexpr int64_t kShortSegmentFrames = encode::PrimingFrames(1152);
// Four seams and half a segment after the last, so the last segment is cut short too.
constexpr int64_t kSavedHalfSegments = 9;

enum class Coding { Stereo, Joint, Mono };

struct Format {
  const char* name;
  int32_t sourceRateHz;
  int16_t sourceChannels;
  uint32_t rateHz;
  uint32_t kbps;  // one between two of the frame header's bitrates is a mix of the two
  Coding coding;
  bool crc;
  uint32_t padding;  // the word's field: 0 ISO, 1 never, 2 always
};

// Names for gtest's messages.
void PrintTo(const Format& f, std::ostream* out) { *out << f.name; }

OptionsWord WordFor(const Format& f) {
  OptionsWord word = DefaultOptionsWord;
  OptionsSetSampleRate(word, f.rateHz);
  word = SetBitrateKbps(word, f.kbps);
  word = Set(word, TwoChannels, f.coding == Coding::Mono ? 0u : 1u);
  word = Set(word, StereoMode, f.coding == Coding::Joint ? 1u : 0u);
  // A stereo source saved as mono is mixed down.
  word = Set(word, NoDownmixQ, f.coding == Coding::Mono ? 0u : 1u);
  word = Set(word, CRC, f.crc ? 1u : 0u);
  return Set(word, Padding, f.padding);
}

// The lowest bitrates of every output rate (8 kbit/s for MPEG-2 and 2.5, 32 for MPEG-1),
// the rows where the first sweep of long saves stopped, and rows just above the line
// where the reservoir no longer outgrows two frames' main data.
const Format kFormats[] = {
    {"48k_Stereo32", 48000, 2, 48000, 32, Coding::Stereo, true, 0},
    {"48k_Mono32_NoCrc", 48000, 1, 48000, 32, Coding::Mono, false, 0},
    {"48k_Joint34Mix", 48000, 2, 48000, 34, Coding::Joint, true, 0},
    {"48k_Joint96", 48000, 2, 48000, 96, Coding::Joint, true, 0},
    {"48k_Stereo128", 48000, 2, 48000, 128, Coding::Stereo, true, 0},
    {"44k_Joint32", 44100, 2, 44100, 32, Coding::Joint, true, 0},
    {"44k_Mono32_AlwaysPad", 44100, 1, 44100, 32, Coding::Mono, true, 2},
    {"44k_Joint64", 44100, 2, 44100, 64, Coding::Joint, true, 0},
    {"44k_StereoDownmixedMono64", 44100, 2, 44100, 64, Coding::Mono, true, 0},
    {"44k_Joint80_NoPadding", 44100, 2, 44100, 80, Coding::Joint, false, 1},
    {"44k_Joint96", 44100, 2, 44100, 96, Coding::Joint, true, 0},
    {"32k_Stereo32", 32000, 2, 32000, 32, Coding::Stereo, true, 0},
    {"32k_Stereo64_NoCrc", 32000, 2, 32000, 64, Coding::Stereo, false, 0},
    {"24k_Mono8", 24000, 1, 24000, 8, Coding::Mono, true, 0},
    {"24k_Joint16", 24000, 2, 24000, 16, Coding::Joint, true, 0},
    {"22k_Mono8_NoCrc", 22050, 1, 22050, 8, Coding::Mono, false, 0},
    {"22k_Joint40", 22050, 2, 22050, 40, Coding::Joint, true, 0},
    {"16k_Mono8", 16000, 1, 16000, 8, Coding::Mono, true, 0},
    {"16k_Stereo16_AlwaysPad", 16000, 2, 16000, 16, Coding::Stereo, true, 2},
    {"12k_Mono8", 12000, 1, 12000, 8, Coding::Mono, true, 0},
    {"11k_Mono8", 11025, 1, 11025, 8, Coding::Mono, true, 0},
    {"11k_Stereo16_NoCrc", 11025, 2, 11025, 16, Coding::Stereo, false, 0},
    {"8k_Mono8", 8000, 1, 8000, 8, Coding::Mono, true, 0},
    {"8k_Stereo16", 8000, 2, 8000, 16, Coding::Stereo, true, 0},
    // Resampled: the source rate differs from the frames'.
    {"48kTo24k_Joint32", 48000, 2, 24000, 32, Coding::Joint, true, 0},
    {"48kTo16k_Mono8", 48000, 1, 16000, 8, Coding::Mono, true, 0},
    {"48kTo8k_Mono8", 48000, 1, 8000, 8, Coding::Mono, true, 0},
    {"44kTo11k_Joint16", 44100, 2, 11025, 16, Coding::Joint, true, 0},
    {"48kTo44k_Joint64", 48000, 2, 44100, 64, Coding::Joint, true, 0},
};

enum class Material { Silence, FullScaleNoise, NoiseStoppingOnASeam };

struct MaterialCase {
  const char* name;
  Material material;
};

const MaterialCase kMaterials[] = {
    {"Silence", Material::Silence},
    {"FullScaleNoise", Material::FullScaleNoise},
    {"NoiseStoppingOnASeam", Material::NoiseStoppingOnASeam},
};

void PrintTo(const MaterialCase& m, std::ostream* out) { *out << m.name; }

encode::SegmentPlan PlanFor(const Format& f) {
  return encode::WithSegmentFrames(
      encode::PlanSegments(f.sourceRateHz, static_cast<int32_t>(f.rateHz)), kShortSegmentFrames);
}

// 16-bit PCM of the material, as long as the saved half segments. Noise is every sample
// drawn anew over the whole 16-bit range (a fixed generator, so every run saves the same).
std::vector<uint8_t> Pcm(const Format& f, Material material) {
  const encode::SegmentPlan plan = PlanFor(f);
  const int64_t samples = encode::SourceSampleAt(plan, plan.segmentFrames * kSavedHalfSegments / 2);
  const int64_t firstSeam = encode::SourceSampleAt(plan, plan.segmentFrames);
  const int64_t noisyUntil = material == Material::Silence          ? 0
                             : material == Material::FullScaleNoise ? samples
                                                                    : firstSeam;
  std::vector<float> pcm(static_cast<size_t>(samples * f.sourceChannels), 0.0f);
  uint32_t state = 0x9e3779b9u;
  for (size_t i = 0; i < static_cast<size_t>(noisyUntil * f.sourceChannels); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    pcm[i] = static_cast<float>(static_cast<int16_t>(state >> 16));
  }
  return save_testing::Int16Pcm(pcm);
}

// A save through the exports in the blocks the open asks for; announced 0 makes it one
// encoder's. Returns the boxes shown; every write must take its whole block.
std::vector<std::string> Save(const std::string& path, const Format& f, const std::vector<uint8_t>& pcm,
                              int32_t announced, const std::string& logPath) {
  save_testing::DialogLog log(logPath);
  int32_t blockSize = 0;
  const uint32_t handle = OpenFilterOutput(path.c_str(), f.sourceRateHz, 16, f.sourceChannels,
                                           announced, &blockSize, WordFor(f));
  EXPECT_NE(handle, 0u);
  if (handle == 0) return {"the open failed"};
  for (size_t at = 0; at < pcm.size();) {
    const auto bytes = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(blockSize), pcm.size() - at));
    const int32_t taken = WriteFilterOutput(handle, pcm.data() + at, bytes);
    EXPECT_EQ(taken, bytes) << "at byte " << at;
    if (taken != bytes) break;
    at += static_cast<size_t>(taken);
  }
  CloseFilterOutput(handle);
  const std::vector<std::string> boxes = log.MessageBoxes();
  std::remove(logPath.c_str());
  return boxes;
}

std::string WithoutPath(std::string text, const std::string& path) {
  for (size_t at; (at = text.find(path)) != std::string::npos;) text.erase(at, path.size());
  return text;
}

class SegmentedSaveLowEnd
    : public ::testing::TestWithParam<std::tuple<Format, MaterialCase>> {
 protected:
  void SetUp() override { encode::SetTestSegmentFrames(kShortSegmentFrames); }
  void TearDown() override {
    encode::SetTestSegmentFrames(0);
    unsetenv("VRLMPEG_SAVE_THREADS");
  }
  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
};

TEST_P(SegmentedSaveLowEnd, MakesOneEncodersFramesAtEveryThreadCountAndDecodesCleanly) {
  const Format& f = std::get<0>(GetParam());
  const std::vector<uint8_t> pcm = Pcm(f, std::get<1>(GetParam()).material);
  const std::string log = dir_.File("log.txt");
  const std::string single = dir_.File("single.mp3");
  ASSERT_EQ(Save(single, f, pcm, 0, log), std::vector<std::string>{});
  const Mp3Walk one = WalkMp3Frames(ReadFileBytes(single));
  ASSERT_EQ(one.error, "");

  std::vector<uint8_t> first;
  const std::string segmented = dir_.File("segmented.mp3");
  for (const int threads : {2, 1, 5}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    setenv("VRLMPEG_SAVE_THREADS", std::to_string(threads).c_str(), 1);
    const std::string path = threads == 2 ? segmented : dir_.File("threads.mp3");
    save_testing::EncoderCount count;
    // No box: a segmented save finishes wherever one encoder does.
    ASSERT_EQ(Save(path, f, pcm, static_cast<int32_t>(pcm.size()), log), std::vector<std::string>{});
    ASSERT_GT(count.created(), 1) << "the save was not segmented";
    if (first.empty()) {
      first = ReadFileBytes(path);
    } else {
      ASSERT_EQ(ReadFileBytes(path), first) << "the bytes depend on the thread count";
    }
  }

  // Frame for frame the single encoder's lengths, bitrates and padding.
  ASSERT_NO_FATAL_FAILURE(save_testing::ExpectSameFrameLayout(first, ReadFileBytes(single)));
  EXPECT_EQ(testing_support::MainDataLayoutProblem(first), "");
  const std::string quoted = testing_support::ShellQuote(segmented);
  EXPECT_EQ(testing_support::ShellOutput("mpg123 -q -t " + quoted + " 2>&1"), "");
  // ffmpeg notes that a file without a VBR header has its duration estimated.
  EXPECT_EQ(testing_support::ShellOutput("ffmpeg -nostdin -v warning -i " + quoted +
                                         " -f null - 2>&1 | grep -v 'Estimating duration'"),
            "");
  // mp3val takes a mix of two bitrates for VBR without a VBR header, in one encoder's
  // file too; beyond that it must find nothing.
  const std::vector<std::string> problems = testing_support::Mp3valProblems({segmented, single});
  EXPECT_EQ(WithoutPath(problems[0], segmented), WithoutPath(problems[1], single));
  bool oneBitrate = true;
  for (const auto& frame : one.frames) oneBitrate &= frame.bitrateKbps == one.frames[0].bitrateKbps;
  if (oneBitrate) {
    EXPECT_EQ(problems[0], "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, SegmentedSaveLowEnd,
    ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::ValuesIn(kMaterials)),
    [](const ::testing::TestParamInfo<SegmentedSaveLowEnd::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A burst of loud noise from 8 to 5 frames before every seam, digital silence elsewhere.
// The silence fills both encoders' reservoirs alike, so every seam starts at one
// encoder's level; the burst empties the reservoir, and the silent frames after it
// refill part of it by the seam, all their mean each. The steering must see that they
// reach the level on their own and leave the burst alone. It once counted every frame
// to come at the smaller bitrate of a mix and without padding, held the burst's last
// frame to a floor one encoder's frames never needed, and that frame came out worse.
std::vector<uint8_t> NoiseBurstBeforeEverySeam(const Format& f) {
  const encode::SegmentPlan plan = PlanFor(f);
  const int64_t samples = encode::SourceSampleAt(plan, plan.segmentFrames * kSavedHalfSegments / 2);
  std::vector<float> pcm(static_cast<size_t>(samples * f.sourceChannels), 0.0f);
  uint32_t state = 0x2545f491u;
  for (int64_t seam = plan.segmentFrames; encode::SourceSampleAt(plan, seam) < samples;
       seam += plan.segmentFrames) {
    for (int64_t i = encode::SourceSampleAt(plan, seam - 8) * f.sourceChannels;
         i < encode::SourceSampleAt(plan, seam - 4) * f.sourceChannels; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      pcm[static_cast<size_t>(i)] = static_cast<float>(static_cast<int16_t>(state >> 16)) / 2;
    }
  }
  return save_testing::Int16Pcm(pcm);
}

class SegmentedSaveSteering : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override { encode::SetTestSegmentFrames(kShortSegmentFrames); }
  void TearDown() override { encode::SetTestSegmentFrames(0); }
  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
};

TEST_P(SegmentedSaveSteering, ANoiseBurstJustBeforeEachSeamDecodesAsOneEncodersFrames) {
  const Format& f = GetParam();
  const std::vector<uint8_t> pcm = NoiseBurstBeforeEverySeam(f);
  const std::string log = dir_.File("log.txt");
  const std::string single = dir_.File("single.mp3");
  const std::string segmented = dir_.File("segmented.mp3");
  ASSERT_EQ(Save(single, f, pcm, 0, log), std::vector<std::string>{});
  save_testing::EncoderCount count;
  ASSERT_EQ(Save(segmented, f, pcm, static_cast<int32_t>(pcm.size()), log), std::vector<std::string>{});
  ASSERT_GT(count.created(), 1) << "the save was not segmented";
  // The same audio frame for frame. (The bytes differ only in what the frames stuff:
  // LAME's stuffing alternates its bits from where the encoder started.)
  const std::vector<int16_t> a = testing_support::Mpg123Samples(segmented);
  const std::vector<int16_t> b = testing_support::Mpg123Samples(single);
  ASSERT_EQ(a.size(), b.size());
  const auto differs = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
  EXPECT_EQ(differs, static_cast<long>(a.size()))
      << "the first sample that differs is in frame "
      << differs / f.sourceChannels / codec::FrameSamples(f.rateHz) << " of the decoded audio";
}

// The two mixes of the catalogue's low end, and 44.1 kHz, where most frames are padded.
INSTANTIATE_TEST_SUITE_P(Mixes, SegmentedSaveSteering,
                         ::testing::Values(Format{"48k_Joint34Mix", 48000, 2, 48000, 34, Coding::Joint, true, 0},
                                           Format{"22k_StereoDownmixedMono20Mix", 22050, 2, 22050, 20,
                                                  Coding::Mono, true, 0},
                                           Format{"44k_Joint32", 44100, 2, 44100, 32, Coding::Joint, true, 0}),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

}  // namespace
