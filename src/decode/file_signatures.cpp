// Other formats' signatures, and the one RIFF file that may hold an MP3 stream.
#include "decode/file_signatures.h"

#include <cstring>

#include "frame/byte_order.h"

namespace decode {

namespace {

constexpr uint16_t kWaveFormatMpeg = 0x0050;        // Layer I or II
constexpr uint16_t kWaveFormatMpegLayer3 = 0x0055;
constexpr size_t kRiffHeaderBytes = 12;  // "RIFF", the size, "WAVE"
constexpr size_t kChunkHeaderBytes = 8;  // the chunk's name and its size

}  // namespace

bool HasOtherFormatSignature(const uint8_t* bytes, size_t count) {
  for (const FileSignature& signature : kOtherFormats) {
    if (signature.offset + signature.length <= count &&
        std::memcmp(bytes + signature.offset, signature.bytes, signature.length) == 0) {
      return true;
    }
  }
  if (StartsAdtsStream(bytes, count)) return true;
  return count >= 4 && std::memcmp(bytes, "RIFF", 4) == 0 &&
         MpegWaveDataOffset(bytes, count) < 0;
}

bool StartsAdtsStream(const uint8_t* bytes, size_t count) {
  auto isAdtsHeader = [&](size_t at) {
    return at + 2 <= count && bytes[at] == 0xff &&
           (bytes[at + 1] & kAdtsSecondByteMask) == kAdtsSecondByte;
  };
  if (!isAdtsHeader(0)) return false;
  if (count < 6) return true;
  const size_t frameBytes = (size_t{bytes[3]} & 3) << 11 | size_t{bytes[4]} << 3 | bytes[5] >> 5;
  if (frameBytes < kAdtsHeaderBytes) return false;
  return frameBytes + 2 > count || isAdtsHeader(frameBytes);
}

int64_t MpegWaveDataOffset(const uint8_t* bytes, size_t count) {
  if (count < kRiffHeaderBytes || std::memcmp(bytes, "RIFF", 4) != 0 ||
      std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return -1;
  }
  bool mpeg = false;
  // Chunks follow one another, each padded to an even length; the format chunk comes
  // before the data chunk.
  size_t position = kRiffHeaderBytes;
  while (position + kChunkHeaderBytes <= count) {
    const uint8_t* chunk = bytes + position;
    uint64_t payloadBytes = frame::LittleEndian32(chunk + 4);
    size_t payload = position + kChunkHeaderBytes;
    if (std::memcmp(chunk, "data", 4) == 0) return mpeg ? static_cast<int64_t>(payload) : -1;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && payload + 2 <= count) {
      uint16_t formatTag = static_cast<uint16_t>(bytes[payload] | bytes[payload + 1] << 8);
      mpeg = formatTag == kWaveFormatMpeg || formatTag == kWaveFormatMpegLayer3;
    }
    uint64_t next = payload + payloadBytes + (payloadBytes & 1);
    if (next > count) break;
    position = static_cast<size_t>(next);
  }
  return -1;
}

}  // namespace decode
