// Finding the room at a seam: the walk over a run of Layer III frames that locates their
// last main-data bytes. Headers, lengths and side information come from src/mp3/.
#include "encode/seam_room.h"

#include <algorithm>

#include "mp3/frame_header.h"
#include "mp3/side_info.h"

namespace encode {

namespace {

struct Layer3Frame {
  int32_t frameBytes;       // 0: no Layer III frame header
  int32_t mainDataOffset;   // header, CRC and side information
};

// A free-format header carries no length of its own (the save never asks LAME for free
// format), so it ends the run like any bytes that are no frame.
Layer3Frame ParseLayer3(const uint8_t* frame, int64_t available) {
  if (available < mp3::kHeaderBytes) return {0, 0};
  const mp3::FrameHeader header = mp3::ParseFrameHeader(frame);
  if (header.frameBytes == 0 || header.layer != 3) return {0, 0};
  const uint32_t offset = mp3::MainDataOffset(header);
  if (offset > header.frameBytes) return {0, 0};
  return {static_cast<int32_t>(header.frameBytes), static_cast<int32_t>(offset)};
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
  return mp3::MainDataBegin(frame, static_cast<size_t>(available));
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
