// Streams whose format changes or that carry no frame length, made at test time from
// files of the lame program: a free-format stream, a sample-rate switch and a
// channel-mode switch, each read through the entry points and judged against the mpg123
// program's decode of the parts it was joined from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "open_pass.h"
#include "support/decode_fixtures.h"
#include "support/mp3_frames.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

std::vector<int16_t> Samples(const Bytes& bytes) {
  std::vector<int16_t> values(bytes.size() / 2);
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 2);
  return values;
}

// Files joined byte for byte, as a cut-and-paste editor or `cat` would join them.
std::string Join(const std::string& dir, const std::string& name, const std::vector<std::string>& parts) {
  Bytes joined;
  for (const std::string& part : parts) {
    Bytes bytes = ReadFileBytes(part);
    joined.insert(joined.end(), bytes.begin(), bytes.end());
  }
  WriteBytes(dir + "/" + name, joined);
  return dir + "/" + name;
}

size_t FrameCount(const std::string& path) { return WalkMp3Frames(ReadFileBytes(path)).frames.size(); }

TEST(FormatSwitch, FreeFormatStreamDecodesAsTheMpg123ProgramDoes) {
  ProfileDir profile;
  const std::string dir = profile.dir().path();
  // 400 kbit/s is no standard MPEG-1 bitrate: only a free-format header can carry it.
  const std::string mp3 = decode_tests::MakeLameMp3(dir, "free", 44100, 2, 1.0, "-t --freeformat -b 400");
  Bytes file = ReadFileBytes(mp3);
  ASSERT_GT(file.size(), 4u);
  ASSERT_EQ(file[2] >> 4, 0) << "the header's bitrate index says free format";
  for (int32_t readBytes : {4607, 100000}) {
    decode_tests::Pass pass = decode_tests::RunPass(mp3, readBytes);
    ASSERT_TRUE(pass.opened);
    EXPECT_EQ(pass.sampleRateHz, 44100);
    EXPECT_EQ(pass.channels, 2);
    EXPECT_TRUE(pass.pcm == DecodeWithMpg123(mp3)) << readBytes;
  }
}

TEST(FormatSwitch, SampleRateSwitchStaysInTheFirstFramesRate) {
  // 44100 Hz frames, then 48000 Hz ones: the host was told 44100 Hz, so the second part
  // comes out resampled to it. No bit reservoir reaches across the join (-t writes no
  // tag frame, and the second part's first frame starts its own main data).
  ProfileDir profile;
  const std::string dir = profile.dir().path();
  const std::string first = decode_tests::MakeLameMp3(dir, "at44100", 44100, 1, 1.0, "-t -b 128");
  const std::string second = decode_tests::MakeLameMp3(dir, "at48000", 48000, 1, 1.0, "-t -b 128");
  const std::string joined = Join(dir, "switch.mp3", {first, second});
  decode_tests::Pass pass = decode_tests::RunPass(joined, 4607);
  ASSERT_TRUE(pass.opened);
  EXPECT_EQ(pass.sampleRateHz, 44100);
  EXPECT_EQ(pass.channels, 1);
  std::vector<int16_t> got = Samples(pass.pcm);
  std::vector<int16_t> reference = Samples(DecodeWithMpg123(first));
  ASSERT_GT(got.size(), reference.size());
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), got.begin())) << "the first part as decoded alone";
  const double resampled = static_cast<double>(FrameCount(second)) * 1152 * 44100 / 48000;
  EXPECT_NEAR(static_cast<double>(got.size() - reference.size()), resampled, 2 * 1152.0);
}

TEST(FormatSwitch, ChannelModeSwitchStaysInTheFirstFramesChannels) {
  // Mono frames, stereo frames, mono frames again: the host was told mono, so the stereo
  // part comes out mixed to one channel. The frame at each switch carries the other
  // mode's filter state and is left out of the comparison.
  ProfileDir profile;
  const std::string dir = profile.dir().path();
  const std::string mono = decode_tests::MakeLameMp3(dir, "mono", 44100, 1, 0.5, "-t -b 64 --nores");
  const std::string stereo = decode_tests::MakeLameMp3(dir, "stereo", 44100, 2, 1.0, "-t -b 128 -m s --nores");
  const std::string joined = Join(dir, "switch.mp3", {mono, stereo, mono});
  const size_t monoFrames = FrameCount(mono), stereoFrames = FrameCount(stereo);
  ASSERT_GT(monoFrames, 4u);
  ASSERT_GT(stereoFrames, 4u);
  for (int32_t readBytes : {417, 100000}) {
    SCOPED_TRACE(readBytes);
    decode_tests::Pass pass = decode_tests::RunPass(joined, readBytes);
    ASSERT_TRUE(pass.opened);
    EXPECT_EQ(pass.channels, 1);
    std::vector<int16_t> got = Samples(pass.pcm);
    ASSERT_EQ(got.size(), (2 * monoFrames + stereoFrames) * 1152);
    // Twice each expected value, so the mean of two channels stays exact.
    std::vector<int> twiceExpected;
    for (int16_t v : Samples(DecodeWithMpg123(mono))) twiceExpected.push_back(2 * v);
    std::vector<int16_t> both = Samples(DecodeWithMpg123(stereo));
    for (size_t i = 0; i + 1 < both.size(); i += 2) twiceExpected.push_back(both[i] + both[i + 1]);
    for (int16_t v : Samples(DecodeWithMpg123(mono))) twiceExpected.push_back(2 * v);
    ASSERT_EQ(twiceExpected.size(), got.size());
    for (size_t frame = 0; frame < got.size() / 1152; ++frame) {
      if (frame == monoFrames || frame == monoFrames + stereoFrames) continue;
      int worst = 0;
      for (size_t i = frame * 1152; i < (frame + 1) * 1152; ++i) {
        worst = std::max(worst, std::abs(2 * got[i] - twiceExpected[i]));
      }
      EXPECT_LE(worst, 2) << "frame " << frame << ": more than one step from the parts' decode";
    }
  }
}

}  // namespace
