// What the open path's fuzz target does with one input, shared with the test that replays
// the findings kept in tests/fuzz_cases/decode/ (HostileInput.FuzzerFindingsEndCleanly):
// the parsers on the bytes directly, then the file through probe, open, reads and close.
// Header-only and free of libFuzzer, so the test's compiler builds it too.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "decode/stream_layout.h"
#include "frame/exports.h"
#include "mp3/stream_tag.h"
#include "tags/id3v2_tag.h"
#include "tags/trailing_tags.h"

namespace fuzz_entry {

// The parsers on their own, each on the whole input.
inline void RunParsers(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  TagFields fields{};
  tags::ReadId3v2SongInfo(copy.data(), copy.size(), fields);
  platform::MemoryByteSource memory(data, size);
  tags::LocateTrailingTags(memory, 0);
  decode::LocateStream(memory);
  mp3::FindStreamTag(data, static_cast<uint32_t>(size), static_cast<int64_t>(size));
  char text[31];
  for (uint8_t encoding = 0; encoding < 4; ++encoding) {
    tags::ConvertId3v2Text(encoding, data, size, text, 30);
  }
}

// Probe, open, the three questions, reads to the end, close, on the file at path whose
// bytes are data. Returns what went wrong, or "": a file that the probe claims must
// open, since a host that was told yes and then gets no handle reports a damaged file.
inline std::string RunOpenPath(const std::string& path, const uint8_t* data, size_t size) {
  const uint32_t understands = FilterUnderstandsFormat(path.c_str());
  int32_t rateHz = 0, blockSize = 0;
  int16_t bits = 0, channels = 0;
  const uint32_t handle = OpenFilterInput(path.c_str(), &rateHz, &bits, &channels, 0, &blockSize);
  if (understands != 0 && handle == 0) return "the probe claimed a file that the open refused";
  if (handle == 0) return "";
  char text[64];
  FilterOptionsString(handle, text);
  FilterGetFileSize(handle);
  FilterOptions(handle);
  // Read sizes from the input's bytes, so odd sizes (1, a byte short of a frame, larger
  // than the PCM buffer) all come up.
  static const int32_t kSizes[] = {1, 3, 4607, 4608, 16384, 100000, 96001, 777};
  std::vector<uint8_t> buffer(100000);
  size_t pick = 0;
  for (int reads = 0; reads < 100000; ++reads) {
    const int32_t request = kSizes[(size > 0 ? data[pick++ % size] : 0) % 8];
    if (ReadFilterInput(handle, buffer.data(), request) == 0) break;
  }
  ReadFilterInput(handle, buffer.data(), 16384);
  CloseFilterInput(handle);
  return "";
}

}  // namespace fuzz_entry
