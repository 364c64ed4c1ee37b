// Decode throughput through the plug-in's entry points beside the mpg123 program on the
// same file, the time of the probe, the open (with its size question) and the close on
// each file, and the peak memory of a pass, measured in a child process per file so
// that a short and a long file can be compared.
//   decode_bench PLUGIN.flt FILE.mp3 [MORE.mp3 ...]
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Open = uint32_t (*)(const char*, int32_t*, int16_t*, int16_t*, int32_t, int32_t*);
using Read = int32_t (*)(uint32_t, void*, int32_t);
using Close = void (*)(uint32_t);
using Probe = uint32_t (*)(const char*);
using Size = int32_t (*)(uint32_t);

struct Plugin {
  Open open;
  Read read;
  Close close;
  Probe probe;
  Size size;
};

Plugin Load(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "decode_bench: %s\n", dlerror());
    std::exit(1);
  }
  return {reinterpret_cast<Open>(dlsym(module, "OpenFilterInput")),
          reinterpret_cast<Read>(dlsym(module, "ReadFilterInput")),
          reinterpret_cast<Close>(dlsym(module, "CloseFilterInput")),
          reinterpret_cast<Probe>(dlsym(module, "FilterUnderstandsFormat")),
          reinterpret_cast<Size>(dlsym(module, "FilterGetFileSize"))};
}

// One whole pass in the host's block size; the PCM bytes delivered.
int64_t Pass(const Plugin& plugin, const char* file) {
  int32_t rate = 0, block = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = plugin.open(file, &rate, &bits, &channels, 0, &block);
  if (handle == 0) return -1;
  std::vector<char> buffer(static_cast<size_t>(block));
  int64_t total = 0;
  int32_t got = 0;
  while ((got = plugin.read(handle, buffer.data(), block)) > 0) total += got;
  plugin.close(handle);
  return total;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few runs, against noise from other work on the machine.
template <typename F>
double BestSeconds(int runs, F run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, Seconds(start));
  }
  return best;
}

// Microseconds of the probe, and of an open that asks the size and closes again: what a
// host does to list a file. The best of many runs.
void PrintOpenTimes(const Plugin& plugin, const char* file, int kRuns = 50) {
  double probe = BestSeconds(kRuns, [&] { plugin.probe(file); });
  int32_t size = 0;
  double open = BestSeconds(kRuns, [&] {
    int32_t rate = 0, block = 0;
    int16_t bits = 0, channels = 0;
    uint32_t handle = plugin.open(file, &rate, &bits, &channels, 0, &block);
    size = plugin.size(handle);
    plugin.close(handle);
  });
  std::printf("%s: probe %.0f us, open+size+close %.0f us (size %d bytes of PCM)\n", file, probe * 1e6,
              open * 1e6, size);
}

long PeakKilobytesOfPass(const char* pluginPath, const char* file, long* baseline) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    Plugin plugin = Load(pluginPath);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    long values[2] = {usage.ru_maxrss, 0};
    Pass(plugin, file);
    getrusage(RUSAGE_SELF, &usage);
    values[1] = usage.ru_maxrss;
    if (write(pipeEnds[1], values, sizeof(values)) != sizeof(values)) _exit(1);
    _exit(0);
  }
  long values[2] = {-1, -1};
  close(pipeEnds[1]);
  if (read(pipeEnds[0], values, sizeof(values)) != sizeof(values)) values[1] = -1;
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  *baseline = values[0];
  return values[1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: decode_bench PLUGIN.flt [--open-times] FILE.mp3 [MORE.mp3 ...]\n");
    return 1;
  }
  Plugin plugin = Load(argv[1]);
  if (std::string(argv[2]) == "--open-times") {
    // Only the probe and the open, a few runs each: for files whose tags make them large.
    for (int i = 3; i < argc; ++i) PrintOpenTimes(plugin, argv[i], 5);
    return 0;
  }
  const char* first = argv[2];
  int64_t bytes = Pass(plugin, first);
  if (bytes < 0) {
    std::fprintf(stderr, "decode_bench: cannot open %s\n", first);
    return 1;
  }
  constexpr int kRuns = 3;
  double ours = BestSeconds(kRuns, [&] { Pass(plugin, first); });
  // The mpg123 program plays gapless, as the plug-in now delivers LAME-tagged files.
  std::string command = std::string("mpg123 -q -e s16 -O /dev/null '") + first + "'";
  double theirs = BestSeconds(kRuns, [&] {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "decode_bench: mpg123 failed\n");
  });
  std::printf("file: %s\n", first);
  std::printf("pcm bytes: %lld\n", static_cast<long long>(bytes));
  std::printf("plug-in: %.3f s (%.1f MB/s of PCM)\n", ours, bytes / ours / 1e6);
  std::printf("mpg123 program: %.3f s (%.1f MB/s of PCM)\n", theirs, bytes / theirs / 1e6);
  std::printf("time ratio plug-in / mpg123: %.2f\n", ours / theirs);
  for (int i = 2; i < argc; ++i) PrintOpenTimes(plugin, argv[i]);
  for (int i = 2; i < argc; ++i) {
    long baseline = 0;
    long peak = PeakKilobytesOfPass(argv[1], argv[i], &baseline);
    std::printf("peak memory of a pass over %s: %ld KB (%ld KB before the open)\n", argv[i],
                peak, baseline);
  }
  return 0;
}
