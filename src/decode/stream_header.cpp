// Xing, Info, VBRI and LAME's extension, read from the bytes of the first frame where
// libmpg123 reads them: the tag behind the side information, a CRC or not.
#include "decode/stream_header.h"

#include <algorithm>
#include <cstring>

#include "decode/mpeg_header.h"

namespace decode {

namespace {

constexpr uint32_t kXingFramesFlag = 0x1;
constexpr uint32_t kXingBytesFlag = 0x2;
constexpr uint32_t kXingTocFlag = 0x4;
constexpr uint32_t kXingQualityFlag = 0x8;
constexpr uint32_t kTocBytes = 100;
constexpr uint32_t kLameFieldsBytes = 24;    // name, revision, lowpass, gains, flags,
                                             // ABR rate, then delay and padding
constexpr uint32_t kLameDelayOffset = 21;    // 12 bits of delay, 12 bits of padding
constexpr uint32_t kVbriOffset = 36;         // header and 32 bytes of side information
constexpr uint32_t kVbriBytes = 26;          // the fixed part, up to the table
constexpr uint32_t kHeaderBytes = 4;
constexpr uint32_t kCrcBytes = 2;
// libmpg123 keeps a frame in a store of 3456 bytes: a free-format frame it decodes ends
// within that, so its next header lies no further on.
constexpr uint32_t kMaxFreeFormatFrameBytes = 3456;

uint32_t BigEndian(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

bool IsMono(uint32_t word) { return ((word >> 6) & 3) == 3; }

// Header and side information come before the Xing tag: 32 bytes of side information
// for MPEG-1 with two channels, 17 with one; 17 and 9 for MPEG-2 and 2.5. A CRC behind
// the header does not move the tag: the mpg123 program and ffmpeg look here either way,
// and LAME writes it here with -p as without.
uint32_t XingOffset(bool mpeg1, bool mono) {
  return kHeaderBytes + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
}

// The smallest frame of this version, layer and rate: the lowest bitrate, no padding.
uint32_t SmallestFrameBytes(uint32_t headerWord) {
  MpegHeader smallest = ParseMpegHeader((headerWord & ~0x0000f200u) | 0x00001000u);
  return smallest.valid ? smallest.frameBytes : 1;
}

// Whether the header's counts fit in audioBytes: no more bytes than that, and no more
// frames than fit even at the lowest bitrate (a free-format stream's frames are all as
// long as its first, but for a padding byte).
bool CountsFit(const StreamHeader& header, uint32_t headerWord, int64_t audioBytes) {
  if (header.streamBytes > audioBytes) return false;
  uint32_t smallest = header.freeFormat ? header.frameBytes - 1 : SmallestFrameBytes(headerWord);
  return int64_t{header.frames} * smallest <= audioBytes;
}

// libmpg123 takes a frame for a Xing/Info frame only when the side information in front
// of the tag is all zeros (the CRC aside) and the frame holds the name and the flags;
// otherwise it decodes the frame as audio, and so does the mpg123 program.
bool XingNamedAt(const uint8_t* frame, uint32_t tagOffset, uint32_t frameEnd) {
  if (tagOffset + 8 > frameEnd) return false;
  for (uint32_t i = kHeaderBytes + kCrcBytes; i < tagOffset; ++i) {
    if (frame[i] != 0) return false;
  }
  return std::memcmp(frame + tagOffset, "Xing", 4) == 0 || std::memcmp(frame + tagOffset, "Info", 4) == 0;
}

// Reads the fields of a Xing or Info tag at tagOffset (within a frame that ends at
// frameEnd), each only where the frame holds it whole; false when the frames count is
// missing, without which the tag says nothing here (nor to libmpg123's gapless trim).
bool ReadXing(const uint8_t* frame, uint32_t tagOffset, uint32_t frameEnd, StreamHeader& header) {
  if (!XingNamedAt(frame, tagOffset, frameEnd)) return false;
  uint32_t flags = BigEndian(frame + tagOffset + 4, 4);
  uint32_t at = tagOffset + 8;
  if (!(flags & kXingFramesFlag) || at + 4 > frameEnd) return false;
  header.frames = BigEndian(frame + at, 4);
  at += 4;
  if (flags & kXingBytesFlag) {
    if (at + 4 > frameEnd) return true;
    header.streamBytes = BigEndian(frame + at, 4);
    at += 4;
  }
  if (flags & kXingTocFlag) at += kTocBytes;
  if (flags & kXingQualityFlag) at += 4;
  // LAME's extension, taken as the mpg123 program takes it: present when the encoder's
  // name has a first byte, whatever its CRC says (ffmpeg, for one, computes that CRC
  // over a fixed 190 bytes, which is not the frame up to the CRC unless the frame is
  // MPEG-1 stereo).
  if (at + kLameFieldsBytes > frameEnd || frame[at] == 0) return true;
  const uint8_t* counts = frame + at + kLameDelayOffset;
  header.delaySamples = uint32_t{counts[0]} << 4 | counts[1] >> 4;
  header.paddingSamples = (uint32_t{counts[1]} & 0x0f) << 8 | counts[2];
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

// Reads the Layer III frame at frame (frameBytes long, of which bytes are at hand) as a
// header frame: true when it holds a Xing, Info or VBRI header.
bool ReadHeaderFrame(const uint8_t* frame, uint32_t bytes, uint32_t frameBytes,
                     const MpegHeader& parsed, StreamHeader& header) {
  uint32_t word = BigEndian(frame, 4);
  bool mpeg1 = parsed.version == 3;
  uint32_t frameEnd = std::min(frameBytes, bytes);
  header.frameBytes = frameBytes;
  header.rateHz = parsed.rateHz;
  header.samplesPerFrame = mpeg1 ? 1152 : 576;
  return ReadXing(frame, XingOffset(mpeg1, IsMono(word)), frameEnd, header) ||
         ReadVbri(frame, frameEnd, header);
}

}  // namespace

uint32_t FreeFormatFrameBytes(const uint8_t* data, uint32_t bytes, uint32_t offset) {
  if (offset + kHeaderBytes > bytes) return 0;
  uint32_t word = BigEndian(data + offset, 4);
  if (!IsFreeFormatHeader(word)) return 0;
  MpegHeader parsed = ParseFreeFormatHeader(word, 1);
  auto sameStream = [&](uint32_t at) {
    return at + kHeaderBytes <= bytes && SameStreamHeaders(word, BigEndian(data + at, 4));
  };
  // The shortest frame holds its header and side information.
  uint32_t first = offset + XingOffset(parsed.version == 3, IsMono(word));
  uint32_t last = std::min(bytes, offset + kMaxFreeFormatFrameBytes + 1);
  for (uint32_t at = first; at + kHeaderBytes <= last; ++at) {
    if (data[at] != 0xff || !sameStream(at)) continue;
    // A chance pattern in the frame's data is passed over: a header of the stream
    // follows the one found a frame's length on (a padding byte more or less), unless
    // the bytes end first.
    uint32_t length = at - offset;
    uint32_t after = at + length;
    if (after + kHeaderBytes > bytes || sameStream(after - 1) || sameStream(after) ||
        sameStream(after + 1)) {
      return length;
    }
  }
  return 0;
}

bool IsStreamHeaderFrame(const uint8_t* frame, uint32_t bytes) {
  if (bytes < 4) return false;
  uint32_t word = BigEndian(frame, 4);
  MpegHeader parsed = IsFreeFormatHeader(word) ? ParseFreeFormatHeader(word, 1) : ParseMpegHeader(word);
  if (!parsed.valid || parsed.layer != 3) return false;
  // The tag's name at its place marks the frame, whatever counts its flags announce:
  // some writers leave an Info tag with no fields at all, which says nothing about the
  // length but still stands where the stream begins. The bytes at hand bound the look.
  uint32_t xing = XingOffset(parsed.version == 3, IsMono(word));
  auto named = [&](uint32_t offset, const char* name) {
    return offset + 4 <= bytes && std::memcmp(frame + offset, name, 4) == 0;
  };
  return named(xing, "Xing") || named(xing, "Info") || named(kVbriOffset, "VBRI");
}

StreamHeader FindStreamHeader(const uint8_t* data, uint32_t bytes, int64_t audioBytes) {
  for (uint32_t offset = 0; offset + 4 <= bytes; ++offset) {
    if (data[offset] != 0xff || (data[offset + 1] & 0xe0) != 0xe0) continue;
    uint32_t word = BigEndian(data + offset, 4);
    // A free-format header's fields are parsed with a length of 1; its length is the
    // distance to the stream's next header.
    bool freeFormat = IsFreeFormatHeader(word);
    MpegHeader parsed = freeFormat ? ParseFreeFormatHeader(word, 1) : ParseMpegHeader(word);
    uint32_t frameBytes = freeFormat ? FreeFormatFrameBytes(data, bytes, offset) : parsed.frameBytes;
    if (!parsed.valid || frameBytes == 0) continue;
    StreamHeader header;
    header.frameOffset = offset;
    header.freeFormat = freeFormat;
    bool whole = offset + frameBytes <= bytes;
    if (parsed.layer != 3 || !whole ||
        !ReadHeaderFrame(data + offset, bytes - offset, frameBytes, parsed, header)) {
      // A frame of any layer that another follows is the stream's first: it has no
      // such header, and one further on belongs to something else.
      uint32_t next = offset + frameBytes;
      if (whole && next + 4 <= bytes &&
          (freeFormat || ParseMpegHeader(BigEndian(data + next, 4)).valid)) {
        break;
      }
      continue;
    }
    if (header.frames == 0) return StreamHeader{};
    // A file cut short (a download that stopped, an excerpt) keeps the header of the
    // whole original: its start is intact, so the delay still holds, and the counts
    // only say where the original ended.
    header.cutOff = !CountsFit(header, word, audioBytes);
    uint64_t total = uint64_t{header.frames} * header.samplesPerFrame;
    // A trim that would leave nothing (lame on a WAV of no samples writes such a tag
    // and one frame) is not taken: the frame's silence is kept, so the host gets a file
    // it can show and save.
    header.gapless = !header.vbri && header.delaySamples + header.paddingSamples < total;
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
