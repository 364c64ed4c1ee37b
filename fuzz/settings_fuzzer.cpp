// libFuzzer target for the settings file: the input's tail becomes varomp3.ini byte for
// byte; its head picks a source format and a word. Then everything that reads the file
// runs over it: settings completion for all three callers, the saved rate, the preset
// lookup by word, every preset taken apart and decoded, and the options dialog driven by
// a script that opens the preset list, picks an entry and presses OK. Anything written to
// stderr on the way counts as a finding, like a crash.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialog/dialog_templates.h"
#include "dialog/presets.h"
#include "frame/exports.h"
#include "fuzz_support.h"
#include "frame/lifecycle.h"
#include "frame/settings.h"

namespace {

std::string gIniPath;
std::string gScriptPath;
std::string gStderrPath;

// Rates the options dialog meets from hosts, and a few it should shrug off.
constexpr int32_t kRatesHz[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000,
                                8000,  96000, 1,     0,     -44100};

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

void ReadEverySetting(options::OptionsWord word) {
  settings::SettingsWereSaved();
  settings::ReadSavedSampleRateHz();
  settings::FindPresetByOptions(word);
  for (int channels : {1, 2, 0, 7}) {
    for (auto caller : {settings::SettingsCaller::GetOptions, settings::SettingsCaller::OpenOutput,
                        settings::SettingsCaller::OpenInput}) {
      options::OptionsWord completed = word;
      settings::ApplySettingsToOptions(completed, channels, caller);
    }
  }
}

void LoadEveryPreset() {
  for (int number = 1; number <= dialog::kPresetSlots; ++number) {
    dialog::Preset preset;
    if (!dialog::ParsePresetValue(dialog::ReadPresetValue(number), preset)) continue;
    dialog::DecodePresetText(preset.name);
    dialog::DecodePresetText(preset.description);
  }
  dialog::FreePresetNumber();
}

// The dialog as a user meets it: the preset list opened (focused), one entry picked,
// OK pressed. A word of 0 makes the dialog start from the settings file.
void RunOptionsDialog(int32_t rateHz, int32_t channels, int32_t bits, uint32_t word, int entry) {
  WriteFile(gScriptPath, "focus " + std::to_string(dialog::kIdPresetList) + "\nselect " +
                             std::to_string(dialog::kIdPresetList) + " " + std::to_string(entry) +
                             "\nclick " + std::to_string(dialog::kIdOk) + "\n");
  FilterGetOptions(nullptr, frame::ModuleHandle(), rateHz, channels, bits, word);
}

void RunOnce(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int32_t rateHz = input.PickValueInArray(kRatesHz);
  const int32_t channels = input.ConsumeIntegralInRange<int32_t>(0, 3);
  const int32_t bits = input.PickValueInArray({16, 32, 8, 24});
  const uint32_t word = input.ConsumeBool() ? 0 : input.ConsumeIntegral<uint32_t>();
  const int entry = input.ConsumeIntegralInRange<int>(0, 20);
  const std::string ini = input.ConsumeRemainingBytesAsString();

  WriteFile(gIniPath, ini);
  ReadEverySetting(word);
  LoadEveryPreset();
  RunOptionsDialog(rateHz, channels, bits, word, entry);
  // OK rewrote the file; the readers go over what it wrote too.
  ReadEverySetting(word);
  LoadEveryPreset();
}

// What the run wrote to stderr, less the script driver's own complaints about the script
// (an entry number past the end of the list the file gave): those speak of the fuzzer's
// script, not of the plug-in.
std::string PlugInsOwnLines(const std::string& text) {
  std::string kept;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(at, 19, "dialog script line ") != 0) kept += text.substr(at, end - at);
    at = end;
  }
  return kept;
}

// The plug-in must never write to the host's stderr, so anything found there stops the run.
void RunWithStderrWatched(const uint8_t* data, size_t size) {
  fuzz_support::AbortOnStderrText(
      "settings_fuzzer", PlugInsOwnLines(fuzz_support::CaptureStderr(gStderrPath, [&] { RunOnce(data, size); })));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz_support::MakeRunFolder("settings");
  gIniPath = folder + "/" + settings::kFileName;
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
