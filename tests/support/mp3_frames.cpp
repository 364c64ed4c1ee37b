// The MP3 frame-header walker: header tables of ISO/IEC 11172-3 and 13818-3 (with the
// MPEG 2.5 extension) and the step from one frame to the next.
#include "mp3_frames.h"

#include <cstdio>
#include <cstring>

namespace testing_support {
namespace {

// [lsf][layer - 1][index], kbit/s; index 0 is free format, 15 is forbidden.
constexpr int kBitratesKbps[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1}},
};

// Rows follow the order of the MpegVersion enumerators, because ParseMp3Header uses the enum value
// as the row index. There is no fourth column: rate index 3 is refused before the lookup.
constexpr int kRatesHz[3][3] = {
    {44100, 48000, 32000},  // MPEG-1
    {22050, 24000, 16000},  // MPEG-2
    {11025, 12000, 8000},   // MPEG 2.5
};

}  // namespace

// The result is built in a local and copied out at the end, so *frame stays untouched when the
// header is refused. For the bytes FF FB 90 64: MPEG-1, Layer III, no CRC, bitrate index 9 for 128
// kbit/s, 44100 Hz, and a length of 144 * 128000 / 44100 = 417 bytes.
bool ParseMp3Header(const unsigned char* p, size_t offset, Mp3Frame* frame) {
  // 11 sync bits; then the two version bits: 00 MPEG 2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1.
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int versionBits = (p[1] >> 3) & 3;
  const int layerBits = (p[1] >> 1) & 3;
  const int bitrateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  // These checks keep the table lookups in range. Bitrate index 0 goes too, as a free-format
  // header does not give the length that the walk needs.
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || bitrateIndex == 0 || rateIndex == 3) {
    return false;
  }
  Mp3Frame f;
  f.offset = offset;
  f.version = versionBits == 3 ? MpegVersion::Mpeg1 : versionBits == 2 ? MpegVersion::Mpeg2 : MpegVersion::Mpeg25;
  const int lsf = f.version == MpegVersion::Mpeg1 ? 0 : 1;
  // The layer bits count downwards: 3 is Layer I, 1 is Layer III.
  f.layer = 4 - layerBits;
  f.crc = (p[1] & 1) == 0;
  f.bitrateKbps = kBitratesKbps[lsf][f.layer - 1][bitrateIndex];
  f.rateHz = kRatesHz[static_cast<int>(f.version)][rateIndex];
  f.padding = (p[2] >> 1) & 1;
  f.privateBit = p[2] & 1;
  f.mode = static_cast<ChannelMode>(p[3] >> 6);
  f.modeExtension = (p[3] >> 4) & 3;
  f.copyright = (p[3] >> 3) & 1;
  f.original = (p[3] >> 2) & 1;
  f.emphasis = p[3] & 3;
  const int bps = f.bitrateKbps * 1000;
  if (f.layer == 1) {
    f.samples = 384;
    f.lengthBytes = static_cast<size_t>((12 * bps / f.rateHz + f.padding) * 4);
  } else if (f.layer == 2 || lsf == 0) {
    f.samples = 1152;
    f.lengthBytes = static_cast<size_t>(144 * bps / f.rateHz + f.padding);
  } else {
    f.samples = 576;  // Layer III with half the granules
    f.lengthBytes = static_cast<size_t>(72 * bps / f.rateHz + f.padding);
  }
  *frame = f;
  return true;
}

// Frames found before a problem stay in the result beside the error. Each accepted header gives a
// length above 0, so the loop moves forward.
Mp3Walk WalkMp3Frames(const unsigned char* data, size_t size) {
  Mp3Walk walk;
  size_t offset = 0;
  while (offset < size) {
    const size_t left = size - offset;
    // The tag counts only when exactly its 128 bytes are left; anywhere else it is reported as a
    // missing frame header.
    if (left == 128 && std::memcmp(data + offset, "TAG", 3) == 0) {
      walk.hasId3v1 = true;
      return walk;
    }
    Mp3Frame frame;
    // The size test comes first so that the parser never reads its 4 bytes past the end.
    if (left < 4 || !ParseMp3Header(data + offset, offset, &frame)) {
      walk.error = "no frame header at offset " + std::to_string(offset);
      return walk;
    }
    // A frame enters the list only if it lies wholly within the data, which MainDataLayoutProblem
    // relies on when it reads side information.
    if (frame.lengthBytes > left) {
      walk.error = "frame at offset " + std::to_string(offset) + " runs past the end";
      return walk;
    }
    walk.frames.push_back(frame);
    offset += frame.lengthBytes;
  }
  return walk;
}

Mp3Walk WalkMp3Frames(const std::vector<unsigned char>& bytes) {
  return WalkMp3Frames(bytes.data(), bytes.size());
}

namespace {

// Reads side-information fields most significant bit first.
class BitReader {
 public:
  // Keeps a bare pointer without a length, so the caller must make sure that the bits it reads
  // exist.
  explicit BitReader(const unsigned char* p) : p_(p) {}
  // The result holds at most the last 32 bits read. Longer reads still advance correctly and serve
  // to skip fields.
  unsigned Read(int bits) {
    unsigned value = 0;
    for (int i = 0; i < bits; ++i, ++at_) value = value << 1 | ((p_[at_ / 8] >> (7 - at_ % 8)) & 1);
    return value;
  }

 private:
  const unsigned char* p_;
  size_t at_ = 0;
};

}  // namespace

// Adds up main-data bytes as if headers, CRCs and side information were cut out of the stream, and
// places each frame's data on that scale. An MPEG-1 stereo frame of 417 bytes without CRC holds
// 417 - 4 - 32 = 381 such bytes. If the second frame's main_data_begin is 100, its data starts at
// 281, so the first frame's must end by then.
std::string MainDataLayoutProblem(const std::vector<unsigned char>& bytes) {
  const Mp3Walk walk = WalkMp3Frames(bytes);
  if (!walk.error.empty()) return walk.error;
  long mainBytesBefore = 0;  // main-data bytes of all frames before this one
  long previousEnd = 0;      // where the frame before's main data ends, in those bytes
  for (size_t n = 0; n < walk.frames.size(); ++n) {
    const Mp3Frame& f = walk.frames[n];
    if (f.layer != 3) return "frame " + std::to_string(n) + " is no Layer III frame";
    const bool mpeg1 = f.version == MpegVersion::Mpeg1;
    const int channels = f.mode == ChannelMode::SingleChannel ? 1 : 2;
    const int granules = mpeg1 ? 2 : 1;
    // These sizes equal the bits read below. MPEG-1 stereo: 9 + 3 + 8 + 4 * 59 = 256 bits, or 32
    // bytes. A changed field width would shift every later part2_3_length.
    const size_t sideBytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    const size_t headerBytes = 4 + (f.crc ? 2 : 0);
    BitReader side(bytes.data() + f.offset + headerBytes);
    const long begin = static_cast<long>(side.Read(mpeg1 ? 9 : 8));
    side.Read(mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));  // private bits
    if (mpeg1) side.Read(4 * channels);                                    // scfsi
    long bits = 0;
    for (int gr = 0; gr < granules; ++gr) {
      for (int ch = 0; ch < channels; ++ch) {
        bits += side.Read(12);             // part2_3_length
        // Skips 47 bits for MPEG-1 and 51 otherwise; the returned value is not used.
        side.Read(9 + 8 + (mpeg1 ? 4 : 9) + 1 + 22 + (mpeg1 ? 3 : 2));  // the rest of the granule's fields
      }
    }
    const long start = mainBytesBefore - begin;
    if (start < 0) return "frame " + std::to_string(n) + ": main_data_begin " + std::to_string(begin) +
                          " reaches before the stream";
    // This also catches a frame before that ran past its available bytes, since no start can lie
    // beyond mainBytesBefore. A gap between the two is allowed.
    if (start < previousEnd) return "frame " + std::to_string(n) + ": its main data overlaps the frame before's";
    // Main data starts on a byte boundary, so the bit count is rounded up: 2001 bits take 251
    // bytes.
    previousEnd = start + (bits + 7) / 8;
    mainBytesBefore += static_cast<long>(f.lengthBytes - headerBytes - sideBytes);
  }
  // No later frame exists to expose an overrun by the last one, so it is checked here.
  if (previousEnd > mainBytesBefore) return "the last frame's main data runs past the stream";
  return "";
}

// A file that cannot be opened gives the same empty result as an empty file, so callers that care
// must check for it.
std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  return bytes;
}

}  // namespace testing_support
