// The settings readers: section "MP3 Filter" into an options word for each of its three
// callers, the number rule for text, and the lookup of a preset by its word.
#include "frame/settings.h"

#include <cstdio>

#include "platform/profile.h"

namespace settings {
namespace {

using options::Field;
using options::OptionsWord;

// The sample rate that the options dialog last confirmed, when it never did.
constexpr int32_t kDefaultSampleRateHz = 44100;
// Read with default -1: any other value means the options dialog saved settings once.
constexpr int32_t kAbsentMarker = -1;

constexpr int kPresetSlots = 127;
// Preset values are read with at most 766 characters (and a terminator).
constexpr uint32_t kPresetValueBytes = 767;

uint32_t ReadInt(const char* key, int32_t defaultValue) {
  return platform::ProfileGetInt(kFilterSection, key, defaultValue, kFileName);
}

// How a value read from the file becomes a field.
enum class Conversion {
  LowBits,  // the bits that fit the field
  NonZero,  // 1 for any value but 0
};

struct KeyRule {
  const char* key;
  Field field;
  int32_t defaultValue;
  Conversion conversion;
};

// Steps 4 to 9, which every caller reads.
constexpr KeyRule kCommonKeys[] = {
    {"Quality", options::Quality, 3, Conversion::LowBits},
    {"Padding", options::Padding, 0, Conversion::LowBits},
    {"Emphasis", options::Emphasis, 0, Conversion::LowBits},
    {"CRC", options::CRC, 1, Conversion::LowBits},
    {"OriginalBit", options::OriginalBit, 0, Conversion::LowBits},
    {"CopyrightBit", options::CopyrightBit, 0, Conversion::LowBits},
    {"PrivateBit", options::PrivateBit, 0, Conversion::LowBits},
    {"NoIntStereoQ", options::NoIntStereoQ, 0, Conversion::LowBits},
    {"NoDownmixQ", options::NoDownmixQ, 1, Conversion::LowBits},
};
constexpr KeyRule kStereoMode{"StereoMode", options::StereoMode, 0, Conversion::LowBits};
constexpr KeyRule kHuffman{"Huffman", options::Huffman, 1, Conversion::NonZero};
constexpr KeyRule kShowPrefOnly{"ShowPrefOnly", options::ShowPrefOnly, 0, Conversion::NonZero};

void Apply(OptionsWord& word, const KeyRule& rule) {
  uint32_t value = ReadInt(rule.key, rule.defaultValue);
  if (rule.conversion == Conversion::NonZero) value = value != 0 ? 1 : 0;
  word = options::Set(word, rule.field, value);  // Set keeps only the field's bits
}

}  // namespace

bool SettingsWereSaved() {
  return ReadInt(kStereoMode.key, kAbsentMarker) != static_cast<uint32_t>(kAbsentMarker);
}

void ApplySettingsToOptions(OptionsWord& word, int channels, SettingsCaller caller) {
  // A channel count other than 2 (3 or 0 included) counts as one channel here, but only
  // a true one-channel source skips the stereo mode.
  word = options::Set(word, options::TwoChannels, channels == 2 ? 1 : 0);
  if (caller != SettingsCaller::OpenInput) {
    if (channels == 1) {
      word = options::Set(word, options::StereoMode, 0);
    } else {
      Apply(word, kStereoMode);
    }
    Apply(word, kHuffman);
  }
  // The dialog keeps its start word's ShowPrefOnly; the stream paths take the saved one.
  if (caller != SettingsCaller::GetOptions) Apply(word, kShowPrefOnly);
  for (const KeyRule& rule : kCommonKeys) Apply(word, rule);
}

uint32_t ReadSavedSampleRateHz() { return ReadInt("SampleRate", kDefaultSampleRateHz); }

uint32_t ReadNumberModulo32(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  // White space as the C locale knows it, whatever locale the process runs in.
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t total = 0;  // unsigned: wraps modulo 2^32 instead of clamping
  for (; *p >= '0' && *p <= '9'; ++p) total = total * 10u + static_cast<uint32_t>(*p - '0');
  return negative ? 0u - total : total;
}

int FindPresetByOptions(OptionsWord word) {
  char value[kPresetValueBytes];
  for (int n = 1; n <= kPresetSlots; ++n) {
    char key[16];
    std::snprintf(key, sizeof(key), "Item%d", n);
    platform::ProfileGetString(kPresetSection, key, "", value, sizeof(value), kFileName);
    if (value[0] != '\0' && ReadNumberModulo32(value) == word) return n;
  }
  return 0;
}

}  // namespace settings
