// The Layer III conformance bitstreams decoded through the entry points, against their
// reference PCM: within the accuracy the conformance test allows (PSNR over 96 dB at a
// full scale of 32767), with the reference's known shortfalls allowed for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "open_pass.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

namespace {

using namespace testing_support;

std::vector<int16_t> Samples(const Bytes& bytes, size_t fromValue = 0) {
  std::vector<int16_t> values(bytes.size() / 2);
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 2);
  values.erase(values.begin(), values.begin() + static_cast<long>(std::min(fromValue, values.size())));
  return values;
}

double PsnrDb(const std::vector<int16_t>& got, const std::vector<int16_t>& reference, size_t count) {
  double squares = 0;
  for (size_t i = 0; i < count; ++i) {
    double difference = static_cast<double>(got[i]) - reference[i];
    squares += difference * difference;
  }
  if (squares == 0) return 200;
  return 10 * std::log10(32767.0 * 32767.0 / (squares / static_cast<double>(count)));
}

struct Stream {
  const char* name;
  int rateHz;
  int channels;
  size_t skippedValues;  // leading values the reference leaves out
};

TEST(Conformance, StreamsDecodeWithinTheConformanceAccuracy) {
  VRL_REQUIRE_TESTDATA(kDir, "conformance");
  ProfileDir profile;
  const Stream streams[] = {
      {"l3-compl", 48000, 1, 0},
      {"l3-he_32khz", 32000, 1, 0},
      {"l3-he_44khz", 44100, 1, 0},
      {"l3-he_48khz", 48000, 1, 0},
      {"l3-he_free", 44100, 2, 0},
      {"l3-hecommon", 44100, 2, 0},
      {"l3-si", 44100, 1, 0},
      {"l3-si_block", 44100, 1, 0},
      {"l3-si_huff", 44100, 1, 0},
      // The first two frames point back at reservoir bytes that are not in the file and
      // come out silent; the reference leaves them out.
      {"l3-sin1k0db", 44100, 2, 2 * 1152 * 2},
      {"M2L3_bitrate_16_all", 16000, 1, 0},
      {"M2L3_bitrate_22_all", 22050, 1, 0},
      {"M2L3_bitrate_24_all", 24000, 1, 0},
      {"M2L3_compl24", 24000, 1, 0},
      {"M2L3_noise", 22050, 2, 0},
      {"l3-nonstandard-id3v2", 48000, 1, 0},
      // One 48 kHz mono frame ahead of an APE tag and an ID3v1 tag: with the tags kept
      // from the decoder, the frame itself is decoded.
      {"l3-nonstandard-id3v1-apetag", 48000, 1, 0},
  };
  for (const Stream& stream : streams) {
    SCOPED_TRACE(stream.name);
    decode_tests::Pass pass = decode_tests::RunPass(kDir + stream.name + ".bit", 16384);
    ASSERT_TRUE(pass.opened);
    EXPECT_EQ(pass.sampleRateHz, stream.rateHz);
    EXPECT_EQ(pass.channels, stream.channels);
    std::vector<int16_t> got = Samples(pass.pcm, stream.skippedValues);
    std::vector<int16_t> reference = Samples(ReadFileBytes(kDir + stream.name + ".pcm"));
    ASSERT_FALSE(reference.empty());
    // Several references lack the stream's last frame.
    size_t frameValues = 1152u * static_cast<size_t>(stream.channels);
    size_t shortfall = got.size() - std::min(got.size(), reference.size());
    EXPECT_TRUE(got.size() >= reference.size() && shortfall <= 2 * frameValues)
        << got.size() << " values against " << reference.size();
    EXPECT_GT(PsnrDb(got, reference, std::min(got.size(), reference.size())), 96.0);
  }
}

TEST(Conformance, IntensityStereoOfMpeg2AsTheLibraryDecodesIt) {
  VRL_REQUIRE_TESTDATA(kDir, "conformance");
  // libmpg123 decodes these MPEG-2 intensity-stereo streams to only 33-37 dB against
  // their reference, the mpg123 program included; the pass must give exactly that.
  ProfileDir profile;
  TempDir dir;
  for (const char* name : {"l3-test45", "l3-test46"}) {
    SCOPED_TRACE(name);
    decode_tests::Pass pass = decode_tests::RunPass(kDir + name + ".bit", 100000);
    ASSERT_TRUE(pass.opened);
    Bytes expected = DecodeWithMpg123(kDir + name + ".bit");
    EXPECT_EQ(pass.pcm.size(), ReadFileBytes(kDir + name + ".pcm").size());
    EXPECT_TRUE(pass.pcm == expected);
  }
}

TEST(Conformance, ChannelModeSwitchStaysInTheFirstFramesFormat) {
  VRL_REQUIRE_TESTDATA(kDir, "conformance");
  // 10 mono frames, 100 two-channel frames, 18 mono frames: the host was told mono, so
  // the two-channel frames come out mixed to one channel. The frame at each switch
  // carries the other mode's filter state and is left out of the comparison.
  ProfileDir profile;
  decode_tests::Pass pass = decode_tests::RunPass(kDir + "l3-he_mode.bit", 4607);
  ASSERT_TRUE(pass.opened);
  EXPECT_EQ(pass.channels, 1);
  std::vector<int16_t> got = Samples(pass.pcm);
  std::vector<int16_t> reference = Samples(ReadFileBytes(kDir + "l3-he_mode.pcm"));
  ASSERT_EQ(got.size(), 128u * 1152);
  // Twice each expected value, so the mean of two channels stays exact.
  std::vector<int> twiceExpected;
  for (size_t i = 0; i < 10 * 1152; ++i) twiceExpected.push_back(2 * reference[i]);
  for (size_t i = 0; i < 100 * 1152; ++i) {
    twiceExpected.push_back(reference[10 * 1152 + 2 * i] + reference[10 * 1152 + 2 * i + 1]);
  }
  for (size_t i = 10 * 1152 + 200 * 1152; i < reference.size(); ++i) {
    twiceExpected.push_back(2 * reference[i]);
  }
  ASSERT_EQ(twiceExpected.size(), got.size());
  for (size_t frame = 0; frame < 128; ++frame) {
    if (frame == 10 || frame == 110) continue;
    int worst = 0;
    for (size_t i = frame * 1152; i < (frame + 1) * 1152; ++i) {
      worst = std::max(worst, std::abs(2 * got[i] - twiceExpected[i]));
    }
    EXPECT_LE(worst, 2) << "frame " << frame << ": more than one step from the reference";
  }
}

TEST(Conformance, SampleRateSwitchStaysInTheFirstFramesRate) {
  VRL_REQUIRE_TESTDATA(kDir, "conformance");
  // 44100 Hz frames, then 48000 Hz ones, which come out resampled to 44100 Hz.
  ProfileDir profile;
  decode_tests::Pass pass = decode_tests::RunPass(kDir + "l3-nonstandard-he_44_48khz.bit", 16384);
  ASSERT_TRUE(pass.opened);
  EXPECT_EQ(pass.sampleRateHz, 44100);
  std::vector<int16_t> got = Samples(pass.pcm);
  std::vector<int16_t> reference = Samples(ReadFileBytes(kDir + "l3-he_44khz.pcm"));
  ASSERT_GT(got.size(), reference.size());
  EXPECT_GT(PsnrDb(got, reference, reference.size()), 96.0);
  // The 48000 Hz part: the frames of l3-he_48khz (150 x 1152 values) at 44100 / 48000.
  double resampled = 150.0 * 1152 * 44100 / 48000;
  EXPECT_NEAR(static_cast<double>(got.size() - reference.size()), resampled, 2 * 1152.0);
}

TEST(Conformance, DamagedAndTinyStreamsEndSafely) {
  VRL_REQUIRE_TESTDATA(kDir, "conformance");
  ProfileDir profile;
  for (const char* name :
       {"l3-nonstandard-compl-sideinfo-bigvalues", "l3-nonstandard-compl-sideinfo-blocktype",
        "l3-nonstandard-compl-sideinfo-size", "l3-nonstandard-sin1k0db_lame_vbrtag",
        "l3-nonstandard-big-iscf", "l3-nonstandard-apetag", "l3-nonstandard-id3v1",
        "l3-nonstandard-id3v2-only", "l3-nonstandard-sideinfo-size", "l3-nonstandard-small",
        "l3-nonstandard-vbrtag-corrupted", "l3-nonstandard-vbrtag-empty",
        "l3-nonstandard-vbrtag-noframes", "l3-nonstandard-vbrtag-only",
        "l3-nonstandard-vbrtag-oob-read"}) {
    SCOPED_TRACE(name);
    std::string path = kDir + name + ".bit";
    Bytes file = ReadFileBytes(path);
    ASSERT_FALSE(file.empty());
    for (int32_t readBytes : {4607, 100000}) {
      decode_tests::Pass pass = decode_tests::RunPass(path, readBytes);
      // No more PCM than the file could hold: 1152 samples of two channels for every
      // 96 bytes (the smallest MPEG-1 frame), plus the pre-decode's concealment.
      EXPECT_LE(pass.pcm.size(), (file.size() / 96 + 8) * 4608) << readBytes;
      if (pass.opened) {
        EXPECT_GT(pass.pcm.size(), 0u);
      }
    }
  }
}

}  // namespace
