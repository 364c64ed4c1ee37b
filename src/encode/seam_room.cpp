// Finding the room at a seam: Layer III header, CRC and side-information lengths, and the
// walk over a run of frames that locates their last main-data bytes.
#include "encode/seam_room.h"

#include <algorithm>

#include "decode/mpeg_header.h"

namespace encode {

namespace {

constexpr int32_t kHeaderBytes = 4;
constexpr int32_t kCrcBytes = 2;
// Side information: MPEG-1 has two granules (17 bytes mono, 32 stereo), MPEG-2 and 2.5
// one (9 mono, 17 stereo).
constexpr int32_t SideInfoBytes(bool mpeg1, bool mono) {
  return mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
}

uint32_t HeaderWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

struct Layer3Frame {
  int32_t frameBytes;       // 0: no Layer III frame header
  int32_t mainDataOffset;   // header, CRC and side information
};

Layer3Frame ParseLayer3(const uint8_t* frame, int64_t available) {
  if (available < kHeaderBytes) return {0, 0};
  const uint32_t word = HeaderWord(frame);
  const decode::MpegHeader header = decode::ParseMpegHeader(word);
  if (!header.valid || header.layer != 3) return {0, 0};
  const bool crc = ((word >> 16) & 1) == 0;
  const bool mono = ((word >> 6) & 3) == 3;
  const int32_t offset = kHeaderBytes + (crc ? kCrcBytes : 0) + SideInfoBytes(header.version == 3, mono);
  if (offset > static_cast<int32_t>(header.frameBytes)) return {0, 0};
  return {static_cast<int32_t>(header.frameBytes), offset};
}

}  // namespace

int32_t Layer3FrameBytes(const uint8_t* frame, int64_t available) {
  return ParseLayer3(frame, available).frameBytes;
}

int32_t Layer3MainDataOffset(const uint8_t* frame, int64_t available) {
  return ParseLayer3(frame, available).mainDataOffset;
}

int32_t Layer3MainDataBegin(const uint8_t* frame, int64_t available) {
  const Layer3Frame parsed = ParseLayer3(frame, available);
  if (parsed.frameBytes == 0 || available < parsed.mainDataOffset) return -1;
  const bool mpeg1 = ((frame[1] >> 3) & 3) == 3;
  const uint8_t* side = frame + parsed.mainDataOffset - SideInfoBytes(mpeg1, ((frame[3] >> 6) & 3) == 3);
  // 9 bits in MPEG-1, 8 in MPEG-2 and 2.5: the first bits of the side information.
  return mpeg1 ? (side[0] << 1 | side[1] >> 7) : side[0];
}

bool FindSeamRoom(const uint8_t* stream, int64_t begin, int64_t end, int32_t roomBytes,
                  SeamRoom* room) {
  *room = SeamRoom{};
  // The starts of the latest frames, in a ring.
  int64_t starts[kMaxRoomFrames] = {};
  int64_t frames = 0;
  for (int64_t at = begin; at < end;) {
    const Layer3Frame parsed = ParseLayer3(stream + at, end - at);
    if (parsed.frameBytes == 0 || parsed.frameBytes > end - at) return false;
    starts[frames % kMaxRoomFrames] = at;
    ++frames;
    at += parsed.frameBytes;
  }
  int32_t left = roomBytes;
  int64_t frameEnd = end;
  for (int64_t k = frames - 1; left > 0; --k) {
    if (k < 0 || frames - k > kMaxRoomFrames) return false;
    const int64_t start = starts[k % kMaxRoomFrames];
    const int64_t mainData = frameEnd - start - Layer3MainDataOffset(stream + start, end - start);
    const auto take = static_cast<int32_t>(std::min<int64_t>(left, mainData));
    if (take > 0) room->run[room->runs++] = RoomRun{end - (frameEnd - take), take};
    left -= take;
    room->tailBytes = end - start;
    frameEnd = start;
  }
  return true;
}

bool SameRoom(const SeamRoom& a, const SeamRoom& b) {
  if (a.runs != b.runs || a.tailBytes != b.tailBytes) return false;
  for (int i = 0; i < a.runs; ++i) {
    if (a.run[i].backBytes != b.run[i].backBytes || a.run[i].bytes != b.run[i].bytes) return false;
  }
  return true;
}

}  // namespace encode
