// Memory of one long save: loads the plug-in with dlopen, as a host does, announces and
// saves SECONDS of 44.1 kHz 16-bit stereo at the default word in 16384-byte blocks, and
// prints what the save added over the process's baseline: the peak resident memory
// (VmHWM against VmRSS before the open) and the peak heap in use (glibc's mallinfo2, all
// arenas, sampled after every write and before the close). The thread count is
// $VRLMPEG_SAVE_THREADS; bench/save_memory_bench runs one process per count. Not a test.
//   save_memory_bench PLUGIN OUT.mp3 SECONDS
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "frame/exports.h"

namespace {

constexpr int32_t kRateHz = 44100;
constexpr int16_t kChannels = 2;
constexpr uint32_t kDefaultWord = 0x40a6d103u;
// Decimal megabytes, as the README states memory.
constexpr double kMegabyte = 1e6;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), as bytes.
long StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      return std::atol(line.c_str() + field.size() + 1) * 1024;
    }
  }
  return -1;
}

size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

// One second of a chord, so the encoder works as on music (silence would be cheaper).
std::vector<int16_t> ChordSecond() {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<int16_t> pcm(static_cast<size_t>(kRateHz) * kChannels);
  for (int i = 0; i < kRateHz; ++i) {
    const double t = static_cast<double>(i) / kRateHz;
    const double left = std::sin(2 * kPi * 261.63 * t) + std::sin(2 * kPi * 392.0 * t);
    const double right = std::sin(2 * kPi * 329.63 * t) + std::sin(2 * kPi * 523.25 * t);
    pcm[2 * i] = static_cast<int16_t>(left * 6000);
    pcm[2 * i + 1] = static_cast<int16_t>(right * 6000);
  }
  return pcm;
}

template <typename T>
T Find(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "save_memory_bench: %s not exported\n", name);
    std::exit(1);
  }
  return reinterpret_cast<T>(symbol);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: save_memory_bench PLUGIN OUT.mp3 SECONDS\n");
    return 1;
  }
  void* library = dlopen(argv[1], RTLD_NOW);
  if (library == nullptr) {
    std::fprintf(stderr, "save_memory_bench: %s\n", dlerror());
    return 1;
  }
  const auto openOutput = Find<decltype(&OpenFilterOutput)>(library, "OpenFilterOutput");
  const auto write = Find<decltype(&WriteFilterOutput)>(library, "WriteFilterOutput");
  const auto closeOutput = Find<decltype(&CloseFilterOutput)>(library, "CloseFilterOutput");
  const double seconds = std::atof(argv[3]);
  const std::vector<int16_t> chord = ChordSecond();
  const auto* chordBytes = reinterpret_cast<const uint8_t*>(chord.data());
  const size_t chordSize = chord.size() * sizeof(int16_t);
  const auto total = static_cast<int64_t>(seconds * kRateHz) * kChannels * 2;
  std::vector<uint8_t> block;

  const long baseRss = StatusBytes("VmRSS");
  const size_t baseHeap = HeapInUse();
  int32_t blockSize = 0;
  const uint32_t handle = openOutput(argv[2], kRateHz, 16, kChannels, static_cast<int32_t>(total),
                                     &blockSize, kDefaultWord);
  if (handle == 0) {
    std::fprintf(stderr, "save_memory_bench: the open failed\n");
    return 1;
  }
  size_t peakHeap = HeapInUse();
  for (int64_t at = 0; at < total;) {
    const auto bytes = static_cast<size_t>(std::min<int64_t>(blockSize, total - at));
    block.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) block[i] = chordBytes[(static_cast<size_t>(at) + i) % chordSize];
    if (write(handle, block.data(), static_cast<int32_t>(bytes)) != static_cast<int32_t>(bytes)) {
      std::fprintf(stderr, "save_memory_bench: a write failed\n");
      return 1;
    }
    at += static_cast<int64_t>(bytes);
    peakHeap = std::max(peakHeap, HeapInUse());
  }
  closeOutput(handle);
  const char* threads = std::getenv("VRLMPEG_SAVE_THREADS");
  std::printf("threads %-3s  %5.0f s  peak resident +%6.1f MB  peak heap in use +%6.1f MB\n",
              threads != nullptr ? threads : "-", seconds,
              static_cast<double>(StatusBytes("VmHWM") - baseRss) / kMegabyte,
              static_cast<double>(peakHeap - baseHeap) / kMegabyte);
  return 0;
}
