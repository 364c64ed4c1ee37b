// libFuzzer target for the save path: the input picks an options word (0 runs the options
// dialog, which a script confirms or cancels), a sample rate, a channel count, bits per
// sample and the size argument, then a run of writes of random block sizes (down to a few
// bytes, cut anywhere in a sample frame) carrying the input's bytes as PCM (float samples
// salted with NaN, infinities and huge values), and the close. Anything written to stderr
// on the way counts as a finding, like a crash.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "fuzz_support.h"
#include "frame/options_word.h"

namespace {

std::string gPath;
std::string gScriptPath;
std::string gStderrPath;

constexpr int32_t kRatesHz[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
// The most PCM one input may hand over, so that one run stays quick.
constexpr size_t kMaxPcmBytes = 1 << 20;

constexpr float kOddFloats[] = {std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::denorm_min(),
                                1e30f,
                                -32768.0f,
                                32768.0f};

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

uint32_t Word(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return 0;
    case 1: return options::DefaultOptionsWord;
    case 2: return options::DefaultOptionsWord ^ input.ConsumeIntegral<uint32_t>();
    default: return input.ConsumeIntegral<uint32_t>();
  }
}

int32_t RateHz(FuzzedDataProvider& input) {
  if (input.ConsumeIntegralInRange<int>(0, 7) != 0) return input.PickValueInArray(kRatesHz);
  return input.ConsumeIntegral<int32_t>();
}

int16_t Channels(FuzzedDataProvider& input) {
  if (input.ConsumeIntegralInRange<int>(0, 7) != 0) return input.ConsumeBool() ? 2 : 1;
  return input.ConsumeIntegral<int16_t>();
}

int16_t Bits(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: case 1: return 16;
    case 2: case 3: return 32;
    default: return input.ConsumeIntegral<int16_t>();
  }
}

// Some float samples of the block become NaN, infinities or values far past full scale.
void SaltFloats(FuzzedDataProvider& input, std::vector<uint8_t>& block) {
  const size_t samples = block.size() / sizeof(float);
  if (samples == 0) return;
  const int salt = input.ConsumeIntegralInRange<int>(0, 8);
  for (int i = 0; i < salt; ++i) {
    const size_t at = input.ConsumeIntegralInRange<size_t>(0, samples - 1);
    const float odd = input.PickValueInArray(kOddFloats);
    std::memcpy(block.data() + at * sizeof(float), &odd, sizeof(odd));
  }
}

void RunOnce(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t word = Word(input);
  const int32_t rateHz = RateHz(input);
  const int16_t channels = Channels(input);
  const int16_t bits = Bits(input);
  const int32_t sizeArgument = input.ConsumeIntegral<int32_t>();
  // The options dialog, when the word asks for it: OK or cancel.
  WriteFile(gScriptPath, input.ConsumeBool() ? "click 1\n" : "");

  int32_t blockSize = 0;
  const uint32_t handle =
      OpenFilterOutput(gPath.c_str(), rateHz, bits, channels, sizeArgument, &blockSize, word);
  if (handle == 0) return;
  FilterGetFileSize(handle);
  FilterOptions(handle);

  const int frameBytes = (channels > 0 ? channels : 1) * (bits == 32 ? 4 : 2);
  size_t handedOver = 0;
  while (input.remaining_bytes() > 0 && handedOver < kMaxPcmBytes) {
    // Mostly whole sample frames, as hosts send them; sometimes any count at all, and
    // sometimes a few bytes, which end inside a sample frame more often than not.
    const int kind = input.ConsumeIntegralInRange<int>(0, 7);
    size_t bytes = kind == 0 ? input.ConsumeIntegralInRange<size_t>(1, 17)
                             : input.ConsumeIntegralInRange<size_t>(0, 70000);
    if (kind > 2) bytes -= bytes % static_cast<size_t>(frameBytes);
    std::vector<uint8_t> block = input.ConsumeBytes<uint8_t>(bytes);
    // A short tail is repeated, so big blocks come up with small inputs too.
    if (!block.empty() && block.size() < bytes) {
      const size_t have = block.size();
      block.resize(bytes);
      for (size_t i = have; i < bytes; ++i) block[i] = block[i % have];
    }
    if (bits == 32) SaltFloats(input, block);
    WriteFilterOutput(handle, block.empty() ? nullptr : block.data(),
                      static_cast<int32_t>(block.size()));
    handedOver += block.size();
  }
  CloseFilterOutput(handle);
}

// The plug-in must never write to the host's stderr, so anything found there stops the run.
void RunWithStderrWatched(const uint8_t* data, size_t size) {
  fuzz_support::AbortOnStderrText("save_fuzzer",
                                  fuzz_support::CaptureStderr(gStderrPath, [&] { RunOnce(data, size); }));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz_support::MakeRunFolder("save");
  gPath = folder + "/save.mp3";
  gScriptPath = folder + "/dialog.txt";
  gStderrPath = folder + "/stderr.txt";
  setenv("VRLMPEG_DIALOG_SCRIPT", gScriptPath.c_str(), 1);
  unsetenv("VRLMPEG_DIALOG_LOG");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunWithStderrWatched(data, size);
  return 0;
}
