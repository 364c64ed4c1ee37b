// One open-read-close pass through the entry points, and the MP3 files the open path's
// tests make with the lame program.
#pragma once
#include <cstdint>
#include <string>

#include "support/decode_fixtures.h"

namespace decode_tests {

struct Pass {
  bool opened = false;
  int32_t sampleRateHz = 0;
  int16_t bitsPerSample = 0;
  int16_t channels = 0;
  int32_t blockSize = 0;
  int32_t sizeEstimate = 0;
  uint32_t options = 0;
  std::string description;
  testing_support::Bytes pcm;
};

// Opens the file, asks the three questions, reads it to the end in requests of
// readBytes, and closes it.
Pass RunPass(const std::string& path, int32_t readBytes);

// Encodes a sweep of the given format with the lame program and its arguments; the
// path of the MP3 file.
std::string MakeLameMp3(const std::string& dir, const std::string& name, int rateHz,
                        int channels, double seconds, const std::string& lameArgs);

}  // namespace decode_tests
