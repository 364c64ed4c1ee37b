// The frame-header walker that judges the encoder's streams, checked on hand-made headers
// whose fields are worked out from the header layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/mp3_frames.h"

namespace {
using namespace testing_support;

// One hand-made header and the fields the parser must read from it. The bytes and the expected
// values are written out separately, so an edit to either must be worked through the bit layout
// again.
struct HeaderCase {
  unsigned char bytes[4];
  MpegVersion version;
  int bitrateKbps, rateHz;
  // The header's protection bit is inverted: 0xFB ends in 1 and means no CRC, 0xFA ends in 0 and
  // means a CRC follows.
  bool crc, padding, privateBit;
  ChannelMode mode;
  bool copyright, original;
  int emphasis;
  // The whole frame, header included, rounded down before the padding byte is added: 417.96 gives
  // 417, or 418 with padding. A CRC does not lengthen it.
  size_t lengthBytes;
};

TEST(Mp3FrameWalker, HeaderFields) {
  const HeaderCase cases[] = {
      // MPEG-1, 128 kbit/s, 44100 Hz, joint stereo, original: 144 * 128000 / 44100 = 417.
      {{0xFF, 0xFB, 0x90, 0x64}, MpegVersion::Mpeg1, 128, 44100, false, false, false,
       ChannelMode::JointStereo, false, true, 0, 417},
      // The same with CRC, padding, private, copyright and emphasis 3 in single channel.
      {{0xFF, 0xFA, 0x93, 0xCB}, MpegVersion::Mpeg1, 128, 44100, true, true, true,
       ChannelMode::SingleChannel, true, false, 3, 418},
      // MPEG-2, 24000 Hz, 160 kbit/s, stereo: 72 * 160000 / 24000 = 480.
      {{0xFF, 0xF3, 0xE4, 0x01}, MpegVersion::Mpeg2, 160, 24000, false, false, false,
       ChannelMode::Stereo, false, false, 1, 480},
      // MPEG 2.5, 8000 Hz, 8 kbit/s: 72 * 8000 / 8000 = 72, plus padding.
      {{0xFF, 0xE3, 0x1A, 0xC0}, MpegVersion::Mpeg25, 8, 8000, false, true, false,
       ChannelMode::SingleChannel, false, false, 0, 73},
  };
  for (const HeaderCase& c : cases) {
    // The casts make the bytes print as hex numbers rather than characters. The first byte is left
    // out because it is 0xFF in every case.
    SCOPED_TRACE(testing::Message() << std::hex << int(c.bytes[1]) << " " << int(c.bytes[2]) << " "
                                    << int(c.bytes[3]));
    Mp3Frame f;
    ASSERT_TRUE(ParseMp3Header(c.bytes, 0, &f));
    EXPECT_EQ(f.version, c.version);
    EXPECT_EQ(f.layer, 3);
    EXPECT_EQ(f.bitrateKbps, c.bitrateKbps);
    EXPECT_EQ(f.rateHz, c.rateHz);
    EXPECT_EQ(f.crc, c.crc);
    EXPECT_EQ(f.padding, c.padding);
    EXPECT_EQ(f.privateBit, c.privateBit);
    EXPECT_EQ(f.mode, c.mode);
    EXPECT_EQ(f.copyright, c.copyright);
    EXPECT_EQ(f.original, c.original);
    EXPECT_EQ(f.emphasis, c.emphasis);
    EXPECT_EQ(f.lengthBytes, c.lengthBytes);
  }
  // Each row is the first valid header above with a single field spoiled, so a rejection can only
  // come from that field.
  const unsigned char notHeaders[][4] = {
      {0xFF, 0xEB, 0x90, 0x64},  // version bits 01: reserved
      {0xFF, 0xF9, 0x90, 0x64},  // layer bits 00: reserved
      {0xFF, 0xFB, 0xF0, 0x64},  // bitrate index 15
      {0xFF, 0xFB, 0x9C, 0x64},  // rate index 3
      {0xFE, 0xFB, 0x90, 0x64},  // no sync
  };
  for (const auto& bytes : notHeaders) {
    Mp3Frame f;
    EXPECT_FALSE(ParseMp3Header(bytes, 0, &f));
  }
}

TEST(Mp3FrameWalker, WalksFramesAndStopsAtWhatIsNotOne) {
  const unsigned char header[4] = {0xFF, 0xE3, 0x18, 0xC0};  // MPEG 2.5, 8 kbit/s, 8000 Hz: 72 bytes
  std::vector<unsigned char> stream;
  for (int i = 0; i < 3; ++i) {
    stream.insert(stream.end(), header, header + 4);
    // 4 header bytes and 68 zeros make the 72 bytes the header announces, so the next header falls
    // exactly where the walker looks for it.
    stream.resize(stream.size() + 68, 0);
  }
  Mp3Walk walk = WalkMp3Frames(stream);
  EXPECT_EQ(walk.error, "");
  ASSERT_EQ(walk.frames.size(), 3u);
  // Two frames of 72 bytes precede the third.
  EXPECT_EQ(walk.frames[2].offset, 144u);

  std::vector<unsigned char> tagged = stream;
  // An ID3v1 tag is 128 bytes at the end of the file, starting with "TAG". It must be reported
  // apart and not counted as a fourth frame.
  tagged.resize(tagged.size() + 128, 0);
  std::memcpy(&tagged[stream.size()], "TAG", 3);
  walk = WalkMp3Frames(tagged);
  EXPECT_EQ(walk.error, "");
  EXPECT_TRUE(walk.hasId3v1);
  EXPECT_EQ(walk.frames.size(), 3u);

  // The last frame keeps 71 of its 72 bytes: it is an error and is not listed, while the two whole
  // frames before it are.
  std::vector<unsigned char> cut(stream.begin(), stream.end() - 1);
  walk = WalkMp3Frames(cut);
  EXPECT_NE(walk.error, "");
  EXPECT_EQ(walk.frames.size(), 2u);

  std::vector<unsigned char> garbage = stream;
  // A single stray byte shifts every header by one, and the walker must not search ahead for the
  // next sync.
  garbage.insert(garbage.begin(), 0x00);
  walk = WalkMp3Frames(garbage);
  EXPECT_NE(walk.error, "");
  EXPECT_TRUE(walk.frames.empty()) << "the stream must begin with a frame";
}

}  // namespace
