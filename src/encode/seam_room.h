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

// Frames the room may span. The room is the reservoir that the encoder after the seam
// saved up over its priming, which main_data_begin must reach back over: at most 255
// bytes at MPEG-2 and 2.5 (511 at MPEG-1, whose frames carry far more main data). A frame
// carries at least one byte of main data (exactly one at 8 kbit/s stereo MPEG-2, 24 kHz,
// with CRC: 24 bytes less 23 of header, CRC and side information), so the room touches
// at most 255 frames. It also lies within that encoder's priming frames and the frame
// before them, 343 at most (segment_plan.h); 350 bound both.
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
