// The four-byte MPEG audio frame header: whether it is one, and how long its frame is.
// The probe uses it to check that frames follow one another where each header says. A
// free-format header (bitrate index 0) gives no length: the stream's frames are all as
// long as the distance between two of its headers, but for the padding byte.
#pragma once
#include <cstdint>

namespace decode {

struct MpegHeader {
  bool valid;         // sync, a layer, a rate and a bitrate (not free format) present
  uint32_t version;   // the header's two version bits: 0 MPEG 2.5, 2 MPEG-2, 3 MPEG-1
  uint32_t layer;     // 1, 2 or 3
  uint32_t rateHz;
  uint32_t frameBytes;
};

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][bitrate index]; index 0 is free format.
constexpr uint16_t kBitrateKbps[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

// Hz by [version bits][rate index]; version bits 1 are reserved.
constexpr uint32_t kRateHz[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// header: the four bytes, first byte most significant.
constexpr MpegHeader ParseMpegHeader(uint32_t header) {
  MpegHeader parsed{false, 0, 0, 0, 0};
  uint32_t version = (header >> 19) & 3;
  uint32_t layerBits = (header >> 17) & 3;
  uint32_t bitrateIndex = (header >> 12) & 15;
  uint32_t rateIndex = (header >> 10) & 3;
  uint32_t padding = (header >> 9) & 1;
  if ((header & 0xffe00000u) != 0xffe00000u || version == 1 || layerBits == 0 ||
      bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
    return parsed;
  }
  parsed.version = version;
  parsed.layer = 4 - layerBits;
  parsed.rateHz = kRateHz[version][rateIndex];
  bool mpeg1 = version == 3;
  uint32_t bitrateBps = kBitrateKbps[mpeg1 ? 0 : 1][parsed.layer - 1][bitrateIndex] * 1000u;
  // Bytes per frame: Layer I counts 4-byte slots of 384 / 32 = 12 per bit/s-second;
  // Layer II and MPEG-1 Layer III 1152 samples / 8 bits = 144; MPEG-2 and 2.5
  // Layer III have 576 samples, so 72.
  if (parsed.layer == 1) {
    parsed.frameBytes = (12 * bitrateBps / parsed.rateHz + padding) * 4;
  } else {
    uint32_t factor = (parsed.layer == 3 && !mpeg1) ? 72 : 144;
    parsed.frameBytes = factor * bitrateBps / parsed.rateHz + padding;
  }
  parsed.valid = true;
  return parsed;
}

// Whether the header is a free-format one: all of a header but the bitrate.
constexpr bool IsFreeFormatHeader(uint32_t header) {
  constexpr uint32_t kLowestBitrateIndex = 0x00001000u;
  return ((header >> 12) & 15) == 0 && ParseMpegHeader(header | kLowestBitrateIndex).valid;
}

// A free-format header with its stream's frame length without padding (baseFrameBytes,
// learned from the distance between two headers); not valid for any other header.
constexpr MpegHeader ParseFreeFormatHeader(uint32_t header, uint32_t baseFrameBytes) {
  if (!IsFreeFormatHeader(header) || baseFrameBytes == 0) return MpegHeader{false, 0, 0, 0, 0};
  MpegHeader parsed = ParseMpegHeader(header | 0x00001000u);
  uint32_t padding = (header >> 9) & 1;
  parsed.frameBytes = baseFrameBytes + padding * (parsed.layer == 1 ? 4 : 1);
  return parsed;
}

// Whether two headers belong to one stream: sync, version, layer, bitrate index 0 or
// not, sample rate and mono or not the same (the CRC bit may differ from frame to frame).
constexpr bool SameStreamHeaders(uint32_t a, uint32_t b) {
  constexpr uint32_t kFixedBits = 0xfffe0c00u;
  bool aFree = ((a >> 12) & 15) == 0;
  bool bFree = ((b >> 12) & 15) == 0;
  bool aMono = ((a >> 6) & 3) == 3;
  bool bMono = ((b >> 6) & 3) == 3;
  return (a & kFixedBits) == (b & kFixedBits) && aFree == bFree && aMono == bMono;
}

static_assert(ParseMpegHeader(0xfffb9064u).frameBytes == 417, "128 kbit/s, 44100 Hz");
static_assert(ParseMpegHeader(0xfffb9264u).frameBytes == 418, "the same, padded");
static_assert(!ParseMpegHeader(0xfffb0064u).valid, "free format has no length");
static_assert(ParseMpegHeader(0xffe38000u).rateHz == 11025, "MPEG 2.5 Layer III");
static_assert(ParseFreeFormatHeader(0xfffb0264u, 2089).frameBytes == 2090, "free format, padded");
static_assert(!ParseFreeFormatHeader(0xfffb9064u, 417).valid, "a header with a bitrate");

}  // namespace decode
