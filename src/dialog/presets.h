// Named presets in section "Presets" of the settings file: the thirteen defaults, the
// escaping of a stored value, reading a value apart, and adding and deleting by number.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/options_word.h"
#include "platform/win32.h"

namespace dialog {

// Preset numbers run from 1 to 127 ("Item1" .. "Item127").
constexpr int kPresetSlots = 127;
// A stored value is read with at most 766 bytes (and a terminator), so no stored value
// may be longer.
constexpr uint32_t kPresetValueBytes = 767;
constexpr uint32_t kPresetValueMaxBytes = kPresetValueBytes - 1;
// The limits of the Add Preset dialog's two edit boxes, terminators included.
constexpr uint32_t kPresetNameBytes = 128;
constexpr uint32_t kPresetDescriptionBytes = 512;
// "Init" at this value or above means the defaults have been written.
constexpr int32_t kPresetsInitialised = 2;

// Splits word, name and description in a stored value (0xA7, the section sign in the
// Western ANSI code page).
constexpr char kPresetSeparator = '\xA7';
// Starts an escape pair (0xB7, the middle dot).
constexpr char kPresetEscape = '\xB7';
// A control byte b is stored as the escape byte followed by b + 0x41 ('A' for 0, 'J' for
// a tab, 'K' for a line feed, 'N' for a carriage return), so a value stays on one line.
constexpr unsigned kControlEscapeOffset = 0x41;

// A stored value taken apart. The name and the description are as stored (escaped).
struct Preset {
  options::OptionsWord word = 0;
  std::string name;
  std::string description;
};

// Escapes text byte by byte: 0xB7 doubled, control bytes as escape pairs.
std::string EscapePresetText(std::string_view text);
// Undoes the escaping: 0xB7 0xB7 is 0xB7, 0xB7 X is X - 0x41 (modulo 256), a 0xB7 at the
// very end stays, every other byte stays.
std::string DecodePresetText(std::string_view text);
// The stored value of a preset: "%u" word, separator, name, separator, description, all
// escaped. The name and description are first cut to the dialog's limits; a description
// whose escaped form would take the value past 766 bytes loses whole characters at its
// end, and blanks at the very end go (the file would trim them on reading), so the value
// always reads back exactly as it was written.
std::string ComposePresetValue(options::OptionsWord word, std::string_view name,
                               std::string_view description);
// The word at the start (read modulo 2^32), the name between the first two separators,
// the description after the second. false when the value has fewer than two separators.
bool ParsePresetValue(std::string_view value, Preset& preset);

// The key of preset number n ("Item<n>").
std::string PresetKey(int number);
// The stored value of preset number n, read with at most maxBytes - 1 bytes; empty when
// there is none.
std::string ReadPresetValue(int number, uint32_t maxBytes = kPresetValueBytes);
// The lowest number whose value is empty; 0 when all 127 are in use.
int FreePresetNumber();

// Writes "Item1" .. "Item13" with the default presets and then "Init" = "2", unless
// "Init" already says they were written.
void WriteDefaultPresets();
// Stores a preset under the lowest free number and returns that number; 0 when all
// numbers are in use or the settings file cannot be written (nothing is stored then).
int AddPreset(const char* name, const char* description, options::OptionsWord word);
// Removes preset number n: 0 when it has no value, when a caption is given and the user
// does not answer Yes, or when the file cannot be written; 1 when removed.
int DeletePreset(HWND dialog, int number, const char* caption);

// One of the thirteen presets that a first start writes.
struct DefaultPreset {
  options::OptionsWord word;
  const char* name;
  const char* description;
};
constexpr int kDefaultPresetCount = 13;
extern const DefaultPreset kDefaultPresets[kDefaultPresetCount];

}  // namespace dialog
