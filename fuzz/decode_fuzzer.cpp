// libFuzzer target for the open path: arbitrary bytes become a file that goes through
// the probe, the open (which must succeed where the probe said yes), reads of sizes
// taken from the input, and the close. The parsers
// of the open (ID3v2, Xing/Info/VBRI with LAME's extension, the trailing APE, Lyrics3
// and ID3v2.4 tags) also get the bytes directly, so they are reached without a stream
// around them. Anything written to stderr on the way counts as a finding, like a crash.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode/stream_header.h"
#include "frame/exports.h"
#include "fuzz_support.h"
#include "tags/id3v2_tag.h"
#include "tags/trailing_tags.h"

namespace {

std::string gPath;
std::string gStderrPath;

// Probe, open, the three questions, reads to the end, close. A file that the probe
// claims must open: a host that was told yes and then gets no handle reports a damaged
// file.
void RunOpenPath(const uint8_t* data, size_t size) {
  uint32_t understands = FilterUnderstandsFormat(gPath.c_str());
  int32_t rateHz = 0, blockSize = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = OpenFilterInput(gPath.c_str(), &rateHz, &bits, &channels, 0, &blockSize);
  if (understands != 0 && handle == 0) {
    std::fprintf(stderr, "decode_fuzzer: the probe claimed a file that the open refused\n");
    std::abort();
  }
  if (handle == 0) return;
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
    int32_t request = kSizes[(size > 0 ? data[pick++ % size] : 0) % 8];
    if (ReadFilterInput(handle, buffer.data(), request) == 0) break;
  }
  ReadFilterInput(handle, buffer.data(), 16384);
  CloseFilterInput(handle);
}

struct Memory {
  const uint8_t* data;
  size_t size;
};

bool ReadMemory(void* source, int64_t offset, uint8_t* buffer, uint32_t bytes) {
  const auto* memory = static_cast<const Memory*>(source);
  if (offset < 0 || static_cast<uint64_t>(offset) + bytes > memory->size) return false;
  std::memcpy(buffer, memory->data + offset, bytes);
  return true;
}

// The parsers on their own, each on the whole input.
void RunParsers(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  TagFields fields{};
  tags::ReadId3v2SongInfo(copy.data(), copy.size(), fields);
  Memory memory{data, size};
  tags::LocateTrailingTags(ReadMemory, &memory, static_cast<int64_t>(size), 0);
  decode::FindStreamHeader(data, static_cast<uint32_t>(size), static_cast<int64_t>(size));
  char text[31];
  for (uint8_t encoding = 0; encoding < 4; ++encoding) {
    tags::ConvertId3v2Text(encoding, data, size, text, 30);
  }
}

// Runs the open path with stderr going to a file; the plug-in must never write to the
// host's stderr, so anything found there stops the run.
void RunWithStderrWatched(const uint8_t* data, size_t size) {
  fuzz_support::AbortOnStderrText("decode_fuzzer", fuzz_support::CaptureStderr(gStderrPath, [&] {
                                    RunParsers(data, size);
                                    RunOpenPath(data, size);
                                  }));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz_support::MakeRunFolder("decode");
  gPath = folder + "/input.mp3";
  gStderrPath = folder + "/stderr.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(gPath.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  RunWithStderrWatched(data, size);
  return 0;
}
