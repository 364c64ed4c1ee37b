// The walk that finds the frames a segment keeps among those its encoder made: priming
// dropped, the segment's own kept, the tail's cut, and runs that are not whole refused.
#include "encode/kept_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no CRC: 417 bytes, 418 with the padding bit.
constexpr int64_t kPlain = 417;
constexpr int64_t kPadded = 418;

// `count` frames, every third one padded, so that lengths differ and offsets tell frames
// apart.
std::vector<uint8_t> Frames(int count) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    const bool padded = i % 3 == 2;
    const uint8_t header[4] = {0xFF, 0xFB, static_cast<uint8_t>(padded ? 0x92 : 0x90), 0x00};
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(padded ? kPadded : kPlain), 0);
    std::copy(header, header + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return bytes;
}

int64_t Offset(int frames) {
  int64_t at = 0;
  for (int i = 0; i < frames; ++i) at += i % 3 == 2 ? kPadded : kPlain;
  return at;
}

struct Case {
  const char* name;
  int made;           // frames the encoder made
  int64_t cutBytes;   // bytes missing from the end
  int64_t dropped;
  int64_t kept;
  bool last;
  bool whole;
  int beginFrame;     // when whole
  int endFrame;
};

TEST(KeptFrames, FindsTheSegmentsOwnFramesOrRefusesARunThatIsNotWhole) {
  const Case cases[] = {
      {"first segment drops nothing, cuts the tail", 7, 0, 0, 5, false, true, 0, 5},
      {"priming dropped, tail cut", 9, 0, 2, 5, false, true, 2, 7},
      {"exactly the kept frames", 7, 0, 2, 5, false, true, 2, 7},
      {"a kept frame missing", 6, 0, 2, 5, false, false, 0, 0},
      {"a kept frame cut short", 7, 100, 2, 5, false, false, 0, 0},
      {"the last segment keeps all it made", 9, 0, 2, 5, true, true, 2, 9},
      {"the last segment may end early", 4, 0, 2, 5, true, true, 2, 4},
      {"the last segment ends inside its priming", 1, 0, 2, 5, true, false, 0, 0},
      {"the last segment's last frame cut short", 6, 1, 2, 5, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = Frames(c.made);
    bytes.resize(bytes.size() - static_cast<size_t>(c.cutBytes));
    const encode::KeptFrames found = encode::FindKeptFrames(
        bytes.data(), static_cast<int64_t>(bytes.size()), c.dropped, c.kept, c.last);
    ASSERT_EQ(found.whole, c.whole);
    if (!c.whole) continue;
    EXPECT_EQ(found.begin, Offset(c.beginFrame));
    EXPECT_EQ(found.end, Offset(c.endFrame));
  }
}

TEST(KeptFrames, BytesThatAreNoFrameHeaderStopTheWalk) {
  std::vector<uint8_t> bytes = Frames(7);
  bytes[static_cast<size_t>(Offset(3))] = 0x00;  // the fourth frame's sync
  EXPECT_FALSE(encode::FindKeptFrames(bytes.data(), static_cast<int64_t>(bytes.size()), 2, 5, false).whole);
  EXPECT_FALSE(encode::FindKeptFrames(bytes.data(), static_cast<int64_t>(bytes.size()), 2, 5, true).whole);
}

}  // namespace
