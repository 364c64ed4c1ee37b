// The stream the encoder writes, judged frame by frame by our header walker and by mp3val
// and ffprobe: every format the enumeration offers (plus 160 kbit/s for one channel and
// 224 and 320 kbit/s for two) for one- and two-channel sources at five rates, and the
// mixing of two standard bitrates into a non-standard average.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "codec/encoder.h"
#include "codec/format_rules.h"
#include "encoder_harness.h"
#include "support/mp3_frames.h"
#include "support/temp_dir.h"

namespace {
using namespace codec;
using namespace encoder_test;
using testing_support::ChannelMode;
using testing_support::MpegVersion;
using testing_support::Mp3valProblems;

// Standard Layer III bitrates per version, kbit/s.
const std::vector<int> kMpeg1Kbps = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const std::vector<int> kLsfKbps = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

MpegVersion VersionFor(int rateHz) {
  return rateHz >= 32000 ? MpegVersion::Mpeg1 : rateHz >= 16000 ? MpegVersion::Mpeg2 : MpegVersion::Mpeg25;
}

// The standard neighbours of kbps for the rate (equal when kbps is standard).
std::pair<int, int> Neighbours(int kbps, int rateHz) {
  const std::vector<int>& table = rateHz >= 32000 ? kMpeg1Kbps : kLsfKbps;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == kbps) return {kbps, kbps};
    if (table[i] > kbps && i > 0) return {table[i - 1], table[i]};
  }
  return {0, 0};
}

// The fractional slot of a frame at this bitrate, in units of 1/rate of a slot.
int FractionalSlot(int kbps, int rateHz) {
  const long slotsTimesRate = (rateHz >= 32000 ? 144000L : 72000L) * kbps;
  return static_cast<int>(slotsTimesRate % rateHz);
}

// A stream of two bitrates without a VBR header is what we write on purpose (the file
// begins with the first audio frame), so mp3val's notice of exactly that is no problem.
std::string MixedProblems(std::string problems) {
  const std::string notice = "VBR detected, but no VBR header is present. Seeking may not work properly.";
  std::string kept, line;
  size_t start = 0;
  while (start < problems.size()) {
    size_t end = problems.find('\n', start);
    if (end == std::string::npos) end = problems.size();
    line = problems.substr(start, end - start);
    if (line.find(notice) == std::string::npos) kept += line + "\n";
    start = end + 1;
  }
  return kept;
}

struct Row {
  EncoderFormat format;
  EncoderSettings settings;
  bool integerInput;
};

// Checks every frame of one stream against its row; returns false after the first failure.
void CheckFrames(const Row& row, const std::vector<unsigned char>& stream, const std::string& label) {
  SCOPED_TRACE(label);
  const testing_support::Mp3Walk walk = testing_support::WalkMp3Frames(stream);
  ASSERT_EQ(walk.error, "");
  ASSERT_FALSE(walk.hasId3v1) << "no tag comes from the encoder";
  ASSERT_GE(walk.frames.size(), 5u);
  const int rateHz = static_cast<int>(row.format.sampleRateHz);
  const int kbps = row.format.bitrateBps / 1000;
  const auto [lowKbps, highKbps] = Neighbours(kbps, rateHz);
  const ChannelMode mode = row.format.channels == 1   ? ChannelMode::SingleChannel
                           : row.format.stereoCoding  ? ChannelMode::JointStereo
                                                      : ChannelMode::Stereo;
  long kbpsSum = 0;
  long fractionSum = 0;
  int padded = 0;
  const int firstFraction = FractionalSlot(lowKbps, rateHz);
  for (size_t i = 0; i < walk.frames.size(); ++i) {
    const testing_support::Mp3Frame& f = walk.frames[i];
    SCOPED_TRACE(testing::Message() << "frame " << i);
    ASSERT_EQ(f.version, VersionFor(rateHz));
    ASSERT_EQ(f.layer, 3);
    ASSERT_EQ(f.rateHz, rateHz);
    ASSERT_EQ(f.mode, mode);
    ASSERT_EQ(f.crc, row.format.crc != 0);
    ASSERT_EQ(f.privateBit, (row.settings.headerBits & 1) != 0);
    ASSERT_EQ(f.copyright, (row.settings.headerBits & 2) != 0);
    ASSERT_EQ(f.original, (row.settings.headerBits & 4) != 0);
    ASSERT_EQ(f.emphasis, row.settings.emphasisCode);
    ASSERT_TRUE(f.bitrateKbps == lowKbps || f.bitrateKbps == highKbps) << f.bitrateKbps;
    kbpsSum += f.bitrateKbps;
    fractionSum += FractionalSlot(f.bitrateKbps, rateHz);
    padded += f.padding;
    switch (row.settings.paddingMode) {
      case 1: ASSERT_FALSE(f.padding); break;
      case 2: ASSERT_TRUE(f.padding); break;
      default: {
        // ISO rule: after n frames exactly as many are padded as the fractional slots
        // owed so far call for; the first frame is never padded.
        const long owed = fractionSum - firstFraction;
        const long expected = owed <= 0 ? 0 : (owed + rateHz - 1) / rateHz;
        ASSERT_EQ(padded, expected);
      }
    }
  }
  if (lowKbps != highKbps) {
    const double average = static_cast<double>(kbpsSum) / walk.frames.size();
    EXPECT_NEAR(average, kbps, 0.02 * kbps) << "mixed-bitrate average";
  }
}

// Formats for one source: the enumeration's rows at quality 9 with one-channel formats
// (every rate up to the source's), then the three added bitrates at every rate the
// standard allows for them, above the source's rate too (upsampling).
std::vector<EncoderFormat> FormatsFor(int sourceChannels, int sourceRateHz) {
  std::vector<EncoderFormat> formats = EnumeratedFormats(sourceChannels, sourceRateHz);
  const std::pair<int, int> added[] = {{1, 160000}, {2, 224000}, {2, 320000}};
  for (const auto& [channels, bitrateBps] : added) {
    if (channels > sourceChannels) continue;
    for (int32_t rateHz : kCandidateRatesHz) {
      const int kbps = bitrateBps / 1000;
      const std::vector<int>& table = rateHz >= 32000 ? kMpeg1Kbps : kLsfKbps;
      bool standard = false;
      for (int k : table) standard = standard || (k == kbps && (rateHz >= 16000 || kbps <= 64));
      if (!standard) continue;
      EncoderFormat f{};
      f.channels = channels;
      f.sampleRateHz = static_cast<float>(rateHz);
      f.bitrateBps = bitrateBps;
      f.stereoCoding = channels == 2 ? 1 : 0;
      formats.push_back(f);
    }
  }
  return formats;
}

class EncoderMatrix : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(EncoderMatrix, EveryOfferedFormatEncodesCleanly) {
  const auto [sourceChannels, sourceRateHz] = GetParam();
  testing_support::TempDir dir;
  const std::vector<float> signal = MusicLike(sourceRateHz, sourceChannels, 1.0);
  const std::vector<unsigned char> asInt = AsInt16Bytes(signal);
  const std::vector<unsigned char> asFloat = AsFloatBytes(signal);
  const std::vector<EncoderFormat> formats = FormatsFor(sourceChannels, sourceRateHz);
  ASSERT_FALSE(formats.empty());

  std::vector<Row> rows;
  std::vector<std::string> paths;
  const int32_t emphasisCodes[3] = {0, 1, 3};
  for (size_t i = 0; i < formats.size(); ++i) {
    // The frame options vary from row to row so that every value meets many formats.
    Row row{formats[i], EncoderSettings{}, (i / 2) % 2 == 0};
    row.format.crc = static_cast<int32_t>(i % 2);
    row.settings.paddingMode = static_cast<int32_t>(i % 3);
    row.settings.headerBits = static_cast<int32_t>((i / 3) % 8);
    row.settings.emphasisCode = emphasisCodes[(i / 4) % 3];
    if (row.format.channels == 2 && i % 5 == 0) row.format.stereoCoding = 0;
    const std::string label = testing::PrintToString(row.format.channels) + "ch " +
                              std::to_string(static_cast<int>(row.format.sampleRateHz)) + " Hz " +
                              std::to_string(row.format.bitrateBps) + " bit/s";
    bool created = false;
    const std::vector<unsigned char> stream =
        EncodeAll(Source(sourceChannels, sourceRateHz, row.integerInput), row.format, row.settings,
                  row.integerInput ? asInt : asFloat, 16384, 16384, &created);
    ASSERT_TRUE(created) << label;
    CheckFrames(row, stream, label);
    paths.push_back(dir.File("row" + std::to_string(i) + ".mp3"));
    testing_support::WriteBytes(paths.back(), stream);
    rows.push_back(row);
  }

  const std::vector<std::string> problems = Mp3valProblems(paths);
  const std::vector<ProbeResult> probes = Probe(paths);
  for (size_t i = 0; i < rows.size(); ++i) {
    const EncoderFormat& f = rows[i].format;
    SCOPED_TRACE(testing::Message() << paths[i] << ": " << f.channels << "ch " << f.sampleRateHz << " Hz "
                                    << f.bitrateBps << " bit/s");
    EXPECT_EQ(probes[i].rateHz, static_cast<int>(f.sampleRateHz));
    EXPECT_EQ(probes[i].channels, f.channels);
    const auto [low, high] = Neighbours(f.bitrateBps / 1000, static_cast<int>(f.sampleRateHz));
    if (low == high) {
      EXPECT_EQ(problems[i], "");
      EXPECT_EQ(probes[i].bitrateBps, f.bitrateBps);
    } else {
      EXPECT_EQ(MixedProblems(problems[i]), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, EncoderMatrix,
                         testing::Values(std::make_pair(1, 8000), std::make_pair(1, 11025),
                                         std::make_pair(1, 22050), std::make_pair(1, 44100),
                                         std::make_pair(1, 48000), std::make_pair(2, 8000),
                                         std::make_pair(2, 11025), std::make_pair(2, 22050),
                                         std::make_pair(2, 44100), std::make_pair(2, 48000)),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                           return std::to_string(info.param.first) + "ch_" + std::to_string(info.param.second);
                         });

TEST(EncoderMixedBitrate, TwoNeighboursAverageOnTarget) {
  struct Case { int channels, rateHz, bitrateBps, padding; };
  const Case cases[] = {{2, 44100, 144000, 0}, {2, 11025, 20000, 0}, {1, 8000, 18000, 2},
                        {1, 16000, 18000, 1}, {2, 22050, 72000, 0}, {1, 48000, 300000, 0}};
  testing_support::TempDir dir;
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    Row row{Format(c.channels, c.rateHz, c.bitrateBps), EncoderSettings{}, true};
    row.settings.paddingMode = c.padding;
    const std::vector<unsigned char> stream =
        EncodeAll(Source(c.channels, c.rateHz), row.format, row.settings,
                  AsInt16Bytes(MusicLike(c.rateHz, c.channels, 3.0)));
    const std::string label = std::to_string(c.bitrateBps) + " at " + std::to_string(c.rateHz);
    CheckFrames(row, stream, label);
    // Both neighbours really occur.
    const auto [low, high] = Neighbours(c.bitrateBps / 1000, c.rateHz);
    std::map<int, int> used;
    for (const auto& f : testing_support::WalkMp3Frames(stream).frames) ++used[f.bitrateKbps];
    EXPECT_GT(used[low], 0) << label;
    EXPECT_GT(used[high], 0) << label;
    paths.push_back(dir.File(std::to_string(paths.size()) + ".mp3"));
    testing_support::WriteBytes(paths.back(), stream);
  }
  for (const std::string& problem : Mp3valProblems(paths)) EXPECT_EQ(MixedProblems(problem), "");
}

}  // namespace
