// libFuzzer target for the open path: arbitrary bytes become a file that goes through
// the probe, the open, reads of sizes taken from the input, and the close.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/exports.h"

namespace {

std::string gPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vrl-decode-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  setenv("VRLMPEG_PROFILE_DIR", folder, 1);
  gPath = std::string(folder) + "/input.mp3";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(gPath.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  FilterUnderstandsFormat(gPath.c_str());
  int32_t rateHz = 0, blockSize = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = OpenFilterInput(gPath.c_str(), &rateHz, &bits, &channels, 0, &blockSize);
  if (handle == 0) return 0;
  char text[64];
  FilterOptionsString(handle, text);
  FilterGetFileSize(handle);
  FilterOptions(handle);
  // Read sizes from the input's first bytes, so odd sizes (1, a byte short of a frame,
  // larger than the buffer) all come up.
  static const int32_t kSizes[] = {1, 3, 4607, 4608, 16384, 100000, 96001, 777};
  std::vector<uint8_t> buffer(100000);
  size_t pick = 0;
  for (int reads = 0; reads < 100000; ++reads) {
    int32_t request = kSizes[(size > 0 ? data[pick++ % size] : 0) % 8];
    if (ReadFilterInput(handle, buffer.data(), request) == 0) break;
  }
  ReadFilterInput(handle, buffer.data(), 16384);
  CloseFilterInput(handle);
  return 0;
}
