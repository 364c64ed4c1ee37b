// One encoder against the lame program, in the 32-bit Windows build: saves through the DLL
// (loaded with LoadLibrary, one encoder: no size announced), timed in this process, and
// the lame program (lame.exe, built from Debian's source for this target) on the same
// samples, started with CreateProcess and timed to its end; the two take turns. Run under
// Wine by bench/windows_encoder_speed_bench, which makes the inputs and lame.exe.
//   encoder_speed_bench PLUGIN.flt LAME.exe FOLDER RUNS
// FOLDER holds stereo.raw/.wav and mono.raw/.wav (44.1 kHz, 16 bits); the saves go there.
#include <algorithm>
#include <type_traits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "platform/win32.h"

namespace {

double Now() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::vector<unsigned char> ReadAll(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    unsigned char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
  }
  return bytes;
}

template <typename F>
F* Entry(HMODULE module, const char* name) {
  return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Plugin {
  decltype(&::OpenFilterOutput) open = nullptr;
  decltype(&::WriteFilterOutput) write = nullptr;
  decltype(&::CloseFilterOutput) close = nullptr;
};

// Seconds of one save, open to close; negative when the plug-in refused it.
double Save(const Plugin& plugin, const std::vector<unsigned char>& pcm, const std::string& out,
            int16_t channels, uint32_t word) {
  const double start = Now();
  int32_t blockBytes = 0;
  const uint32_t handle = plugin.open(out.c_str(), 44100, 16, channels, 0, &blockBytes, word);
  if (handle == 0 || blockBytes <= 0) return -1.0;
  for (size_t at = 0; at < pcm.size(); at += static_cast<size_t>(blockBytes)) {
    const size_t left = pcm.size() - at;
    plugin.write(handle, pcm.data() + at, static_cast<int32_t>(std::min(left, static_cast<size_t>(blockBytes))));
  }
  plugin.close(handle);
  return Now() - start;
}

// Seconds of one run of the command line, start to end; negative when it failed.
double Run(std::string commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const double start = Now();
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1.0;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status == 0 ? Now() - start : -1.0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct Case {
  const char* name;
  uint32_t word;  // CRC on, quality field 3: LAME's quality 4
  int16_t channels;
  const char* input;
  const char* lameOptions;
};
constexpr Case kCases[] = {
    {"default word, 128 kbit/s joint stereo", 0x40a6d103u, 2, "stereo", "-m j -b 128"},
    {"320 kbit/s joint stereo", 0xa0a6d103u, 2, "stereo", "-m j -b 320"},
    {"64 kbit/s mono", 0x20a4c103u, 1, "mono", "-m m -b 64"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: encoder_speed_bench PLUGIN.flt LAME.exe FOLDER RUNS\n");
    return 1;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  if (module == nullptr) {
    std::fprintf(stderr, "encoder_speed_bench: cannot load %s\n", argv[1]);
    return 1;
  }
  Plugin plugin;
  plugin.open = Entry<std::remove_pointer_t<decltype(plugin.open)>>(module, "OpenFilterOutput");
  plugin.write = Entry<std::remove_pointer_t<decltype(plugin.write)>>(module, "WriteFilterOutput");
  plugin.close = Entry<std::remove_pointer_t<decltype(plugin.close)>>(module, "CloseFilterOutput");
  if (plugin.open == nullptr || plugin.write == nullptr || plugin.close == nullptr) {
    std::fprintf(stderr, "encoder_speed_bench: the plug-in lacks its save entry points\n");
    return 1;
  }
  const std::string lame = argv[2];
  const std::string folder = argv[3];
  const int runs = std::max(1, std::atoi(argv[4]));

  for (const Case& c : kCases) {
    const std::vector<unsigned char> pcm = ReadAll(folder + "\\" + c.input + ".raw");
    std::vector<double> plugged, program;
    for (int i = 0; i < runs; ++i) {
      plugged.push_back(Save(plugin, pcm, folder + "\\save.mp3", c.channels, c.word));
      program.push_back(Run("\"" + lame + "\" --quiet --noreplaygain -t -p " + c.lameOptions + " -q 4 \"" +
                            folder + "\\" + c.input + ".wav\" \"" + folder + "\\lame.mp3\""));
      if (plugged.back() < 0.0 || program.back() < 0.0) {
        std::fprintf(stderr, "encoder_speed_bench: %s failed\n", plugged.back() < 0.0 ? "a save" : "lame.exe");
        return 1;
      }
    }
    const double p = Median(plugged), l = Median(program);
    std::printf("  %-40s plug-in %.2f s (best %.2f), lame %.2f s (best %.2f): %.2fx\n", c.name, p,
                *std::min_element(plugged.begin(), plugged.end()), l,
                *std::min_element(program.begin(), program.end()), l / p);
  }
  FreeLibrary(module);
  return 0;
}
