// The walk over joined frames: lengths from each header (bitrate, padding and CRC
// changing from frame to frame), free format, and where it stops.
#include <gtest/gtest.h>

#include <vector>

#include "frame_builder.h"
#include "mp3/frame_walk.h"

namespace {

using namespace mp3_test;

// Runs the walk to its end and keeps a copy of each frame. Next's false result ends the loop, and
// walk.offset() is read only after that, so *end is the place where the walk stopped.
std::vector<mp3::Frame> Walk(const Bytes& bytes, size_t offset, size_t* end = nullptr) {
  mp3::FrameWalk walk(bytes.data(), bytes.size(), offset);
  std::vector<mp3::Frame> frames;
  mp3::Frame frame;
  while (walk.Next(&frame)) frames.push_back(frame);
  if (end != nullptr) *end = walk.offset();
  return frames;
}

std::vector<uint32_t> Lengths(const std::vector<mp3::Frame>& frames) {
  std::vector<uint32_t> lengths;
  for (const mp3::Frame& f : frames) lengths.push_back(f.bytes);
  return lengths;
}

// A stream whose frames change bitrate, padding and CRC, behind three bytes of junk.
Bytes JoinedFrames() {
  // The walk does not search for a header: a start at offset 0 finds no frames, so the tests that
  // follow the stream start at 3.
  Bytes bytes = {0x00, 0xff, 0xfb};
  // Bitrate index 9 is 128 kbit/s, and 144 * 128000 / 44100 rounds down to 417 bytes. The padded
  // frame after it has one byte more, 418.
  Append(bytes, MakeFrame(Fields{kMpeg1, 3, 9, 0, false, false, kJoint}, 417));
  Append(bytes, MakeFrame(Fields{kMpeg1, 3, 9, 0, true, true, kJoint}, 418));
  // 144 * 320000 / 44100 gives 1044 bytes. The last frame, at 32 kbit/s, has 104 bytes and one of
  // padding.
  Append(bytes, MakeFrame(Fields{kMpeg1, 3, 14, 0, false, false, kStereo}, 1044));
  Append(bytes, MakeFrame(Fields{kMpeg1, 3, 1, 0, true, false, kJoint}, 105));
  return bytes;
}

TEST(FrameWalk, FollowsEachHeadersLength) {
  Bytes bytes = JoinedFrames();
  size_t end = 0;
  std::vector<mp3::Frame> frames = Walk(bytes, 3, &end);
  EXPECT_EQ(Lengths(frames), (std::vector<uint32_t>{417, 418, 1044, 105}));
  ASSERT_EQ(frames.size(), 4u);
  // Offsets count from the start of the buffer, junk included: 3 + 417 = 420.
  EXPECT_EQ(frames[1].offset, 3u + 417);
  EXPECT_TRUE(frames[1].header.crc && frames[1].header.padding);
  EXPECT_EQ(frames[2].header.bitrateBps, 320000u);
  EXPECT_EQ(end, bytes.size());
  // Not at a header: no frames.
  EXPECT_TRUE(Walk(bytes, 0).empty());
  // Offset 4 is the second byte of the first header.
  EXPECT_TRUE(Walk(bytes, 4).empty());
}

TEST(FrameWalk, StopsWhereTheStreamEnds) {
  struct Case {
    const char* what;
    Bytes tail;
    size_t frames;
  };
  // The first five tails must be refused: no header, a change to mono, a change to 48000 Hz (144 *
  // 128000 / 48000 = 384 bytes), 416 bytes of a 417-byte frame, and three bytes of a four-byte
  // header. Only the whole matching frame makes the count 5.
  const Case cases[] = {
      {"junk", Bytes(200, 0x55), 4},
      {"a mono frame", MakeFrame(Fields{kMpeg1, 3, 9, 0, false, false, kMono}, 417), 4},
      {"another rate", MakeFrame(Fields{kMpeg1, 3, 9, 1, false, false, kJoint}, 384), 4},
      {"a frame cut short", MakeFrame(Fields{}, 416), 4},
      {"a header cut short", Bytes{0xff, 0xfb, 0x90}, 4},
      {"a frame of the stream", MakeFrame(Fields{}, 417), 5},
  };
  for (const Case& c : cases) {
    Bytes bytes = JoinedFrames();
    const size_t streamEnd = bytes.size();
    Append(bytes, c.tail);
    size_t end = 0;
    EXPECT_EQ(Walk(bytes, 3, &end).size(), c.frames) << c.what;
    // In the five-frame case the walk rightly passes streamEnd, so the stop is checked only for
    // refused tails.
    if (c.frames == 4) {
      EXPECT_EQ(end, streamEnd) << c.what;
    }
  }
}

TEST(FrameWalk, FreeFormatLengthFromTheFirstDistanceOrGiven) {
  Bytes bytes;
  for (bool pad : {false, true, true, false}) {
    // Bitrate index 0 means the header gives no length. The first two headers stand 300 bytes
    // apart, and each later length is that distance plus the frame's own padding byte: 300, 301,
    // 301, 300.
    Append(bytes, MakeFrame(Fields{kMpeg2, 3, 0, 1, pad, false, kMono}, 300 + (pad ? 1 : 0), 0x55));
  }
  EXPECT_EQ(Lengths(Walk(bytes, 0)), (std::vector<uint32_t>{300, 301, 301, 300}));
  // With the length given, the walk needs no second frame to learn it.
  Bytes one(bytes.begin(), bytes.begin() + 300);
  // A lone frame has no next header to measure the distance to.
  EXPECT_TRUE(Walk(one, 0).empty());
  mp3::FrameWalk given(one.data(), one.size(), 0, 300);
  mp3::Frame frame;
  ASSERT_TRUE(given.Next(&frame));
  EXPECT_EQ(frame.bytes, 300u);
  EXPECT_TRUE(frame.header.freeFormat);
}

}  // namespace
