// Forwards the frame header's old names to the bitstream room (mp3/frame_header.h) while
// callers outside the open path still use them; the open path itself uses the room.
#pragma once
#include <cstdint>

#include "mp3/frame_header.h"

namespace decode {

struct MpegHeader {
  bool valid;         // sync, a layer, a rate and a bitrate (not free format) present
  uint32_t version;   // the header's two version bits: 0 MPEG 2.5, 2 MPEG-2, 3 MPEG-1
  uint32_t layer;     // 1, 2 or 3
  uint32_t rateHz;
  uint32_t frameBytes;
};

using mp3::kBitrateKbps;
using mp3::kRateHz;

constexpr MpegHeader ToMpegHeader(const mp3::FrameHeader& header) {
  if (header.frameBytes == 0) return MpegHeader{false, 0, 0, 0, 0};
  return MpegHeader{true, static_cast<uint32_t>(header.version), header.layer, header.rateHz,
                    header.frameBytes};
}

// A header with a bitrate; free format has no length here.
constexpr MpegHeader ParseMpegHeader(uint32_t header) {
  return ToMpegHeader(mp3::ParseFrameHeader(header));
}

constexpr bool IsFreeFormatHeader(uint32_t header) {
  mp3::FrameHeader parsed = mp3::ParseFrameHeader(header);
  return parsed.valid && parsed.freeFormat;
}

// A free-format header with its stream's frame length without padding; not valid for
// any other header.
constexpr MpegHeader ParseFreeFormatHeader(uint32_t header, uint32_t baseFrameBytes) {
  if (!IsFreeFormatHeader(header) || baseFrameBytes == 0) return MpegHeader{false, 0, 0, 0, 0};
  return ToMpegHeader(mp3::ParseFrameHeader(header, baseFrameBytes));
}

// Whether two header words belong to one stream: sync, version, layer, bitrate index 0
// or not, sample rate and mono or not the same (the CRC bit may differ from frame to
// frame). Neither word needs to be a whole header.
constexpr bool SameStreamHeaders(uint32_t a, uint32_t b) {
  constexpr uint32_t kFixedBits = 0xfffe0c00u;
  bool aFree = ((a >> 12) & 15) == 0;
  bool bFree = ((b >> 12) & 15) == 0;
  bool aMono = ((a >> 6) & 3) == 3;
  bool bMono = ((b >> 6) & 3) == 3;
  return (a & kFixedBits) == (b & kFixedBits) && aFree == bFree && aMono == bMono;
}

}  // namespace decode
