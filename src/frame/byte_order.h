// Numbers as file formats store them: the little-endian 32-bit fields of RIFF chunks and
// APE tags.
#pragma once
#include <cstdint>

namespace frame {

constexpr uint32_t LittleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace frame
