// Hand-built MPEG audio headers and frames for the tests of src/mp3/: a header word from
// its fields, and frames of a given length with chosen side-information bytes.
#pragma once
#include <cstdint>
#include <vector>

namespace mp3_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMpeg1 = 3, kMpeg2 = 2, kMpeg25 = 0;  // version bits
constexpr uint32_t kStereo = 0, kJoint = 1, kMono = 3;    // mode bits

struct Fields {
  uint32_t version = kMpeg1;
  uint32_t layer = 3;
  uint32_t bitrateIndex = 9;
  uint32_t rateIndex = 0;
  bool padding = false;
  bool crc = false;
  uint32_t mode = kJoint;
};

inline uint32_t Word(const Fields& f) {
  return 0xffe00000u | f.version << 19 | (4 - f.layer) << 17 | (f.crc ? 0u : 1u) << 16 |
         f.bitrateIndex << 12 | f.rateIndex << 10 | (f.padding ? 1u : 0u) << 9 | f.mode << 6;
}

inline void PutWord(uint8_t* at, uint32_t word) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

// A frame of frameBytes with the header of f, every byte behind the header set to fill.
inline Bytes MakeFrame(const Fields& f, uint32_t frameBytes, uint8_t fill = 0) {
  Bytes frame(frameBytes, fill);
  PutWord(frame.data(), Word(f));
  return frame;
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace mp3_test
