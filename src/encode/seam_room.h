// The room the frames before a seam leave for the frames after it. Layer III frames carry
// their main data in one running stream of bytes behind the headers and side information,
// and a frame may begin its main data up to main_data_begin bytes before its own header:
// in the room its predecessors left. Where two encoders' frames meet, the frames before
// the seam (from the first encoder) end with an agreed number of bytes of room, and the
// joined stream takes exactly those bytes from the second encoder, which wrote its first
// main data there. These functions find those bytes by walking the frames' headers.
#pragma once
#include <cstdint>

namespace encode {

// The bytes of the Layer III frame whose header begins at `frame`, or 0 when these are
// not the first bytes of a Layer III frame header and its side information.
int32_t Layer3FrameBytes(const uint8_t* frame, int64_t available);

// Bytes from a Layer III frame's first byte to its main data (header, CRC and side
// information), or 0 when these are not the first bytes of a Layer III frame header.
int32_t Layer3MainDataOffset(const uint8_t* frame, int64_t available);

// The frame's main_data_begin: how many bytes before its header its main data begins;
// -1 when this is no whole Layer III header and side information.
int32_t Layer3MainDataBegin(const uint8_t* frame, int64_t available);

// Frames the room may span. The level is what the encoder after the seam saved up over
// its priming: its reservoir starts empty at its first frame and grows by at most one
// frame's main data a frame, so the room lies within its priming frames (294 at MPEG-2
// and 2.5, rounded up to whole runs of at most 49 where the source is resampled: at most
// 342, segment_plan.h) and the frame before them. At 8 kbit/s stereo MPEG-2 with CRC a
// frame carries a single byte of main data, so the room can fill 255 of them: 350 leave
// room.
constexpr int kMaxRoomFrames = 350;

// One stretch of the room inside one frame: it begins backBytes before the end of the
// frames and runs for bytes.
struct RoomRun {
  int64_t backBytes;
  int32_t bytes;
};

// The last roomBytes bytes of main data of a run of frames, latest first.
struct SeamRoom {
  int runs = 0;
  RoomRun run[kMaxRoomFrames] = {};
  int64_t tailBytes = 0;  // from the first byte of the earliest frame the room touches to the end
};

// Finds the room in the whole Layer III frames that fill [begin, end) of stream. false
// when they are no such frames or hold fewer than roomBytes bytes of main data within
// kMaxRoomFrames frames.
bool FindSeamRoom(const uint8_t* stream, int64_t begin, int64_t end, int32_t roomBytes,
                  SeamRoom* room);

// Whether two rooms lie at the same places (the two encoders' frames before the seam
// have the same sizes and layout).
bool SameRoom(const SeamRoom& a, const SeamRoom& b);

}  // namespace encode
