// Layer III side information: its length, where the main data begins, and
// main_data_begin read from its first bits, for every version, mono and stereo, CRC or
// not.
#include <gtest/gtest.h>

#include "frame_builder.h"
#include "mp3/side_info.h"

namespace {

using namespace mp3_test;

struct SideInfoCase {
  uint32_t version;
  uint32_t mode;
  bool crc;
  uint32_t sideInfoBytes;
  uint32_t mainDataOffset;
  int32_t mainDataBegin;  // the largest the field holds, and one with its low bit set
};

TEST(SideInfo, LengthsAndMainDataBegin) {
  const SideInfoCase cases[] = {
      {kMpeg1, kStereo, false, 32, 36, 511},   {kMpeg1, kJoint, true, 32, 38, 257},
      {kMpeg1, kMono, false, 17, 21, 1},       {kMpeg1, kMono, true, 17, 23, 510},
      {kMpeg2, kStereo, false, 17, 21, 255},   {kMpeg2, kStereo, true, 17, 23, 129},
      {kMpeg2, kMono, false, 9, 13, 1},        {kMpeg2, kMono, true, 9, 15, 254},
      {kMpeg25, kJoint, false, 17, 21, 255},   {kMpeg25, kStereo, true, 17, 23, 3},
      {kMpeg25, kMono, false, 9, 13, 128},     {kMpeg25, kMono, true, 9, 15, 0},
  };
  for (const SideInfoCase& c : cases) {
    Fields f{c.version, 3, 1, 0, false, c.crc, c.mode};
    SCOPED_TRACE(testing::Message() << std::hex << Word(f));
    Bytes frame = MakeFrame(f, mp3::ParseFrameHeader(Word(f)).frameBytes);
    // The CRC bytes and the side information's other bits all set: only the field's own
    // bits may count.
    std::fill(frame.begin() + 4, frame.end(), uint8_t{0xff});
    uint8_t* side = frame.data() + c.mainDataOffset - c.sideInfoBytes;
    if (c.version == kMpeg1) {
      side[0] = static_cast<uint8_t>(c.mainDataBegin >> 1);
      side[1] = static_cast<uint8_t>((c.mainDataBegin & 1) << 7 | 0x7f);
    } else {
      side[0] = static_cast<uint8_t>(c.mainDataBegin);
    }
    const mp3::FrameHeader h = mp3::ParseFrameHeader(frame.data());
    EXPECT_EQ(mp3::SideInfoBytes(h), c.sideInfoBytes);
    EXPECT_EQ(mp3::MainDataOffset(h), c.mainDataOffset);
    EXPECT_EQ(mp3::MainDataBegin(frame.data(), frame.size()), c.mainDataBegin);
    EXPECT_EQ(mp3::MainDataBegin(frame.data(), c.mainDataOffset), c.mainDataBegin);
    // The side information cut short, or no header at all.
    EXPECT_EQ(mp3::MainDataBegin(frame.data(), c.mainDataOffset - 1), -1);
    EXPECT_EQ(mp3::MainDataBegin(frame.data() + 1, frame.size() - 1), -1);
  }
}

TEST(SideInfo, MainDataBeginOnlyInLayerThree) {
  Bytes layer2 = MakeFrame(Fields{kMpeg1, 2, 9, 0, false, false, kStereo}, 417, 0x12);
  EXPECT_EQ(mp3::MainDataBegin(layer2.data(), layer2.size()), -1);
  // Free format has side information all the same.
  Bytes freeFormat = MakeFrame(Fields{kMpeg1, 3, 0, 0, false, false, kStereo}, 400, 0);
  freeFormat[4] = 0x80;
  EXPECT_EQ(mp3::MainDataBegin(freeFormat.data(), freeFormat.size()), 256);
}

}  // namespace
