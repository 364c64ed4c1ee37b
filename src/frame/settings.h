// The settings file "varomp3.ini": reading its "MP3 Filter" section into an options word,
// the one rule for reading numbers back from text, and the lookup of a preset by word.
#pragma once
#include <cstdint>
#include "frame/options_word.h"

namespace settings {

constexpr const char* kFileName = "varomp3.ini";
constexpr const char* kFilterSection = "MP3 Filter";
constexpr const char* kPresetSection = "Presets";

// The three readers of the settings, which differ in what they take from the file.
enum class SettingsCaller {
  GetOptions,  // the options dialog's start word
  OpenOutput,  // completing a word that came from an opened stream
  OpenInput,   // the word of a freshly opened stream
};

// True once the options dialog has saved settings ("StereoMode" present).
bool SettingsWereSaved();

// Fills the settings fields of word for a source of the given channel count, as the
// caller needs them. It does not touch SampleRateCode: each caller sets that itself
// (OpenOutput from ReadSavedSampleRateHz()).
void ApplySettingsToOptions(options::OptionsWord& word, int channels, SettingsCaller caller);

// "SampleRate" of the settings, default 44100.
uint32_t ReadSavedSampleRateHz();

// Optional blanks, an optional sign, decimal digits accumulated modulo 2^32; stops at
// the first other character. So an unsigned word written in decimal reads back whole.
uint32_t ReadNumberModulo32(const char* text);

// The lowest n in 1..127 whose "Item<n>" preset value begins with the number word;
// 0 when none does.
int FindPresetByOptions(options::OptionsWord word);

}  // namespace settings
