// Save throughput as a host sees it: the built plug-in loaded with dlopen, raw 16-bit PCM
// handed to WriteFilterOutput in the blocks OpenFilterOutput asks for. Prints the seconds
// of the whole save (open to close). Built and run by bench/save_bench and
// bench/long_save_bench. The size announced to the open is the PCM's length, or
// ANNOUNCED_BYTES when given (0 makes a long save run on one encoder).
//   save_bench PLUGIN RAW OUT.mp3 RATE CHANNELS WORD [ANNOUNCED_BYTES]
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame/exports.h"

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: save_bench PLUGIN RAW OUT.mp3 RATE CHANNELS WORD [ANNOUNCED_BYTES]\n");
    return 1;
  }
  void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::fprintf(stderr, "save_bench: %s\n", dlerror());
    return 1;
  }
  auto open = reinterpret_cast<decltype(&OpenFilterOutput)>(dlsym(plugin, "OpenFilterOutput"));
  auto write = reinterpret_cast<decltype(&WriteFilterOutput)>(dlsym(plugin, "WriteFilterOutput"));
  auto close = reinterpret_cast<decltype(&CloseFilterOutput)>(dlsym(plugin, "CloseFilterOutput"));

  std::vector<unsigned char> pcm;
  if (FILE* in = std::fopen(argv[2], "rb")) {
    unsigned char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), in)) > 0;) pcm.insert(pcm.end(), chunk, chunk + n);
    std::fclose(in);
  }
  const auto rateHz = static_cast<int32_t>(std::atoi(argv[4]));
  const auto channels = static_cast<int16_t>(std::atoi(argv[5]));
  const auto word = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 0));
  const auto announced =
      argc == 8 ? static_cast<int32_t>(std::atol(argv[7])) : static_cast<int32_t>(pcm.size());

  const auto start = std::chrono::steady_clock::now();
  int32_t blockSize = 0;
  const uint32_t handle = open(argv[3], rateHz, 16, channels, announced, &blockSize, word);
  if (handle == 0 || blockSize <= 0) {
    std::fprintf(stderr, "save_bench: the plug-in refused the save\n");
    return 1;
  }
  for (size_t at = 0; at < pcm.size(); at += static_cast<size_t>(blockSize)) {
    const size_t left = pcm.size() - at;
    write(handle, pcm.data() + at, static_cast<int32_t>(left < static_cast<size_t>(blockSize) ? left : blockSize));
  }
  close(handle);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", seconds.count());
  dlclose(plugin);
  return 0;
}
