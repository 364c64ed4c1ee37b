// Soak: one process does 10,000 open/read/close cycles of an MP3 file and then 1,000
// saves, all through the built plug-in loaded with dlopen, as a host running for a long
// session would. Every so often it prints the resident memory, the open descriptors and
// the handles seen so far; at the end, whether memory stayed within 1 MB of what it was
// after the warm-up, whether any descriptor was left open, and whether any handle came
// twice. Built and run by bench/soak.
//   soak_bench PLUGIN WORK_DIR
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/exports.h"

namespace {

// Measures a plug-in from outside, through function pointers looked up by name, and turns the
// result into an exit status. main first saves the source file that the open cycles then read, so
// that save must succeed before anything else can run. The open phase comes next, then the save
// phase, each judged against its own memory baseline. One Tally runs through the first save and
// both phases, so a handle given to a save and again to an open counts as a repeat.
constexpr int kOpenCycles = 10000;
constexpr int kSaves = 1000;
// Cycles and saves before the memory baseline is taken: codec tables, the allocator's
// pools and the handle table reach their working size in the first rounds.
constexpr int kOpenWarmUp = 1000;
constexpr int kSaveWarmUp = 100;
// Growth of exactly 1,048,576 bytes still passes, as the checks use <=.
constexpr long kFlatBytes = 1 << 20;
constexpr int kRateHz = 44100;
constexpr double kSeconds = 0.5;

// decltype takes just the types from the header, so the bench calls through these pointers and
// needs no link to the functions themselves.
struct Exports {
  decltype(&OpenFilterOutput) openOutput;
  decltype(&WriteFilterOutput) write;
  decltype(&CloseFilterOutput) closeOutput;
  decltype(&FilterWriteSpecialData) writeSpecial;
  decltype(&OpenFilterInput) openInput;
  decltype(&ReadFilterInput) read;
  decltype(&CloseFilterInput) closeInput;
  decltype(&FilterGetFirstSpecialData) firstSpecial;
  decltype(&FilterGetNextSpecialData) nextSpecial;
  decltype(&FilterUnderstandsFormat) understands;
};

// The second number in statm is the resident size in pages: 2,560 pages of 4,096 bytes give 10 MB.
// The result is 0 when the file can't be read.
long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

int OpenDescriptors() {
  int count = 0;
  // The folder has one entry per open descriptor, plus "." and "..", which the test on the first
  // character leaves out.
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(folder)) count += entry->d_name[0] != '.';
    closedir(folder);
    --count;  // the one opendir itself holds
  }
  return count;
}

// Half a second of two notes over a bass line, 16-bit stereo.
std::vector<int16_t> Music() {
  std::vector<int16_t> samples;
  // 22,050 frames, so 44,100 samples or 88,200 bytes; the lead changes note at frame 11,025.
  const int frames = static_cast<int>(kSeconds * kRateHz);
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / kRateHz;
    const double lead = std::sin(2 * M_PI * (n < frames / 2 ? 440.0 : 554.37) * t) * std::exp(-4 * t);
    const double bass = 0.4 * std::sin(2 * M_PI * 55.0 * t);
    // The sum stays within 1.4 either way, so the peak is below 12,600 and fits 16 bits. The lead
    // is weaker in the second channel, so the two channels differ.
    samples.push_back(static_cast<int16_t>(9000 * (lead + bass)));
    samples.push_back(static_cast<int16_t>(9000 * (0.6 * lead + bass)));
  }
  return samples;
}

// Every handle the opens gave, in a list sized (and touched) before the run, so the
// bench's own bookkeeping does not show as growth of the plug-in's memory.
struct Tally {
  // Room for 10,000 opens, 1,000 saves and the first save that makes the source: 11,001 handles.
  std::vector<uint32_t> handles = std::vector<uint32_t>(kOpenCycles + kSaves + 1, 0);
  size_t count = 0;
  long failures = 0;
  void Saw(uint32_t handle) {
    // Zero means a refused open. It is counted but not stored, or two refusals would look like a
    // repeated handle.
    if (handle == 0) {
      ++failures;
    } else if (count < handles.size()) {
      handles[count++] = handle;
    }
  }
  // Sorting puts equal handles side by side; one seen three times adds 2. The sorted copy takes
  // memory of its own, so call this after the last resident reading.
  long Repeats() const {
    std::vector<uint32_t> sorted(handles.begin(), handles.begin() + static_cast<long>(count));
    std::sort(sorted.begin(), sorted.end());
    long repeats = 0;
    for (size_t i = 1; i < sorted.size(); ++i) repeats += sorted[i] == sorted[i - 1];
    return repeats;
  }
};

bool Save(const Exports& x, const std::string& path, const std::vector<int16_t>& music, Tally& tally) {
  int32_t blockSize = 0;
  const uint32_t handle = x.openOutput(path.c_str(), kRateHz, 16, 2, 0, &blockSize, 0x40a6d103u);
  tally.Saw(handle);
  if (handle == 0) return false;
  x.writeSpecial(handle, "INFO", "IART", "Soak", 0);
  // Four bytes, three of them zero, come before the text, so strlen would give 1 here. The last
  // escape ends because S is no hex digit; a title starting with 0-9 or A-F would be drawn into
  // it.
  const char title[] = "\x01\x00\x00\x00Soak Title";
  x.writeSpecial(handle, "WAVE", "DISP", title, 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(music.data());
  const size_t total = music.size() * sizeof(int16_t);
  for (size_t at = 0; at < total; at += static_cast<size_t>(blockSize)) {
    // The last block may be short: if the plug-in asked for 4,608 bytes, 88,200 would go out as 19
    // full blocks and one of 648.
    const size_t chunk = total - at < static_cast<size_t>(blockSize) ? total - at : static_cast<size_t>(blockSize);
    x.write(handle, bytes + at, static_cast<int32_t>(chunk));
  }
  x.closeOutput(handle);
  return true;
}

bool OpenReadClose(const Exports& x, const std::string& path, std::vector<uint8_t>& buffer, Tally& tally) {
  if (x.understands(path.c_str()) == 0) return false;
  int32_t rateHz = 0, blockSize = 0;
  int16_t bits = 0, channels = 0;
  const uint32_t handle = x.openInput(path.c_str(), &rateHz, &bits, &channels, 0, &blockSize);
  tally.Saw(handle);
  if (handle == 0) return false;
  char text[64];
  SpecialData item{};
  // The plug-in gets this buffer through item, so text has to outlive the loop below. The items
  // and the PCM are fetched and dropped, as just the calls matter.
  item.dataBuffer = text;
  for (uint32_t more = x.firstSpecial(handle, &item); more != 0; more = x.nextSpecial(handle, &item)) {
  }
  while (x.read(handle, buffer.data(), static_cast<int32_t>(buffer.size())) > 0) {
  }
  x.closeInput(handle);
  return true;
}

void Report(const char* phase, int done, long residentBytes, int descriptors, const Tally& tally) {
  std::printf("%-6s %6d  resident %8.2f MB  descriptors %3d  handles issued %6zu\n", phase, done,
              residentBytes / 1048576.0, descriptors, tally.count);
  // Redirected output is buffered in blocks; without the flush, progress would show up late in a
  // log.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: soak_bench PLUGIN WORK_DIR\n");
    return 1;
  }
  // RTLD_NOW makes an unresolved function fail here, with a message from dlerror, and not in the
  // middle of the run.
  void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::fprintf(stderr, "soak_bench: %s\n", dlerror());
    return 1;
  }
  auto find = [&](const char* name) { return dlsym(plugin, name); };
  // Filled by position, so this list must keep the order of the fields in Exports.
  const Exports x{
      reinterpret_cast<decltype(&OpenFilterOutput)>(find("OpenFilterOutput")),
      reinterpret_cast<decltype(&WriteFilterOutput)>(find("WriteFilterOutput")),
      reinterpret_cast<decltype(&CloseFilterOutput)>(find("CloseFilterOutput")),
      reinterpret_cast<decltype(&FilterWriteSpecialData)>(find("FilterWriteSpecialData")),
      reinterpret_cast<decltype(&OpenFilterInput)>(find("OpenFilterInput")),
      reinterpret_cast<decltype(&ReadFilterInput)>(find("ReadFilterInput")),
      reinterpret_cast<decltype(&CloseFilterInput)>(find("CloseFilterInput")),
      reinterpret_cast<decltype(&FilterGetFirstSpecialData)>(find("FilterGetFirstSpecialData")),
      reinterpret_cast<decltype(&FilterGetNextSpecialData)>(find("FilterGetNextSpecialData")),
      reinterpret_cast<decltype(&FilterUnderstandsFormat)>(find("FilterUnderstandsFormat")),
  };
  const std::string work = argv[2];
  const std::string source = work + "/soak-source.mp3", saved = work + "/soak-save.mp3";
  const std::vector<int16_t> music = Music();
  std::vector<uint8_t> buffer(16384);
  Tally tally;

  // Taken after dlopen, so descriptors opened by loading don't count, but one that the first save
  // leaves open does.
  const int descriptorsAtStart = OpenDescriptors();
  if (!Save(x, source, music, tally)) {
    std::fprintf(stderr, "soak_bench: the first save failed\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  long baseline = 0, highest = 0;
  for (int cycle = 1; cycle <= kOpenCycles; ++cycle) {
    if (!OpenReadClose(x, source, buffer, tally)) ++tally.failures;
    const long resident = ResidentBytes();
    if (cycle == kOpenWarmUp) baseline = resident;
    // Keeps the peak and not the last value, so a passing rise counts too. With 12.0 MB at cycle
    // 1,000 and a peak of 12.4 MB later, growth is 0.4 MB; it is negative if memory shrank.
    if (cycle > kOpenWarmUp && resident > highest) highest = resident;
    if (cycle % 1000 == 0) Report("open", cycle, resident, OpenDescriptors(), tally);
  }
  const long openGrowth = highest - baseline;
  // Without this reset, a peak from the opens would be charged to the saves.
  highest = 0;
  for (int save = 1; save <= kSaves; ++save) {
    if (!Save(x, saved, music, tally)) ++tally.failures;
    const long resident = ResidentBytes();
    if (save == kSaveWarmUp) baseline = resident;
    if (save > kSaveWarmUp && resident > highest) highest = resident;
    if (save % 100 == 0) Report("save", save, resident, OpenDescriptors(), tally);
  }
  const long saveGrowth = highest - baseline;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int leaked = OpenDescriptors() - descriptorsAtStart;
  const long repeats = tally.Repeats();

  std::printf("\n%d open/read/close cycles and %d saves in %.0f s\n", kOpenCycles, kSaves, seconds);
  std::printf("memory after warm-up: opens grew %.2f MB, saves grew %.2f MB (flat means within 1 MB): %s\n",
              openGrowth / 1048576.0, saveGrowth / 1048576.0,
              openGrowth <= kFlatBytes && saveGrowth <= kFlatBytes ? "flat" : "GROWING");
  std::printf("descriptors left open: %d\n", leaked);
  std::printf("handles: %zu issued, %ld seen twice, %ld failed calls\n", tally.count, repeats,
              tally.failures);
  // A negative difference in descriptors fails as well, since leaked must be exactly 0.
  const bool ok = openGrowth <= kFlatBytes && saveGrowth <= kFlatBytes && leaked == 0 &&
                  repeats == 0 && tally.failures == 0;
  std::printf("%s\n", ok ? "soak: OK" : "soak: FAILED");
  return ok ? 0 : 1;
}
