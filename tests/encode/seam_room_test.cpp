// The room at a seam, found in hand-built Layer III frames of every version, mono and
// stereo, with and without CRC: the runs must cover exactly the last main-data bytes,
// worked out here from each format's frame length and main-data offset, so that a slip
// in a header field, the CRC or the side information moves them and fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "encode/seam_room.h"
#include "support/frame_builder.h"

namespace {

using namespace mp3_test;

struct Format {
  const char* name;
  Fields fields;
  uint32_t frameBytes;      // unpadded
  uint32_t mainDataOffset;  // header, CRC, side information
};

const Format kFormats[] = {
    {"MPEG-1 stereo, 128 kbit/s, 44.1 kHz", {kMpeg1, 3, 9, 0, false, false, kJoint}, 417, 36},
    {"MPEG-1 mono, CRC, 32 kbit/s, 48 kHz", {kMpeg1, 3, 1, 1, false, true, kMono}, 96, 23},
    {"MPEG-1 stereo, CRC, 40 kbit/s, 32 kHz", {kMpeg1, 3, 2, 2, false, true, kStereo}, 180, 38},
    {"MPEG-2 stereo, CRC, 8 kbit/s, 24 kHz", {kMpeg2, 3, 1, 1, false, true, kJoint}, 24, 23},
    {"MPEG-2 mono, 8 kbit/s, 22.05 kHz", {kMpeg2, 3, 1, 0, false, false, kMono}, 26, 13},
    {"MPEG-2 stereo, 64 kbit/s, 16 kHz", {kMpeg2, 3, 8, 2, false, false, kStereo}, 288, 21},
    {"MPEG-2.5 stereo, CRC, 8 kbit/s, 12 kHz", {kMpeg25, 3, 1, 1, false, true, kStereo}, 48, 23},
    {"MPEG-2.5 mono, CRC, 16 kbit/s, 8 kHz", {kMpeg25, 3, 2, 2, false, true, kMono}, 144, 15},
    {"MPEG-2.5 mono, 24 kbit/s, 11.025 kHz", {kMpeg25, 3, 3, 0, false, false, kMono}, 156, 13},
};

// Frames of the format behind junkBytes of junk, every third one padded; the main-data
// positions of each, in stream order, and where the frames end.
struct FrameRun {
  Bytes stream;
  std::vector<std::vector<int64_t>> mainData;
  int64_t begin;
  int64_t end;
};

FrameRun MakeRun(const Format& format, int frames, int64_t junkBytes = 5) {
  FrameRun run{Bytes(static_cast<size_t>(junkBytes), 0xff), {}, junkBytes, 0};
  for (int i = 0; i < frames; ++i) {
    Fields f = format.fields;
    f.padding = i % 3 == 2;
    const uint32_t length = format.frameBytes + (f.padding ? 1 : 0);
    const auto start = static_cast<int64_t>(run.stream.size());
    Bytes frame = MakeFrame(f, length, static_cast<uint8_t>(i));
    // Side information as an encoder writes it: main_data_begin 0, the rest anything.
    for (uint32_t at = 4; at < format.mainDataOffset; ++at) frame[at] = at < 8 ? 0 : 0xa5;
    Append(run.stream, frame);
    std::vector<int64_t> positions;
    for (int64_t at = start + format.mainDataOffset; at < start + length; ++at) positions.push_back(at);
    run.mainData.push_back(positions);
  }
  run.end = static_cast<int64_t>(run.stream.size());
  return run;
}

// The last roomBytes main-data positions, latest first, and the earliest frame they touch.
std::vector<int64_t> ExpectedRoom(const FrameRun& run, int32_t roomBytes, size_t* firstFrame) {
  std::vector<int64_t> room;
  for (size_t k = run.mainData.size(); k-- > 0 && static_cast<int32_t>(room.size()) < roomBytes;) {
    const std::vector<int64_t>& frame = run.mainData[k];
    for (size_t i = frame.size(); i-- > 0 && static_cast<int32_t>(room.size()) < roomBytes;) room.push_back(frame[i]);
    *firstFrame = k;
  }
  return room;
}

std::vector<int64_t> Positions(const encode::SeamRoom& room, int64_t end) {
  std::vector<int64_t> positions;
  for (int r = 0; r < room.runs; ++r) {
    const int64_t first = end - room.run[r].backBytes;
    for (int64_t at = first + room.run[r].bytes; at-- > first;) positions.push_back(at);
  }
  return positions;
}

int64_t FrameStart(const FrameRun& run, size_t frame, uint32_t mainDataOffset) {
  return run.mainData[frame].front() - mainDataOffset;
}

TEST(SeamRoom, RunsCoverTheLastMainDataBytesInEveryFormat) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const FrameRun run = MakeRun(format, 30);
    const int32_t perFrame = static_cast<int32_t>(format.frameBytes - format.mainDataOffset);
    // Within the last frame, up to its first main-data byte, across frames.
    for (int32_t roomBytes : {1, perFrame, perFrame + 1, 5 * perFrame / 2 + 3}) {
      encode::SeamRoom room;
      ASSERT_TRUE(encode::FindSeamRoom(run.stream.data(), run.begin, run.end, roomBytes, &room)) << roomBytes;
      size_t firstFrame = 0;
      const std::vector<int64_t> expected = ExpectedRoom(run, roomBytes, &firstFrame);
      EXPECT_EQ(Positions(room, run.end), expected) << roomBytes;
      EXPECT_EQ(room.tailBytes, run.end - FrameStart(run, firstFrame, format.mainDataOffset)) << roomBytes;
    }
    // Each frame's length and main-data offset, as the save asks for them.
    const uint8_t* second = run.stream.data() + FrameStart(run, 1, format.mainDataOffset);
    const uint8_t* padded = run.stream.data() + FrameStart(run, 2, format.mainDataOffset);
    EXPECT_EQ(encode::Layer3FrameBytes(second, run.end), static_cast<int32_t>(format.frameBytes));
    EXPECT_EQ(encode::Layer3FrameBytes(padded, run.end), static_cast<int32_t>(format.frameBytes + 1));
    EXPECT_EQ(encode::Layer3MainDataOffset(second, run.end), static_cast<int32_t>(format.mainDataOffset));
    EXPECT_EQ(encode::Layer3MainDataBegin(second, format.mainDataOffset), 0);
    EXPECT_EQ(encode::Layer3MainDataBegin(second, format.mainDataOffset - 1), -1);
    // The farthest reach: main_data_begin all ones (9 bits at MPEG-1, 8 after), the bit
    // behind it clear.
    Bytes farthest(second, second + format.frameBytes);
    const bool mpeg1 = format.fields.version == kMpeg1;
    const size_t sideInfo = format.fields.crc ? 6 : 4;
    farthest[sideInfo] = 0xff;
    farthest[sideInfo + 1] = mpeg1 ? 0x80 : 0x00;
    EXPECT_EQ(encode::Layer3MainDataBegin(farthest.data(), format.frameBytes), mpeg1 ? 511 : 255);
  }
}

TEST(SeamRoom, NoRoomWhereTheFramesDoNotFillTheRange) {
  const Format& format = kFormats[0];
  const FrameRun run = MakeRun(format, 10);
  encode::SeamRoom room;
  EXPECT_TRUE(encode::FindSeamRoom(run.stream.data(), run.begin, run.end, 0, &room));
  EXPECT_EQ(room.runs, 0);
  // More than all the main data.
  const int32_t all = static_cast<int32_t>(10 * (format.frameBytes - format.mainDataOffset) + 3);
  EXPECT_TRUE(encode::FindSeamRoom(run.stream.data(), run.begin, run.end, all, &room));
  EXPECT_FALSE(encode::FindSeamRoom(run.stream.data(), run.begin, run.end, all + 1, &room));
  // The range starts in junk, or ends inside a frame.
  EXPECT_FALSE(encode::FindSeamRoom(run.stream.data(), run.begin - 1, run.end, 10, &room));
  EXPECT_FALSE(encode::FindSeamRoom(run.stream.data(), run.begin, run.end - 1, 10, &room));
  // A Layer II frame among them.
  FrameRun mixed = MakeRun(format, 10);
  mixed.stream[static_cast<size_t>(FrameStart(mixed, 4, format.mainDataOffset)) + 1] = 0xfd;
  EXPECT_FALSE(encode::FindSeamRoom(mixed.stream.data(), mixed.begin, mixed.end, 10, &room));
}

TEST(SeamRoom, OneByteFramesFillARoomOfHundredsOfFrames) {
  // 8 kbit/s stereo MPEG-2 at 24 kHz with CRC: 24 bytes, 23 of them header, CRC and side
  // information, so a byte of main data a frame.
  const Format& format = kFormats[3];
  FrameRun run{Bytes(5, 0xff), {}, 5, 0};
  for (int i = 0; i < 400; ++i) {
    Append(run.stream, MakeFrame(format.fields, 24, 0));
    const int64_t mainData = static_cast<int64_t>(run.stream.size()) - 1;
    run.mainData.push_back({mainData});
  }
  run.end = static_cast<int64_t>(run.stream.size());
  for (int32_t roomBytes : {255, encode::kMaxRoomFrames}) {
    encode::SeamRoom room;
    ASSERT_TRUE(encode::FindSeamRoom(run.stream.data(), run.begin, run.end, roomBytes, &room));
    EXPECT_EQ(room.runs, roomBytes);
    EXPECT_EQ(room.tailBytes, int64_t{24} * roomBytes);
    size_t firstFrame = 0;
    EXPECT_EQ(Positions(room, run.end), ExpectedRoom(run, roomBytes, &firstFrame));
  }
  encode::SeamRoom room;
  EXPECT_FALSE(encode::FindSeamRoom(run.stream.data(), run.begin, run.end, encode::kMaxRoomFrames + 1, &room));
}

TEST(SeamRoom, SameRoomComparesPlacesNotBytes) {
  const Format& format = kFormats[1];
  const int32_t roomBytes = 200;
  FrameRun a = MakeRun(format, 12);
  FrameRun b = MakeRun(format, 12);
  std::fill(b.stream.end() - 30, b.stream.end(), uint8_t{0x99});  // main data differs
  encode::SeamRoom roomA, roomB;
  ASSERT_TRUE(encode::FindSeamRoom(a.stream.data(), a.begin, a.end, roomBytes, &roomA));
  ASSERT_TRUE(encode::FindSeamRoom(b.stream.data(), b.begin, b.end, roomBytes, &roomB));
  EXPECT_TRUE(encode::SameRoom(roomA, roomB));

  // The last frame without its padding byte moves the room.
  FrameRun c = MakeRun(format, 12);
  const size_t last = static_cast<size_t>(FrameStart(c, 11, format.mainDataOffset));
  ASSERT_TRUE(c.stream[last + 2] & 0x02);
  c.stream[last + 2] &= 0xfd;
  c.stream.pop_back();
  c.end -= 1;
  encode::SeamRoom roomC;
  ASSERT_TRUE(encode::FindSeamRoom(c.stream.data(), c.begin, c.end, roomBytes, &roomC));
  EXPECT_FALSE(encode::SameRoom(roomA, roomC));
  // A smaller room differs too.
  ASSERT_TRUE(encode::FindSeamRoom(a.stream.data(), a.begin, a.end, roomBytes - 1, &roomC));
  EXPECT_FALSE(encode::SameRoom(roomA, roomC));
}

}  // namespace
