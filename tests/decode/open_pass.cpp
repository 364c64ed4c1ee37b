// The open-read-close pass, the open with its out-values, the delivered song information
// and the lame-made files shared by the open path's tests.
#include "open_pass.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <cstring>
#include <algorithm>
#include <vector>

#include "frame/exports.h"

namespace decode_tests {

// A failed open returns early with opened false, yet the out-values the open did write stay in the
// result. readBytes must be positive, as it sizes the buffer and is the length of each request.
Pass RunPass(const std::string& path, int32_t readBytes) {
  Pass pass;
  uint32_t handle = OpenFilterInput(path.c_str(), &pass.sampleRateHz, &pass.bitsPerSample,
                                    &pass.channels, 0, &pass.blockSize);
  if (handle == 0) return pass;
  pass.opened = true;
  pass.sizeEstimate = FilterGetFileSize(handle);
  pass.options = FilterOptions(handle);
  char text[64] = {};
  FilterOptionsString(handle, text);
  pass.description = text;
  std::vector<uint8_t> chunk(static_cast<size_t>(readBytes));
  for (;;) {
    int32_t got = ReadFilterInput(handle, chunk.data(), readBytes);
    // A negative result ends the pass just as zero does; the PCM gathered so far is kept.
    if (got <= 0) break;
    pass.pcm.insert(pass.pcm.end(), chunk.begin(), chunk.begin() + got);
  }
  CloseFilterInput(handle);
  return pass;
}

// Unlike RunPass, this leaves the file open: the caller owns a nonzero handle and has to close it.
Opened Open(const std::string& path) {
  Opened opened;
  opened.handle = OpenFilterInput(path.c_str(), &opened.rateHz, &opened.bits, &opened.channels,
                                  12345, &opened.blockSize);
  return opened;
}

std::vector<Item> DeliveredItems(const std::string& path) {
  std::vector<Item> items;
  int32_t rate = 0, block = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = OpenFilterInput(path.c_str(), &rate, &bits, &channels, 0, &block);
  if (handle == 0) return items;
  SpecialData item{};
  char buffer[64];
  // All items share this one buffer, so each text is copied into a string before the next one is
  // asked for.
  item.dataBuffer = buffer;
  for (uint32_t more = FilterGetFirstSpecialData(handle, &item); more != 0;
       more = FilterGetNextSpecialData(handle, &item)) {
    // A failed check does not stop the loop, so the remaining items are still collected and the
    // handle is closed.
    EXPECT_LE(item.dataLength, 35u);
    bool disp = std::string(item.chunkId) == "DISP";
    items.push_back({item.chunkId, std::string(buffer + (disp ? 4 : 0))});
  }
  CloseFilterInput(handle);
  return items;
}

// Leaves the WAV beside the MP3 under the same name, and other tests read it from there. lameArgs
// goes to the shell unquoted so that it can hold several options; dir and name must not contain a
// single quote.
std::string MakeLameMp3(const std::string& dir, const std::string& name, int rateHz,
                        int channels, double seconds, const std::string& lameArgs) {
  std::string wav = testing_support::MakeSweepWav(dir, name, rateHz, channels, seconds);
  std::string mp3 = dir + "/" + name + ".mp3";
  if (!testing_support::RunQuietly("lame --quiet " + lameArgs + " '" + wav + "' '" + mp3 + "'")) {
    throw std::runtime_error("lame failed for " + name);
  }
  return mp3;
}

using testing_support::Bytes;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The range is half open and unchecked: from <= to <= bytes.size() must hold.
Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// Adds up the frame lengths from offset 0. Frames of 417 and 418 bytes give {0, 417, 835}, so
// entries i and i + 1 always bound frame i; an empty stream gives {0}.
std::vector<size_t> FrameStarts(const Bytes& stream) {
  std::vector<size_t> starts;
  size_t at = 0;
  for (const Bytes& frame : testing_support::SplitMpegFrames(stream)) {
    starts.push_back(at);
    at += frame.size();
  }
  starts.push_back(at);
  return starts;
}

std::string Write(const testing_support::TempDir& dir, const std::string& name, const Bytes& bytes) {
  std::string path = dir.File(name);
  testing_support::WriteBytes(path, bytes);
  return path;
}

std::vector<int16_t> WavSamples(const std::string& path) {
  Bytes wav = testing_support::ReadFileBytes(path);
  // Chunks begin behind the 12 bytes of RIFF, size and WAVE; a file without a data chunk gives an
  // empty result.
  for (size_t at = 12; at + 8 <= wav.size();) {
    // The top byte is widened first, because shifting it as an int could run into the sign bit.
    uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | uint32_t{wav[at + 7]} << 24;
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      // Limits a stated size that exceeds the file to the bytes present; an odd last byte is
      // dropped.
      std::vector<int16_t> samples(std::min<size_t>(size, wav.size() - at - 8) / 2);
      std::memcpy(samples.data(), &wav[at + 8], samples.size() * 2);
      return samples;
    }
    // Chunks are padded to even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  return {};
}

// Copies the bytes in the machine's own order, so the samples are right on a little-endian host;
// an odd last byte is dropped.
std::vector<int16_t> AsSamples(const Bytes& pcm) {
  std::vector<int16_t> samples(pcm.size() / 2);
  std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
  return samples;
}

}  // namespace decode_tests
