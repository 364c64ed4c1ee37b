// Xing, Info, VBRI and LAME's extension, read from the bytes of the first frame where
// libmpg123 reads them: the tag behind the side information, a CRC or not.
#include "mp3/stream_tag.h"

#include <algorithm>
#include <cstring>

#include "mp3/frame_header.h"
#include "mp3/side_info.h"

namespace mp3 {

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

uint32_t BigEndian32(const uint8_t* p) { return HeaderWord(p); }

// The Xing tag follows the header and the side information. A CRC behind the header
// does not move it: the mpg123 program and ffmpeg look here either way, and LAME writes
// it here with -p as without.
uint32_t XingOffset(const FrameHeader& header) { return kHeaderBytes + SideInfoBytes(header); }

// The smallest frame of the header's version, layer and rate: the lowest bitrate, no
// padding.
uint32_t SmallestFrameBytes(const FrameHeader& header) {
  uint32_t lowestBps = kBitrateKbps[header.mpeg1() ? 0 : 1][header.layer - 1][1] * 1000u;
  return FrameBytes(header.layer, header.mpeg1(), lowestBps, header.rateHz, false);
}

// Whether the tag's counts fit in audioBytes: no more bytes than that, and no more frames
// than fit even at the lowest bitrate (a free-format stream's frames are all as long as
// its first, but for a padding byte).
bool CountsFit(const StreamTag& tag, const FrameHeader& header, int64_t audioBytes) {
  if (tag.streamBytes > audioBytes) return false;
  uint32_t smallest = tag.freeFormat ? tag.frameBytes - 1 : SmallestFrameBytes(header);
  return int64_t{tag.frames} * smallest <= audioBytes;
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
bool ReadXing(const uint8_t* frame, uint32_t tagOffset, uint32_t frameEnd, StreamTag& tag) {
  if (!XingNamedAt(frame, tagOffset, frameEnd)) return false;
  uint32_t flags = BigEndian32(frame + tagOffset + 4);
  uint32_t at = tagOffset + 8;
  if (!(flags & kXingFramesFlag) || at + 4 > frameEnd) return false;
  tag.frames = BigEndian32(frame + at);
  at += 4;
  if (flags & kXingBytesFlag) {
    if (at + 4 > frameEnd) return true;
    tag.streamBytes = BigEndian32(frame + at);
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
  tag.delaySamples = uint32_t{counts[0]} << 4 | counts[1] >> 4;
  tag.paddingSamples = (uint32_t{counts[1]} & 0x0f) << 8 | counts[2];
  return true;
}

bool ReadVbri(const uint8_t* frame, uint32_t frameEnd, StreamTag& tag) {
  if (kVbriOffset + kVbriBytes > frameEnd || std::memcmp(frame + kVbriOffset, "VBRI", 4) != 0) {
    return false;
  }
  const uint8_t* vbri = frame + kVbriOffset;
  tag.vbri = true;
  tag.streamBytes = BigEndian32(vbri + 10);
  tag.frames = BigEndian32(vbri + 14);
  return true;
}

// Reads the Layer III frame at frame (frameBytes long, of which bytes are at hand) as a
// tag's frame: true when it holds a Xing, Info or VBRI tag.
bool ReadTagFrame(const uint8_t* frame, uint32_t bytes, uint32_t frameBytes,
                  const FrameHeader& header, StreamTag& tag) {
  uint32_t frameEnd = std::min(frameBytes, bytes);
  tag.frameBytes = frameBytes;
  tag.rateHz = header.rateHz;
  tag.samplesPerFrame = header.samplesPerFrame;
  return ReadXing(frame, XingOffset(header), frameEnd, tag) || ReadVbri(frame, frameEnd, tag);
}

}  // namespace

bool IsStreamTagFrame(const uint8_t* frame, uint32_t bytes) {
  if (bytes < kHeaderBytes) return false;
  FrameHeader header = ParseFrameHeader(frame);
  if (!header.valid || header.layer != 3) return false;
  // The tag's name at its place marks the frame, whatever counts its flags announce:
  // some writers leave an Info tag with no fields at all, which says nothing about the
  // length but still stands where the stream begins. The bytes at hand bound the look.
  uint32_t xing = XingOffset(header);
  auto named = [&](uint32_t offset, const char* name) {
    return offset + 4 <= bytes && std::memcmp(frame + offset, name, 4) == 0;
  };
  return named(xing, "Xing") || named(xing, "Info") || named(kVbriOffset, "VBRI");
}

StreamTag FindStreamTag(const uint8_t* data, uint32_t bytes, int64_t audioBytes) {
  for (uint32_t offset = 0; offset + kHeaderBytes <= bytes; ++offset) {
    if (data[offset] != 0xff || (data[offset + 1] & 0xe0) != 0xe0) continue;
    FrameHeader header = ParseFrameHeader(data + offset);
    if (!header.valid) continue;
    // A free-format frame's length is the distance to the stream's next header.
    uint32_t frameBytes =
        header.freeFormat ? FreeFormatFrameBytes(data, bytes, offset) : header.frameBytes;
    if (frameBytes == 0) continue;
    StreamTag tag;
    tag.frameOffset = offset;
    tag.freeFormat = header.freeFormat;
    bool whole = offset + frameBytes <= bytes;
    if (header.layer != 3 || !whole ||
        !ReadTagFrame(data + offset, bytes - offset, frameBytes, header, tag)) {
      // A frame of any layer that another follows is the stream's first: it has no tag,
      // and one further on belongs to something else.
      uint32_t next = offset + frameBytes;
      if (whole && next + kHeaderBytes <= bytes &&
          (header.freeFormat || ParseFrameHeader(data + next).frameBytes != 0)) {
        break;
      }
      continue;
    }
    if (tag.frames == 0) return StreamTag{};
    // A file cut short (a download that stopped, an excerpt) keeps the tag of the whole
    // original: its start is intact, so the delay still holds, and the counts only say
    // where the original ended.
    tag.cutOff = !CountsFit(tag, header, audioBytes);
    uint64_t total = uint64_t{tag.frames} * tag.samplesPerFrame;
    // A trim that would leave nothing (lame on a WAV of no samples writes such a tag and
    // one frame) is not taken: the frame's silence is kept, so the host gets a file it
    // can show and save.
    tag.gapless = !tag.vbri && tag.delaySamples + tag.paddingSamples < total;
    tag.found = true;
    return tag;
  }
  return StreamTag{};
}

uint64_t StreamSamples(const StreamTag& tag) {
  uint64_t total = uint64_t{tag.frames} * tag.samplesPerFrame;
  if (!tag.gapless) return total;
  // The decoder's delay shifts both ends: the original's last sample comes out
  // kDecoderDelaySamples after the padding begins, unless the stream ends first.
  uint64_t begin = uint64_t{tag.delaySamples} + kDecoderDelaySamples;
  uint64_t end = total - tag.paddingSamples + kDecoderDelaySamples;
  if (end > total) end = total;
  return end > begin ? end - begin : 0;
}

}  // namespace mp3
