// The figures an open gives before any read: the size estimate by the 8-frame rule, the
// out-values, the stream's options word (with the saved settings in it), the bitrate
// averaged over the first eight frames, and the description text, truncated and kept
// within its bound. Estimates from Xing/Info and VBRI headers are rows of the gapless
// table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "decode/input_context.h"
#include "frame/exports.h"
#include "open_pass.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::Open;
using decode_tests::Opened;

TEST(EstimateAndDescription, MillionByteFileOf128kbits) {
  ProfileDir noSettings;
  TempDir dir;
  // -t: no Info frame, so the first eight frames are all 128000 bit/s audio frames.
  Bytes file = ReadFileBytes(MakeLameMp3(dir.path(), "cbr", 44100, 2, 1.0, "-t -b 128"));
  ASSERT_LT(file.size(), 1000000u);
  file.resize(1000000, 0);
  WriteBytes(dir.File("million.mp3"), file);

  Opened opened = Open(dir.File("million.mp3"));
  ASSERT_NE(opened.handle, 0u);
  EXPECT_EQ(opened.rateHz, 44100);
  EXPECT_EQ(opened.bits, 16);
  EXPECT_EQ(opened.channels, 2);
  EXPECT_EQ(opened.blockSize, 16384);
  EXPECT_EQ(FilterGetFileSize(opened.handle), 11025000);
  EXPECT_EQ(FilterOptions(opened.handle), 0x40AA8103u);
  char text[64];
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(FilterOptionsString(opened.handle, text), 0x40AA8103u);
  EXPECT_STREQ(text, "MPEG Layer-3, 128 Kbps");
  CloseFilterInput(opened.handle);
}

TEST(EstimateAndDescription, SavedSettingsFillTheStreamsWord) {
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "mono", 22050, 1, 0.5, "-b 64");
  std::string settings =
      "[MP3 Filter]\r\nQuality=7\r\nCRC=0\r\nStereoMode=3\r\nHuffman=1\r\nShowPrefOnly=1\r\n"
      "NoDownmixQ=0\r\nPadding=2\r\n";
  WriteBytes(profile.SettingsFile(), Bytes(settings.begin(), settings.end()));
  Opened opened = Open(mp3);
  ASSERT_NE(opened.handle, 0u);
  // Bitrate 32 (64 kbit/s), 22050 Hz (base 2, x2), FromStream, ShowPrefOnly, Padding 2,
  // Quality 7; no StereoMode, Huffman, TwoChannels, CRC or NoDownmixQ.
  EXPECT_EQ(FilterOptions(opened.handle), 0x20000000u | 0x00900000u | 0x000C0000u | 0x27u);
  CloseFilterInput(opened.handle);
}

TEST(EstimateAndDescription, DescriptionTruncatesTheAverageBitrate) {
  ProfileDir profile;
  TempDir dir;
  Opened opened = Open(MakeLameMp3(dir.path(), "s", 44100, 2, 0.5, "-b 128"));
  ASSERT_NE(opened.handle, 0u);
  decode::InputContext* context = decode::LockInputContext(opened.handle);
  ASSERT_NE(context, nullptr);
  context->bitrate = 127999;
  platform::MemUnlock(opened.handle);
  char text[64];
  FilterOptionsString(opened.handle, text);
  EXPECT_STREQ(text, "MPEG Layer-3, 127 Kbps");
  CloseFilterInput(opened.handle);
}

TEST(EstimateAndDescription, BitrateIsTheAverageOfTheFirstEightFrames) {
  ProfileDir profile;
  TempDir dir;
  // Without the bit reservoir every frame stands alone, so frames of two files can be
  // spliced: seven of 128000 bit/s, one of 56000, then more of 128000.
  std::vector<Bytes> fast = SplitMpegFrames(
      ReadFileBytes(MakeLameMp3(dir.path(), "fast", 44100, 2, 1.0, "-t --nores -b 128")));
  std::vector<Bytes> slow = SplitMpegFrames(
      ReadFileBytes(MakeLameMp3(dir.path(), "slow", 44100, 2, 1.0, "-t --nores -b 56")));
  ASSERT_GT(fast.size(), 30u);
  ASSERT_GT(slow.size(), 10u);
  Bytes spliced;
  for (size_t i = 0; i < 30; ++i) {
    const Bytes& frame = i == 7 ? slow[7] : fast[i];
    spliced.insert(spliced.end(), frame.begin(), frame.end());
  }
  WriteBytes(dir.File("spliced.mp3"), spliced);

  Opened opened = Open(dir.File("spliced.mp3"));
  ASSERT_NE(opened.handle, 0u);
  decode::InputContext* context = decode::LockInputContext(opened.handle);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->bitrate, 119000);
  platform::MemUnlock(opened.handle);
  EXPECT_EQ(FilterOptions(opened.handle) >> 24, 59u) << "118 kbit/s";
  // 119000 / 8 = 14875 bytes per second of audio.
  double samples = std::floor(static_cast<double>(spliced.size()) / 14875 * 44100 + 0.5);
  EXPECT_EQ(FilterGetFileSize(opened.handle), static_cast<int32_t>(samples) * 4);
  CloseFilterInput(opened.handle);
}

TEST(EstimateAndDescription, DescriptionStaysWithinItsBound) {
  const struct {
    uint32_t layer;
    int32_t bitrateBps;
    const char* text;
  } kCases[] = {
      {3, 320000, "MPEG Layer-3, 320 Kbps"},
      {3, 1100000, "MPEG Layer-3, 1100Kbps"},
      {1, 9999000, "MPEG Layer-1, 9999Kbps"},
      {2, 123456789, "MPEG Layer-2, 123456Kb"},  // no bitrate of a real stream, but cut all the same
  };
  for (const auto& c : kCases) {
    decode::InputContext context{};
    context.layer = c.layer;
    context.bitrate = c.bitrateBps;
    char text[64];
    std::memset(text, 'x', sizeof(text));
    decode::DescribeStream(context, text);
    EXPECT_STREQ(text, c.text);
    for (size_t i = decode::kDescriptionChars + 1; i < sizeof(text); ++i) ASSERT_EQ(text[i], 'x');
  }
}

}  // namespace
