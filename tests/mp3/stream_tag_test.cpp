// Xing, Info and VBRI tags with LAME's extension, on frames built here: where the tag
// stands for each version and channel count, the fields it gives, and the rules that
// decide a cut-off file, the gapless trim and a frame that is audio after all.
#include <gtest/gtest.h>

#include <cstring>

#include "frame_builder.h"
#include "mp3/frame_header.h"
#include "mp3/side_info.h"
#include "mp3/stream_tag.h"

namespace {

using namespace mp3_test;

void Put32(uint8_t* at, uint32_t value) { PutWord(at, value); }

struct Tag {
  const char* name = "Xing";
  uint32_t flags = 0xf;  // frames, bytes, table of contents, quality
  uint32_t frames = 1000;
  uint32_t streamBytes = 0;
  bool lame = true;
  uint32_t delaySamples = 576;
  uint32_t paddingSamples = 1000;
};

// A Layer III frame with the header of f (its own length, or frameBytes for free format)
// holding the tag behind the side information.
Bytes TagFrame(const Fields& f, const Tag& tag, uint32_t frameBytes = 0) {
  const mp3::FrameHeader h = mp3::ParseFrameHeader(Word(f));
  Bytes frame = MakeFrame(f, frameBytes != 0 ? frameBytes : h.frameBytes);
  if (f.crc) frame[4] = frame[5] = 0xa5;  // the CRC is no side information
  uint32_t at = mp3::kHeaderBytes + mp3::SideInfoBytes(h);
  std::memcpy(frame.data() + at, tag.name, 4);
  Put32(frame.data() + at + 4, tag.flags);
  at += 8;
  if (tag.flags & 1) Put32(frame.data() + at, tag.frames), at += 4;
  if (tag.flags & 2) Put32(frame.data() + at, tag.streamBytes), at += 4;
  if (tag.flags & 4) std::fill(frame.data() + at, frame.data() + at + 100, uint8_t{0x77}), at += 100;
  if (tag.flags & 8) Put32(frame.data() + at, 57), at += 4;
  if (tag.lame) {
    std::memcpy(frame.data() + at, "LAME3.100", 9);
    uint8_t* counts = frame.data() + at + 21;
    counts[0] = static_cast<uint8_t>(tag.delaySamples >> 4);
    counts[1] = static_cast<uint8_t>((tag.delaySamples & 0xf) << 4 | tag.paddingSamples >> 8);
    counts[2] = static_cast<uint8_t>(tag.paddingSamples);
  }
  return frame;
}

// Junk, the tag's frame and two frames of audio.
Bytes Stream(const Fields& f, const Tag& tag, size_t junkBytes = 0) {
  Bytes bytes(junkBytes, 0);
  Append(bytes, TagFrame(f, tag));
  Fields audio = f;
  audio.bitrateIndex = 14;
  for (int i = 0; i < 2; ++i) Append(bytes, MakeFrame(audio, mp3::ParseFrameHeader(Word(audio)).frameBytes));
  return bytes;
}

mp3::StreamTag Find(const Bytes& bytes, int64_t audioBytes = 1 << 30) {
  return mp3::FindStreamTag(bytes.data(), static_cast<uint32_t>(bytes.size()), audioBytes);
}

TEST(StreamTag, XingBehindTheSideInformationOfEveryVersion) {
  const Fields cases[] = {
      {kMpeg1, 3, 9, 0, false, false, kJoint},  {kMpeg1, 3, 9, 1, false, true, kMono},
      {kMpeg2, 3, 8, 0, false, false, kStereo}, {kMpeg2, 3, 8, 2, false, true, kMono},
      {kMpeg25, 3, 8, 0, true, false, kJoint},  {kMpeg25, 3, 8, 1, false, true, kMono},
  };
  for (const Fields& f : cases) {
    const mp3::FrameHeader h = mp3::ParseFrameHeader(Word(f));
    SCOPED_TRACE(testing::Message() << std::hex << Word(f));
    Tag tag;
    tag.name = f.crc ? "Info" : "Xing";
    tag.streamBytes = 12345;
    const Bytes bytes = Stream(f, tag, 7);
    const mp3::StreamTag found = Find(bytes);
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.frameOffset, 7u);
    EXPECT_EQ(found.frameBytes, h.frameBytes);
    EXPECT_EQ(found.frames, 1000u);
    EXPECT_EQ(found.streamBytes, 12345u);
    EXPECT_EQ(found.samplesPerFrame, h.samplesPerFrame);
    EXPECT_EQ(found.rateHz, h.rateHz);
    EXPECT_EQ(found.delaySamples, 576u);
    EXPECT_EQ(found.paddingSamples, 1000u);
    EXPECT_TRUE(found.gapless);
    EXPECT_FALSE(found.vbri || found.cutOff || found.freeFormat);
    EXPECT_EQ(mp3::StreamSamples(found), uint64_t{1000} * h.samplesPerFrame - 576 - 1000);
    EXPECT_TRUE(mp3::IsStreamTagFrame(bytes.data() + 7, 64));
  }
}

TEST(StreamTag, FieldsEachOnlyWhereTheTagHoldsThem) {
  const Fields f{};
  Tag onlyFrames;
  onlyFrames.flags = 1;
  onlyFrames.lame = false;
  mp3::StreamTag found = Find(Stream(f, onlyFrames));
  ASSERT_TRUE(found.found);
  EXPECT_EQ(found.streamBytes, 0u);
  EXPECT_EQ(found.delaySamples + found.paddingSamples, 0u);
  EXPECT_TRUE(found.gapless);
  EXPECT_EQ(mp3::StreamSamples(found), 1000u * 1152 - mp3::kDecoderDelaySamples);

  // A padding shorter than the decoder's delay: the stream ends first.
  Tag shortPadding;
  shortPadding.paddingSamples = 100;
  EXPECT_EQ(mp3::StreamSamples(Find(Stream(f, shortPadding))), 1000u * 1152 - 576 - 529);

  // A trim that would leave nothing is not taken.
  Tag oneFrame;
  oneFrame.frames = 1;
  oneFrame.paddingSamples = 1152 - 576;
  found = Find(Stream(f, oneFrame));
  EXPECT_TRUE(found.found);
  EXPECT_FALSE(found.gapless);
  EXPECT_EQ(mp3::StreamSamples(found), 1152u);

  // No frame count: the tag says nothing, and the frame begins the stream.
  Tag noFrames;
  noFrames.flags = 0xe;
  EXPECT_FALSE(Find(Stream(f, noFrames)).found);
  Tag zeroFrames;
  zeroFrames.frames = 0;
  EXPECT_FALSE(Find(Stream(f, zeroFrames)).found);
}

TEST(StreamTag, SideInformationMustBeZeroAndTheFrameMustBeLayerThree) {
  const Fields f{};
  Bytes audio = Stream(f, Tag{});
  audio[20] = 1;  // inside the side information
  EXPECT_FALSE(Find(audio).found);
  EXPECT_TRUE(mp3::IsStreamTagFrame(audio.data(), 64));  // the name alone marks it

  // A Layer II frame that another follows begins the stream: a tag behind it is no one's.
  Fields layer2{kMpeg1, 2, 9, 0, false, false, kStereo};
  const uint32_t layer2Bytes = mp3::ParseFrameHeader(Word(layer2)).frameBytes;
  Bytes bytes = MakeFrame(layer2, layer2Bytes);
  Append(bytes, MakeFrame(layer2, layer2Bytes));
  Append(bytes, Stream(f, Tag{}));
  EXPECT_FALSE(Find(bytes).found);
  EXPECT_FALSE(mp3::IsStreamTagFrame(bytes.data(), 64));
}

TEST(StreamTag, CountsBeyondTheAudioMarkAFileCutShort) {
  const Fields f{};  // MPEG-1 at 44100 Hz: no frame is shorter than 104 bytes at 32 kbit/s
  Tag tag;
  tag.streamBytes = 500000;
  EXPECT_FALSE(Find(Stream(f, tag), 500000).cutOff);
  EXPECT_TRUE(Find(Stream(f, tag), 499999).cutOff);
  tag.streamBytes = 0;
  tag.flags = 1;
  EXPECT_FALSE(Find(Stream(f, tag), 104000).cutOff);
  EXPECT_TRUE(Find(Stream(f, tag), 103999).cutOff);
}

TEST(StreamTag, VbriAtItsFixedPlace) {
  const Fields f{kMpeg1, 3, 9, 0, false, false, kMono};
  Bytes frame = MakeFrame(f, 417);
  std::memcpy(frame.data() + 36, "VBRI", 4);
  Put32(frame.data() + 36 + 10, 98765);
  Put32(frame.data() + 36 + 14, 321);
  const mp3::StreamTag found = Find(frame);
  ASSERT_TRUE(found.found);
  EXPECT_TRUE(found.vbri);
  EXPECT_FALSE(found.gapless);
  EXPECT_EQ(found.streamBytes, 98765u);
  EXPECT_EQ(found.frames, 321u);
  EXPECT_EQ(mp3::StreamSamples(found), 321u * 1152);
  EXPECT_TRUE(mp3::IsStreamTagFrame(frame.data(), 40));
  EXPECT_FALSE(mp3::IsStreamTagFrame(frame.data(), 39));
}

TEST(StreamTag, FreeFormatTagFrameTakesTheDistanceToTheNextHeader) {
  const Fields f{kMpeg1, 3, 0, 0, false, false, kJoint};
  Bytes bytes = TagFrame(f, Tag{}, 700);
  Append(bytes, MakeFrame(f, 700, 0x55));
  Append(bytes, MakeFrame(f, 700, 0x55));
  mp3::StreamTag found = Find(bytes);
  ASSERT_TRUE(found.found);
  EXPECT_TRUE(found.freeFormat);
  EXPECT_EQ(found.frameBytes, 700u);
  // Frames of 699 bytes at the least.
  EXPECT_FALSE(Find(bytes, 1000 * 699).cutOff);
  EXPECT_TRUE(Find(bytes, 1000 * 699 - 1).cutOff);
}

}  // namespace
