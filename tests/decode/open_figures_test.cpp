// The open path's figures: the size estimate, the out-values, the stream's options word
// and description, the averaged bitrate, and the ID3v1 tag read at open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "decode/file_tags.h"
#include "decode/input_context.h"
#include "frame/exports.h"
#include "open_pass.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using decode_tests::MakeLameMp3;

// The zero defaults let a test tell an out-value the open wrote from one it left alone. This type
// and Open below live in the unnamed namespace, while open_pass.h declares the same two names in
// decode_tests; only MakeLameMp3 is imported from there, because importing that whole namespace
// would make both names ambiguous.
struct Opened {
  uint32_t handle = 0;
  int32_t rateHz = 0;
  int16_t bits = 0;
  int16_t channels = 0;
  int32_t blockSize = 0;
};

// The handle comes back open, so each test that gets a nonzero one must pass it to
// CloseFilterInput itself.
Opened Open(const std::string& path) {
  Opened opened;
  opened.handle = OpenFilterInput(path.c_str(), &opened.rateHz, &opened.bits, &opened.channels,
                                  12345, &opened.blockSize);
  return opened;
}

// The expected size follows from the bitrate alone: 128000 / 8 = 16000 bytes per second, 1000000 /
// 16000 = 62.5 seconds, times 44100 = 2756250 samples, times 4 bytes for 16-bit stereo = 11025000.
TEST(OpenFigures, MillionByteFileOf128kbits) {
  ProfileDir noSettings;
  TempDir dir;
  // -t: no Info frame, so the first eight frames are all 128000 bit/s audio frames.
  Bytes file = ReadFileBytes(MakeLameMp3(dir.path(), "cbr", 44100, 2, 1.0, "-t -b 128"));
  // Keeps the resize below a pure extension with zeros; a longer file would lose audio instead.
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
  // The top byte is half the kbit/s figure: 128 / 2 = 64 = 0x40.
  EXPECT_EQ(FilterOptions(opened.handle), 0x40AA8103u);
  char text[64];
  // Filling the buffer with a nonzero character means the string comparison passes only if the
  // call writes its own terminator.
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(FilterOptionsString(opened.handle, text), 0x40AA8103u);
  EXPECT_STREQ(text, "MPEG Layer-3, 128 Kbps");
  CloseFilterInput(opened.handle);
}

TEST(OpenFigures, SavedSettingsFillTheStreamsWord) {
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "mono", 22050, 1, 0.5, "-b 64");
  std::string settings =
      "[MP3 Filter]\r\nQuality=7\r\nCRC=0\r\nStereoMode=3\r\nHuffman=1\r\nShowPrefOnly=1\r\n"
      "NoDownmixQ=0\r\nPadding=2\r\n";
  // The settings must be on disk before the open, since the word checked below is expected to
  // reflect them.
  WriteBytes(profile.SettingsFile(), Bytes(settings.begin(), settings.end()));
  Opened opened = Open(mp3);
  ASSERT_NE(opened.handle, 0u);
  // Bitrate 32 (64 kbit/s), 22050 Hz (base 2, x2), FromStream, ShowPrefOnly, Padding 2,
  // Quality 7; no StereoMode, Huffman, TwoChannels, CRC or NoDownmixQ.
  EXPECT_EQ(FilterOptions(opened.handle), 0x20000000u | 0x00900000u | 0x000C0000u | 0x27u);
  CloseFilterInput(opened.handle);
}

TEST(OpenFigures, DescriptionTruncatesTheAverageBitrate) {
  ProfileDir profile;
  TempDir dir;
  Opened opened = Open(MakeLameMp3(dir.path(), "s", 44100, 2, 0.5, "-b 128"));
  ASSERT_NE(opened.handle, 0u);
  decode::InputContext* context = decode::LockInputContext(opened.handle);
  ASSERT_NE(context, nullptr);
  // Replaces the measured average in the live context, so the text must be built from this field
  // when asked for. 127999 / 1000 truncates to 127, while rounding would print 128.
  context->bitrate = 127999;
  platform::MemUnlock(opened.handle);
  char text[64];
  FilterOptionsString(opened.handle, text);
  EXPECT_STREQ(text, "MPEG Layer-3, 127 Kbps");
  CloseFilterInput(opened.handle);
}

TEST(OpenFigures, BitrateIsTheAverageOfTheFirstEightFrames) {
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
    // Index 7 is the eighth frame, the last that may count: (7 * 128000 + 56000) / 8 = 119000. An
    // average over seven frames would give 128000, and one over all thirty 125600.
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
  // 119 / 2 truncates to 59, which stands for 118 kbit/s, so the options word is coarser than the
  // context's bitrate.
  EXPECT_EQ(FilterOptions(opened.handle) >> 24, 59u) << "118 kbit/s";
  // 119000 / 8 = 14875 bytes per second of audio.
  double samples = std::floor(static_cast<double>(spliced.size()) / 14875 * 44100 + 0.5);
  // The sample count is rounded to a whole number before the multiplication by 4, so the estimate
  // always covers whole stereo sample frames.
  EXPECT_EQ(FilterGetFileSize(opened.handle), static_cast<int32_t>(samples) * 4);
  CloseFilterInput(opened.handle);
}

// Builds a 128-byte tag whose fields start at 3, 33, 63, 93 and 97, with the genre in the last
// byte. Bytes not written stay zero and end the shorter texts; the year fills its four bytes, so a
// reader has to stop by length there.
Bytes Id3v1Tag(bool withTrack) {
  Bytes tag(128, 0);
  std::memcpy(tag.data(), "TAG", 3);
  // The text has 29 characters; the thirtieth byte copied is the literal's terminating zero.
  std::memcpy(&tag[3], "A title that fills all thirty", 30);  // exactly 30 bytes
  std::memcpy(&tag[33], "Artist  ", 8);                       // trailing blanks stay
  std::memcpy(&tag[63], "Album", 5);
  std::memcpy(&tag[93], "1999", 4);
  std::memcpy(&tag[97], "Comment of twenty-eight char", 28);
  if (withTrack) {
    // Byte 125 stays zero here, and that zero before a nonzero byte 126 marks the latter as a
    // track number. In the other branch both bytes hold text, so the comment runs to its full 30
    // characters and the track is expected to be 0.
    tag[126] = 7;
  } else {
    tag[125] = 'X';
    tag[126] = 'Y';
  }
  tag[127] = 17;
  return tag;
}

TEST(OpenFigures, TagWithAndWithoutTrack) {
  ProfileDir profile;
  TempDir dir;
  // No Info header (-t): the estimate comes from the first frames' bitrate.
  Bytes audio = ReadFileBytes(MakeLameMp3(dir.path(), "s", 44100, 2, 0.5, "-t -b 128"));
  for (bool withTrack : {true, false}) {
    SCOPED_TRACE(withTrack);
    // A fresh copy each round, so that the second file does not carry the first round's tag as
    // well.
    Bytes file = audio;
    Bytes tag = Id3v1Tag(withTrack);
    file.insert(file.end(), tag.begin(), tag.end());
    WriteBytes(dir.File("tagged.mp3"), file);
    Opened opened = Open(dir.File("tagged.mp3"));
    ASSERT_NE(opened.handle, 0u);
    decode::InputContext* context = decode::LockInputContext(opened.handle);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->tag.hasTag, 1u);
    EXPECT_STREQ(context->tag.title, "A title that fills all thirty");
    EXPECT_STREQ(context->tag.artist, "Artist  ");
    EXPECT_STREQ(context->tag.album, "Album");
    EXPECT_STREQ(context->tag.year, "1999");
    EXPECT_STREQ(context->tag.comment, withTrack ? "Comment of twenty-eight char"
                                                 : "Comment of twenty-eight charXY");
    EXPECT_EQ(context->tag.track, withTrack ? 7u : 0u);
    EXPECT_EQ(context->tag.genre, 17u);
    // The estimate counts the audio bytes only.
    double bytesPerSecond = context->bitrate / 8;
    // Uses the size without the tag. At 16000 bytes per second, 128 tag bytes would add about 353
    // samples, or some 1411 bytes, so counting them would fail the check.
    double samples = std::floor(static_cast<double>(audio.size()) / bytesPerSecond * 44100 + 0.5);
    EXPECT_EQ(context->head.dataSize, static_cast<int32_t>(samples) * 4);
    platform::MemUnlock(opened.handle);
    CloseFilterInput(opened.handle);
  }
}

TEST(OpenFigures, FileOf128BytesOrLessIsNeverSearchedForATag) {
  TempDir dir;
  Bytes tag = Id3v1Tag(true);
  Bytes longer = tag;
  longer.insert(longer.begin(), 0);
  // Both sides of the limit: the bare tag is 128 bytes and must not be found, while one byte in
  // front makes 129 and the same tag, still the last 128 bytes, must be.
  for (const auto& [bytes, found] : {std::pair{tag, false}, std::pair{longer, true}}) {
    WriteBytes(dir.File("t"), bytes);
    platform::FileHandle file = platform::FileOpenRead(dir.File("t").c_str());
    TagFields fields{};
    EXPECT_EQ(decode::ReadId3v1(file, static_cast<int32_t>(bytes.size()), fields), found);
    EXPECT_EQ(fields.hasTag, found ? 1u : 0u);
    platform::FileClose(file);
  }
}

}  // namespace
