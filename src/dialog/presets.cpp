// The preset store: the default presets, the escaping and composing of stored values,
// and the file operations that list, add and delete presets by number.
#include "dialog/presets.h"

#include <cstdio>
#include <vector>

#include "frame/settings.h"
#include "platform/profile.h"
#include "platform/ui.h"

namespace dialog {
namespace {

using options::OptionsWord;

// Keeps numbered presets as one-line text values in a section of the settings file and holds no
// copy in memory, so each operation goes to the file itself. Writing passes through
// ComposePresetValue, which cuts and escapes the text and joins it to the options word; reading
// passes through ReadPresetValue and ParsePresetValue, and DecodePresetText turns the escaped text
// back. An empty value is what marks a number as free, and adding and deleting both rest on that.
constexpr const char* kInitKey = "Init";
constexpr const char* kInitialisedText = "2";
constexpr char kBlank = ' ';

// The cast matters where plain char is signed: 0xA7 or 0xB7 would otherwise be negative and pass
// for a control byte.
bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20; }

// The stored form of one byte: itself, or an escape pair.
void AppendEscaped(std::string& out, char c) {
  if (c == kPresetEscape) {
    out += kPresetEscape;
    out += kPresetEscape;
  } else if (IsControlByte(c)) {
    out += kPresetEscape;
    // A tab, 0x09, becomes 0x4A. The results span 0x41 to 0x60, so this second byte can't be
    // mistaken for a doubled escape byte.
    out += static_cast<char>(static_cast<unsigned char>(c) + kControlEscapeOffset);
  } else {
    out += c;
  }
}

// Must agree with AppendEscaped, because ComposePresetValue measures with this before it appends.
size_t EscapedSize(char c) { return c == kPresetEscape || IsControlByte(c) ? 2 : 1; }

bool WritePresetValue(int number, const char* value) {
  return platform::ProfileWriteString(settings::kPresetSection, PresetKey(number).c_str(), value,
                                      settings::kFileName);
}

}  // namespace

const DefaultPreset kDefaultPresets[kDefaultPresetCount] = {
    {1084674307u, "128 Kbps Stereo (Fast / FM Radio)",
     "128 Kbps is the internet MP3 'standard' for music and is comparable to FM radio broadcast."},
    {1353105667u, "160 Kbps Stereo (Fast)",
     "160 Kbps is slightly higher quality than the internet MP3 'standard'.  Use this if saving at 128 kbps still sounds bad in parts."},
    {1621541123u, "192 Kbps Stereo (Fast)",
     "192 kbps will sound near CD quality for most music.  It is much higher than the internet MP3 'standard'."},
    {2158412035u, "256 Kbps Stereo (Fast / CD)",
     "256 Kbps is nearly indistiguishable from CD, but only compresses at 5.5:1."},
    {1084739849u, "128 Kbps Stereo (High Quality / FM Radio)",
     "128 Kbps is the internet MP3 'standard' for music and is comparable to FM radio broadcast."},
    {1353171209u, "160 Kbps Stereo (High Quality)",
     "160 Kbps is slightly higher quality than the internet MP3 'standard'.  Use this if saving at 128 kbps still sounds bad in parts."},
    {1621606665u, "192 Kbps Stereo (High Quality)",
     "192 kbps will sound near CD quality for most music.  It is much higher than the internet MP3 'standard'."},
    {2158477577u, "256 Kbps Stereo (High Quality / CD)",
     "256 Kbps is nearly indistiguishable from CD, but only compresses at 5.5:1."},
    {2695348489u, "320 Kbps Stereo (High Quality)",
     "320 Kbps is the highest quality possible with MP3, but compresses only about 4.4:1 over regular CD quality PCM audio.  Use this format for archiving music."},
    {71647497u, "8 Kbps Maximum Compression",
     "8 Kbps creates extremely small files, but very low fidelity.  It is barely even suitable for male voice though."},
    {278216966u, "32 Kbps for Voice",
     "32 Kbps works very well with all vocal material, and provides a very high compression ratio, and can easily be played in real time over a 56K modem connection."},
    {345325830u, "40 Kbps (AM Radio Quality)",
     "40 Kbps has an upper frequency limit of about 9KHz, which is very close to AM radio."},
    {412602631u, "48 Kbps Stereo",
     "48 Kbps creates files just small enough to play in real time over a 56K modem connection."},
};

std::string EscapePresetText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendEscaped(out, c);
  return out;
}

std::string DecodePresetText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape byte in last place has no partner, so it is copied as it is, and the read of the
    // next byte below stays inside the text.
    if (text[i] != kPresetEscape || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    out += next == kPresetEscape
               ? kPresetEscape
               : static_cast<char>(static_cast<unsigned char>(next) - kControlEscapeOffset);
  }
  return out;
}

std::string ComposePresetValue(OptionsWord word, std::string_view name, std::string_view description) {
  // The cuts count unescaped bytes, 127 and 511, and leave shorter text whole.
  name = name.substr(0, kPresetNameBytes - 1);
  description = description.substr(0, kPresetDescriptionBytes - 1);
  char number[16];
  std::snprintf(number, sizeof(number), "%u", word);
  // Word and name always fit: ten digits, two separators and 127 doubled bytes are 266.
  std::string value = number;
  value += kPresetSeparator;
  value += EscapePresetText(name);
  value += kPresetSeparator;
  // The description is cut before the first character whose stored form no longer fits,
  // never inside an escape pair.
  for (char c : description) {
    // When word, name and separators take the full 266 bytes, 500 are left here. At size 765 a
    // plain byte still fits, but a pair would make 767, so the loop ends there.
    if (value.size() + EscapedSize(c) > kPresetValueMaxBytes) break;
    AppendEscaped(value, c);
  }
  // The separator before the description is no blank, so this stops there at the latest.
  while (value.back() == kBlank) value.pop_back();
  return value;
}

bool ParsePresetValue(std::string_view value, Preset& preset) {
  // Only the first two separators count, so a further one stays in the description. An empty value
  // has none and fails here, leaving preset untouched.
  size_t first = value.find(kPresetSeparator);
  if (first == std::string_view::npos) return false;
  size_t second = value.find(kPresetSeparator, first + 1);
  if (second == std::string_view::npos) return false;
  preset.word = settings::ReadNumberModulo32(std::string(value.substr(0, first)).c_str());
  preset.name = std::string(value.substr(first + 1, second - first - 1));
  preset.description = std::string(value.substr(second + 1));
  return true;
}

std::string PresetKey(int number) {
  char key[16];
  std::snprintf(key, sizeof(key), "Item%d", number);
  return key;
}

std::string ReadPresetValue(int number, uint32_t maxBytes) {
  if (maxBytes == 0) return std::string();
  std::vector<char> value(maxBytes);
  // A missing key yields the empty default, so an absent preset and an empty one look the same to
  // callers.
  uint32_t length = platform::ProfileGetString(settings::kPresetSection, PresetKey(number).c_str(), "",
                                               value.data(), maxBytes, settings::kFileName);
  return std::string(value.data(), length);
}

int FreePresetNumber() {
  // A number freed by a deletion is used again before higher ones: with 1, 2 and 4 taken, the
  // answer is 3.
  for (int number = 1; number <= kPresetSlots; ++number) {
    if (ReadPresetValue(number).empty()) return number;
  }
  return 0;
}

void WriteDefaultPresets() {
  // A missing marker reads as 0, which is below 2, so the defaults get written.
  auto init = static_cast<int32_t>(
      platform::ProfileGetInt(settings::kPresetSection, kInitKey, 0, settings::kFileName));
  if (init >= kPresetsInitialised) return;
  bool written = true;
  for (int i = 0; i < kDefaultPresetCount; ++i) {
    const DefaultPreset& preset = kDefaultPresets[i];
    std::string value = ComposePresetValue(preset.word, preset.name, preset.description);
    // The write stands before the && so that one failure does not keep the later defaults from
    // being written.
    written = WritePresetValue(i + 1, value.c_str()) && written;
  }
  // The marker only once every default is in place, so a failed write is tried again.
  if (written) {
    platform::ProfileWriteString(settings::kPresetSection, kInitKey, kInitialisedText,
                                 settings::kFileName);
  }
}

int AddPreset(const char* name, const char* description, OptionsWord word) {
  int number = FreePresetNumber();
  if (number == 0) return 0;
  // Null text is stored as empty. The composed value still holds digits and two separators, so it
  // is never empty and the number counts as taken.
  std::string value = ComposePresetValue(word, name != nullptr ? name : "",
                                         description != nullptr ? description : "");
  return WritePresetValue(number, value.c_str()) ? number : 0;
}

int DeletePreset(HWND dialog, int number, const char* caption) {
  // Tested before the question, so the user is not asked about a preset that isn't there.
  if (number < 1 || number > kPresetSlots || ReadPresetValue(number).empty()) return 0;
  if (caption != nullptr &&
      platform::ShowMessageBox(dialog, "Are you sure you want to delete this preset?", caption,
                               MB_ICONWARNING | MB_YESNO) != IDYES) {
    return 0;
  }
  // The null value removes the key instead of storing text, which frees the number; the other
  // presets keep theirs.
  return WritePresetValue(number, nullptr) ? 1 : 0;
}

}  // namespace dialog
