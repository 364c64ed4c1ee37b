// The four-byte MPEG audio frame header (MPEG-1, 2 and 2.5, Layers I to III): the word
// read from bytes, its fields, its frame's length, whether two headers belong to one
// stream, and the length of a free-format stream's frames, which no header carries. This
// is the one place that assembles a header word from bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mp3 {

constexpr uint32_t kHeaderBytes = 4;
constexpr uint32_t kCrcBytes = 2;  // behind the header when the protection bit is 0

// The header's two version bits; 1 is reserved.
enum class Version : uint8_t { kMpeg25 = 0, kMpeg2 = 2, kMpeg1 = 3 };

// The header's mode bits.
enum class ChannelMode : uint8_t { kStereo = 0, kJointStereo = 1, kDualChannel = 2, kMono = 3 };

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][bitrate index]; index 0 is free format, 15 is
// forbidden.
constexpr uint16_t kBitrateKbps[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

// Hz by [version bits][rate index]; version bits 1 are reserved, rate index 3 too.
constexpr uint32_t kRateHz[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

static_assert(kBitrateKbps[0][2][9] == 128 && kBitrateKbps[0][2][14] == 320,
              "MPEG-1 Layer III runs 32..320 kbit/s");
static_assert(kBitrateKbps[1][2][1] == 8 && kBitrateKbps[1][2][14] == 160,
              "MPEG-2 and 2.5 Layer III run 8..160 kbit/s");
static_assert(kBitrateKbps[1][1][14] == kBitrateKbps[1][2][14],
              "MPEG-2 Layers II and III share one table");
static_assert(kRateHz[3][0] == 2 * kRateHz[2][0] && kRateHz[2][0] == 2 * kRateHz[0][0],
              "each version halves the rates of the one before");

// The header word of the four bytes at bytes, the first most significant.
constexpr uint32_t HeaderWord(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The header word one byte further on in a stream read byte by byte: the last three
// bytes of word, then next.
constexpr uint32_t HeaderWordAfter(uint32_t word, uint8_t next) { return word << 8 | next; }

// PCM samples per channel in a frame: Layer I 384; Layer II 1152; Layer III 1152 for
// MPEG-1, and 576 for MPEG-2 and 2.5, whose frames hold one granule instead of two.
constexpr uint32_t SamplesPerFrame(uint32_t layer, bool mpeg1) {
  return layer == 1 ? 384 : (layer == 2 || mpeg1) ? 1152 : 576;
}

// Bytes per frame at a bitrate (bytes per second times seconds per frame): Layer I counts
// 4-byte slots, 384 samples / 32 = 12 of them per bit/s over the rate; Layer II and
// MPEG-1 Layer III 1152 samples / 8 bits = 144 bytes; MPEG-2 and 2.5 Layer III have 576
// samples, so 72. Padding adds one slot.
constexpr uint32_t FrameBytes(uint32_t layer, bool mpeg1, uint32_t bitrateBps, uint32_t rateHz,
                              bool padding) {
  if (layer == 1) return (12 * bitrateBps / rateHz + (padding ? 1 : 0)) * 4;
  uint32_t factor = (layer == 3 && !mpeg1) ? 72 : 144;
  return factor * bitrateBps / rateHz + (padding ? 1 : 0);
}

struct FrameHeader {
  bool valid = false;          // sync, a version, a layer, a rate and a bitrate index
                               // other than 15 (0, free format, is valid)
  Version version = Version::kMpeg1;
  uint32_t layer = 0;          // 1, 2 or 3
  uint32_t rateHz = 0;
  uint32_t bitrateBps = 0;     // 0 for free format
  bool freeFormat = false;     // bitrate index 0: the stream's frames set the length
  bool padding = false;        // one slot more: a byte, in Layer I four
  bool crc = false;            // protection bit 0: a 2-byte CRC follows the header
  ChannelMode mode = ChannelMode::kStereo;
  uint32_t modeExtension = 0;
  uint32_t emphasis = 0;       // 2 is reserved
  uint32_t samplesPerFrame = 0;
  uint32_t frameBytes = 0;     // the whole frame, header included; 0 when not valid, or
                               // free format without its stream's length

  constexpr bool mpeg1() const { return version == Version::kMpeg1; }
  constexpr bool mono() const { return mode == ChannelMode::kMono; }
  constexpr uint32_t paddingBytes() const { return padding ? (layer == 1 ? 4 : 1) : 0; }
};

// The header in word (first byte most significant). freeFormatBytes: for a free-format
// header, its stream's frame length without padding (FreeFormatBaseBytes); 0 leaves the
// length unknown. A header with a bitrate ignores it.
constexpr FrameHeader ParseFrameHeader(uint32_t word, uint32_t freeFormatBytes = 0) {
  FrameHeader header;
  uint32_t versionBits = (word >> 19) & 3;
  uint32_t layerBits = (word >> 17) & 3;
  uint32_t bitrateIndex = (word >> 12) & 15;
  uint32_t rateIndex = (word >> 10) & 3;
  if ((word & 0xffe00000u) != 0xffe00000u || versionBits == 1 || layerBits == 0 ||
      bitrateIndex == 15 || rateIndex == 3) {
    return header;
  }
  header.valid = true;
  header.version = static_cast<Version>(versionBits);
  header.layer = 4 - layerBits;
  header.rateHz = kRateHz[versionBits][rateIndex];
  header.bitrateBps = kBitrateKbps[header.mpeg1() ? 0 : 1][header.layer - 1][bitrateIndex] * 1000u;
  header.freeFormat = bitrateIndex == 0;
  header.padding = ((word >> 9) & 1) != 0;
  header.crc = ((word >> 16) & 1) == 0;
  header.mode = static_cast<ChannelMode>((word >> 6) & 3);
  header.modeExtension = (word >> 4) & 3;
  header.emphasis = word & 3;
  header.samplesPerFrame = SamplesPerFrame(header.layer, header.mpeg1());
  if (!header.freeFormat) {
    header.frameBytes =
        FrameBytes(header.layer, header.mpeg1(), header.bitrateBps, header.rateHz, header.padding);
  } else if (freeFormatBytes != 0) {
    header.frameBytes = freeFormatBytes + header.paddingBytes();
  }
  return header;
}

// The header of the four bytes at bytes.
constexpr FrameHeader ParseFrameHeader(const uint8_t* bytes, uint32_t freeFormatBytes = 0) {
  return ParseFrameHeader(HeaderWord(bytes), freeFormatBytes);
}

// Whether two headers belong to one stream: both valid, and the same version, layer and
// rate, both free format or neither, both mono or neither. The bitrate, the padding and
// the CRC may differ from frame to frame, and so may the stereo mode of a two-channel
// stream.
constexpr bool SameStream(const FrameHeader& a, const FrameHeader& b) {
  return a.valid && b.valid && a.version == b.version && a.layer == b.layer &&
         a.rateHz == b.rateHz && a.freeFormat == b.freeFormat && a.mono() == b.mono();
}

// A free-format stream's frame length without padding, learned from one frame of it:
// frameBytes is that frame's length (the distance from its header to the next header of
// the stream), its padding included. 0 when the header is no free-format one, or when
// the distance leaves nothing behind the header and the padding.
constexpr uint32_t FreeFormatBaseBytes(const FrameHeader& header, uint32_t frameBytes) {
  if (!header.valid || !header.freeFormat) return 0;
  uint32_t padding = header.paddingBytes();
  return frameBytes > kHeaderBytes + padding ? frameBytes - padding : 0;
}

// libmpg123 keeps a frame in a store of 3456 bytes: a free-format frame it decodes ends
// within that, so its next header lies no further on.
constexpr uint32_t kMaxFreeFormatFrameBytes = 3456;

// The length of the free-format frame whose header is at data[offset] (its padding
// included): the distance to the next header of the same stream within the bytes, 0 when
// none is found there (or the header is no free-format one). A next header is looked for
// behind the side information and at most kMaxFreeFormatFrameBytes on.
uint32_t FreeFormatFrameBytes(const uint8_t* data, size_t bytes, size_t offset);

static_assert(ParseFrameHeader(0xfffb9064u).frameBytes == 417, "128 kbit/s, 44100 Hz");
static_assert(ParseFrameHeader(0xfffb9264u).frameBytes == 418, "the same, padded");
static_assert(ParseFrameHeader(0xfffb0064u).valid && ParseFrameHeader(0xfffb0064u).frameBytes == 0,
              "free format has no length of its own");
static_assert(ParseFrameHeader(0xfffb0264u, 2089).frameBytes == 2090, "free format, padded");
static_assert(ParseFrameHeader(0xffe38000u).rateHz == 11025, "MPEG 2.5 Layer III");
static_assert(ParseFrameHeader(0xfff38000u).frameBytes == 208, "MPEG-2 Layer III, 64 kbit/s, 22050 Hz");
static_assert(ParseFrameHeader(0xffff9064u).frameBytes == 78 * 4, "Layer I, 288 kbit/s: 78 slots");
static_assert(!ParseFrameHeader(0xfffbf064u).valid && !ParseFrameHeader(0xffeb9064u).valid,
              "bitrate index 15 and version bits 01 are reserved");

}  // namespace mp3
