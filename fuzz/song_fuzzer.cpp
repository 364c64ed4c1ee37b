// libFuzzer target for song information: the input becomes a run of FilterWriteSpecialData
// calls (list types and chunk ids, known ones and random ones, with random text), given
// to a save of a short stretch of audio; the close writes the ID3v1 tag, and the file is
// opened again and its song information read back. Anything written to stderr on the way
// counts as a finding, like a crash.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "fuzz_support.h"
#include "frame/options_word.h"

namespace {

std::string gPath;
std::string gStderrPath;

// The names a host sends, and near misses of them.
const char* const kListTypes[] = {"INFO", "WAVE", "info", "INF", "INFOX", ""};
const char* const kChunkIds[] = {"IART", "INAM", "ICMT", "ICRD", "ISBJ", "IGNR", "DISP",
                                 "ISFT", "iart", "DIS",  "ISBJX", ""};

// A host hands zero-terminated names and chunk data followed by a terminator; a DISP
// chunk starts with its 4-byte clipboard format, so every buffer holds at least that.
std::string Name(FuzzedDataProvider& input, const char* const* known, size_t knownCount) {
  if (input.ConsumeBool()) return known[input.ConsumeIntegralInRange<size_t>(0, knownCount - 1)];
  std::string name = input.ConsumeRandomLengthString(8);
  return name.substr(0, std::strlen(name.c_str()));
}

std::vector<uint8_t> ChunkData(FuzzedDataProvider& input) {
  std::vector<uint8_t> data;
  if (input.ConsumeBool()) {
    const uint32_t format = input.ConsumeBool() ? 1u : input.ConsumeIntegral<uint32_t>();
    data.resize(sizeof(format));
    std::memcpy(data.data(), &format, sizeof(format));
  }
  const std::string text = input.ConsumeRandomLengthString(80);
  data.insert(data.end(), text.begin(), text.end());
  data.insert(data.end(), 4, 0);
  return data;
}

void ReadSongInformationBack() {
  int32_t rateHz = 0, blockSize = 0;
  int16_t bits = 0, channels = 0;
  const uint32_t handle = OpenFilterInput(gPath.c_str(), &rateHz, &bits, &channels, 0, &blockSize);
  if (handle == 0) return;
  char buffer[64];
  SpecialData item{};
  item.dataBuffer = buffer;
  for (uint32_t more = FilterGetFirstSpecialData(handle, &item); more != 0;
       more = FilterGetNextSpecialData(handle, &item)) {
    if (item.dataLength > sizeof(buffer)) std::abort();  // the host's buffer is 35 bytes at least
  }
  CloseFilterInput(handle);
}

void RunOnce(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool stereo = input.ConsumeBool();
  int32_t blockSize = 0;
  const uint32_t handle = OpenFilterOutput(gPath.c_str(), 22050, 16, stereo ? 2 : 1, 0, &blockSize,
                                           options::DefaultOptionsWord);
  if (handle == 0) std::abort();  // a plain save of plain audio must open

  // A quarter of a second of quiet noise, so the file has frames before its tag.
  std::vector<int16_t> pcm(22050 / 4 * (stereo ? 2 : 1));
  uint32_t state = 1;
  for (int16_t& sample : pcm) sample = static_cast<int16_t>((state = state * 1103515245u + 12345u) >> 20);
  const int32_t pcmBytes = static_cast<int32_t>(pcm.size() * sizeof(int16_t));

  bool written = false;
  while (input.remaining_bytes() > 0) {
    const std::string listType = Name(input, kListTypes, std::size(kListTypes));
    const std::string chunkId = Name(input, kChunkIds, std::size(kChunkIds));
    const std::vector<uint8_t> chunk = ChunkData(input);
    FilterWriteSpecialData(handle, listType.c_str(), chunkId.c_str(), chunk.data(), 0);
    // Song information may come before, between or after the audio.
    if (!written && input.ConsumeBool()) {
      WriteFilterOutput(handle, pcm.data(), pcmBytes);
      written = true;
    }
  }
  if (!written) WriteFilterOutput(handle, pcm.data(), pcmBytes);
  CloseFilterOutput(handle);
  ReadSongInformationBack();
}

// The plug-in must never write to the host's stderr, so anything found there stops the run.
void RunWithStderrWatched(const uint8_t* data, size_t size) {
  fuzz_support::AbortOnStderrText("song_fuzzer",
                                  fuzz_support::CaptureStderr(gStderrPath, [&] { RunOnce(data, size); }));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz_support::MakeRunFolder("song");
  unsetenv("VRLMPEG_DIALOG_SCRIPT");
  unsetenv("VRLMPEG_DIALOG_LOG");
  gPath = folder + "/song.mp3";
  gStderrPath = folder + "/stderr.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunWithStderrWatched(data, size);
  return 0;
}
