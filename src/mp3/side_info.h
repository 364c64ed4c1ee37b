// Layer III side information: how long it is, where a frame's main data begins behind
// it, and main_data_begin, its first field, which says how far before the frame's header
// that main data begins (in the bit reservoir its predecessors left).
#pragma once
#include <cstddef>
#include <cstdint>

#include "mp3/frame_header.h"

namespace mp3 {

// Side-information bytes: MPEG-1 has two granules (17 bytes mono, 32 stereo), MPEG-2
// and 2.5 one (9 mono, 17 stereo).
constexpr uint32_t SideInfoBytes(bool mpeg1, bool mono) {
  return mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
}

constexpr uint32_t SideInfoBytes(const FrameHeader& header) {
  return SideInfoBytes(header.mpeg1(), header.mono());
}

// Bytes from a Layer III frame's first byte to its main data: header, CRC when the frame
// is protected, side information.
constexpr uint32_t MainDataOffset(const FrameHeader& header) {
  return kHeaderBytes + (header.crc ? kCrcBytes : 0) + SideInfoBytes(header);
}

// The main_data_begin of the Layer III frame at frame (bytes of it at hand): 9 bits at
// MPEG-1, 8 at MPEG-2 and 2.5, the first of the side information. -1 when the bytes hold
// no Layer III header with its CRC and side information.
int32_t MainDataBegin(const uint8_t* frame, size_t bytes);

// The largest main_data_begin each can express: how far back a frame may reach.
constexpr int32_t kMaxMainDataBeginMpeg1 = 511;
constexpr int32_t kMaxMainDataBeginMpeg2 = 255;

static_assert(MainDataOffset(ParseFrameHeader(0xfffb9064u)) == 36, "MPEG-1 stereo");
static_assert(MainDataOffset(ParseFrameHeader(0xfffa90c4u)) == 4 + 2 + 17, "MPEG-1 mono, CRC");
static_assert(MainDataOffset(ParseFrameHeader(0xffe300c0u)) == 13, "MPEG 2.5 mono");

}  // namespace mp3
