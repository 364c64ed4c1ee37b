// One open-read-close pass through the entry points, an open whose out-values are kept,
// the song information an open delivers, and the MP3 files the open path's tests make
// with the lame program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <initializer_list>

#include "support/decode_fixtures.h"
#include "support/temp_dir.h"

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

// An open through the entry point with its out-values; handle 0 when it failed.
struct Opened {
  uint32_t handle = 0;
  int32_t rateHz = 0;
  int16_t bits = 0;
  int16_t channels = 0;
  int32_t blockSize = 0;
};

Opened Open(const std::string& path);

// One item of song information as the open delivers it.
struct Item {
  std::string id;
  std::string data;  // the text, without the DISP format value and the zero
};

// Opens the file and collects its items, each checked to fit the host's 35 bytes; empty
// when the open fails.
std::vector<Item> DeliveredItems(const std::string& path);

// Encodes a sweep of the given format with the lame program and its arguments; the
// path of the MP3 file.
std::string MakeLameMp3(const std::string& dir, const std::string& name, int rateHz,
                        int channels, double seconds, const std::string& lameArgs);

// Byte strings for files made at test time: parts one behind the other, a stretch of
// bytes, where each frame of a stream that starts with a frame begins (and its end), and
// bytes written to a file in the test's folder (the path returned).
testing_support::Bytes Join(std::initializer_list<testing_support::Bytes> parts);
testing_support::Bytes Slice(const testing_support::Bytes& bytes, size_t from, size_t to);
std::vector<size_t> FrameStarts(const testing_support::Bytes& stream);
std::string Write(const testing_support::TempDir& dir, const std::string& name,
                  const testing_support::Bytes& bytes);

// The 16-bit samples of a WAV file's data chunk, and of raw 16-bit PCM.
std::vector<int16_t> WavSamples(const std::string& path);
std::vector<int16_t> AsSamples(const testing_support::Bytes& pcm);

}  // namespace decode_tests
