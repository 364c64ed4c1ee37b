// Xing, Info, VBRI and LAME's extension, read from the bytes of the first frame.
#include "decode/stream_header.h"

#include <cstring>

#include "decode/mpeg_header.h"

namespace decode {

namespace {

constexpr uint32_t kXingFramesFlag = 0x1;
constexpr uint32_t kXingBytesFlag = 0x2;
constexpr uint32_t kXingTocFlag = 0x4;
constexpr uint32_t kXingQualityFlag = 0x8;
constexpr uint32_t kTocBytes = 100;
constexpr uint32_t kLameTagBytes = 36;       // from the encoder's name to the tag's CRC
constexpr uint32_t kLameCrcOffset = 34;      // within those 36 bytes
constexpr uint32_t kLameDelayOffset = 21;    // 12 bits of delay, 12 bits of padding
constexpr uint32_t kVbriOffset = 36;         // header and 32 bytes of side information
constexpr uint32_t kVbriBytes = 26;          // the fixed part, up to the table

uint32_t BigEndian(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

// Header and side information come before the Xing tag: 32 bytes of side information
// for MPEG-1 with two channels, 17 with one; 17 and 9 for MPEG-2 and 2.5.
uint32_t XingOffset(bool mpeg1, bool mono) {
  return 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
}

// The smallest frame of this version, layer and rate: the lowest bitrate, no padding.
uint32_t SmallestFrameBytes(uint32_t headerWord) {
  MpegHeader smallest = ParseMpegHeader((headerWord & ~0x0000f200u) | 0x00001000u);
  return smallest.valid ? smallest.frameBytes : 1;
}

// Whether the header's counts fit in audioBytes: no more bytes than that, and no more
// frames than fit even at the lowest bitrate.
bool CountsFit(const StreamHeader& header, uint32_t headerWord, int64_t audioBytes) {
  if (header.streamBytes > audioBytes) return false;
  return int64_t{header.frames} * SmallestFrameBytes(headerWord) <= audioBytes;
}

// Some writers (ffmpeg among them) compute the extension's CRC over a fixed 190 bytes,
// the length it has in an MPEG-1 stereo frame. In a frame shorter than that the CRC
// covers bytes past the frame that the file never held, so it cannot be checked there;
// the extension is taken when its encoder name is printable text, as the mpg123 program
// takes it.
bool UncheckableLameTag(const uint8_t* lame, uint32_t lameOffset, uint32_t frameEnd) {
  constexpr uint32_t kFixedCrcBytes = 190;
  constexpr int kEncoderNameBytes = 9;
  if (lameOffset + kLameCrcOffset == kFixedCrcBytes || frameEnd >= kFixedCrcBytes) return false;
  for (int i = 0; i < kEncoderNameBytes; ++i) {
    if (lame[i] < 0x20 || lame[i] > 0x7e) return false;
  }
  return true;
}

// Reads a Xing or Info tag at tag (within a frame that ends at frameEnd); false if none.
bool ReadXing(const uint8_t* frame, uint32_t tagOffset, uint32_t frameEnd, StreamHeader& header) {
  const uint8_t* tag = frame + tagOffset;
  if (tagOffset + 8 > frameEnd ||
      (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0)) {
    return false;
  }
  uint32_t flags = BigEndian(tag + 4, 4);
  uint32_t at = tagOffset + 8;
  if (!(flags & kXingFramesFlag)) return false;  // without a count it says nothing here
  if (at + 4 > frameEnd) return false;
  header.frames = BigEndian(frame + at, 4);
  at += 4;
  if (flags & kXingBytesFlag) {
    if (at + 4 > frameEnd) return false;
    header.streamBytes = BigEndian(frame + at, 4);
    at += 4;
  }
  if (flags & kXingTocFlag) at += kTocBytes;
  if (flags & kXingQualityFlag) at += 4;
  // LAME's extension: its CRC covers the frame from its first byte to the CRC itself.
  if (at + kLameTagBytes <= frameEnd) {
    const uint8_t* lame = frame + at;
    uint16_t stored = static_cast<uint16_t>(BigEndian(lame + kLameCrcOffset, 2));
    if (LameTagCrc(frame, at + kLameCrcOffset) == stored || UncheckableLameTag(lame, at, frameEnd)) {
      const uint8_t* counts = lame + kLameDelayOffset;
      header.delaySamples = uint32_t{counts[0]} << 4 | counts[1] >> 4;
      header.paddingSamples = (uint32_t{counts[1]} & 0x0f) << 8 | counts[2];
      header.gapless = true;
    }
  }
  return true;
}

bool ReadVbri(const uint8_t* frame, uint32_t frameEnd, StreamHeader& header) {
  if (kVbriOffset + kVbriBytes > frameEnd || std::memcmp(frame + kVbriOffset, "VBRI", 4) != 0) {
    return false;
  }
  const uint8_t* tag = frame + kVbriOffset;
  header.vbri = true;
  header.streamBytes = BigEndian(tag + 10, 4);
  header.frames = BigEndian(tag + 14, 4);
  return true;
}

}  // namespace

uint16_t LameTagCrc(const uint8_t* data, uint32_t bytes) {
  uint16_t crc = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xa001) : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

namespace {

// Reads the Layer III frame at frame (of which bytes are at hand, the whole frame or its
// start) as a header frame: true when it holds a Xing, Info or VBRI header. parsed is
// the frame's own header.
bool ReadHeaderFrame(const uint8_t* frame, uint32_t bytes, const MpegHeader& parsed,
                     StreamHeader& header) {
  uint32_t word = BigEndian(frame, 4);
  bool mpeg1 = parsed.version == 3;
  bool mono = ((word >> 6) & 3) == 3;
  bool crc = ((word >> 16) & 1) == 0;  // a CRC behind the header moves the rest by two
  uint32_t frameEnd = parsed.frameBytes < bytes ? parsed.frameBytes : bytes;
  header.frameBytes = parsed.frameBytes;
  header.rateHz = parsed.rateHz;
  header.samplesPerFrame = mpeg1 ? 1152 : 576;
  return ReadXing(frame, XingOffset(mpeg1, mono) + (crc ? 2 : 0), frameEnd, header) ||
         ReadVbri(frame, frameEnd, header);
}

}  // namespace

bool IsStreamHeaderFrame(const uint8_t* frame, uint32_t bytes) {
  if (bytes < 4) return false;
  uint32_t word = BigEndian(frame, 4);
  MpegHeader parsed = ParseMpegHeader(word);
  if (!parsed.valid || parsed.layer != 3) return false;
  // The tag's name at its place marks the frame, whatever counts its flags announce:
  // some writers leave an Info tag with no fields at all, which says nothing about the
  // length but still stands where the stream begins.
  bool crc = ((word >> 16) & 1) == 0;
  uint32_t xing = XingOffset(parsed.version == 3, ((word >> 6) & 3) == 3) + (crc ? 2 : 0);
  uint32_t frameEnd = parsed.frameBytes < bytes ? parsed.frameBytes : bytes;
  auto named = [&](uint32_t offset, const char* name) {
    return offset + 4 <= frameEnd && std::memcmp(frame + offset, name, 4) == 0;
  };
  return named(xing, "Xing") || named(xing, "Info") || named(kVbriOffset, "VBRI");
}

StreamHeader FindStreamHeader(const uint8_t* data, uint32_t bytes, int64_t audioBytes) {
  for (uint32_t offset = 0; offset + 4 <= bytes; ++offset) {
    if (data[offset] != 0xff || (data[offset + 1] & 0xe0) != 0xe0) continue;
    uint32_t word = BigEndian(data + offset, 4);
    MpegHeader parsed = ParseMpegHeader(word);
    if (!parsed.valid) continue;
    StreamHeader header;
    header.frameOffset = offset;
    bool whole = offset + parsed.frameBytes <= bytes;
    if (parsed.layer != 3 || !whole || !ReadHeaderFrame(data + offset, parsed.frameBytes, parsed, header)) {
      // A frame of any layer that another follows is the stream's first: it has no
      // such header, and one further on belongs to something else.
      uint32_t next = offset + parsed.frameBytes;
      if (whole && next + 4 <= bytes && ParseMpegHeader(BigEndian(data + next, 4)).valid) break;
      continue;
    }
    if (header.frames == 0) return StreamHeader{};
    if (!CountsFit(header, word, audioBytes)) {
      // A file cut short (a download that stopped, an excerpt) keeps the header of the
      // whole original. Its start is intact, so a LAME tag that is whole still gives the
      // delay; without one the counts say nothing about this file.
      if (!header.gapless) return StreamHeader{};
      header.cutOff = true;
    }
    uint64_t total = uint64_t{header.frames} * header.samplesPerFrame;
    if (header.gapless && header.delaySamples + header.paddingSamples >= total) header.gapless = false;
    header.found = true;
    return header;
  }
  return StreamHeader{};
}

uint64_t StreamSamples(const StreamHeader& header) {
  uint64_t total = uint64_t{header.frames} * header.samplesPerFrame;
  if (!header.gapless) return total;
  // The decoder's delay shifts both ends: the original's last sample comes out
  // kDecoderDelaySamples after the padding begins, unless the stream ends first.
  uint64_t begin = uint64_t{header.delaySamples} + kDecoderDelaySamples;
  uint64_t end = total - header.paddingSamples + kDecoderDelaySamples;
  if (end > total) end = total;
  return end > begin ? end - begin : 0;
}

}  // namespace decode
