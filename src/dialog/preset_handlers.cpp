// The preset controls of the options dialog: list 1032 filled from the file and kept in
// step with it, the explanation from a preset's description, and choose, add and delete.
#include "dialog/preset_handlers.h"

#include <cstdio>
#include <string>

#include "dialog/add_preset_dialog.h"
#include "dialog/dialog_templates.h"
#include "dialog/format_catalogue.h"
#include "dialog/presets.h"
#include "frame/settings.h"
#include "platform/dialogs.h"
#include "platform/ui.h"

namespace dialog {
namespace {

using options::OptionsWord;

// Choosing a preset reads only the word at the start of its value: ten digits fit.
constexpr uint32_t kPresetWordBytes = 23;
// The target bitrate is read from its first 14 characters.
constexpr int kTargetTextBytes = 15;
constexpr const char* kNewPresetName = "Untitled";

constexpr const char* kReplaceQuestion = "Are you sure you want to replace the existing preset of the same name?";
constexpr const char* kNotStoredCaption = "Preset not stored";
constexpr const char* kAllNumbersInUse =
    "All 127 presets are in use, so this preset was not stored.  Delete a preset you no longer "
    "need, then add this one again.";
constexpr const char* kFileNotWritten =
    "This preset was not stored, because the settings file could not be written.";

LRESULT SendList(HWND dialog, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return platform::DialogSendItem(dialog, kIdPresetList, message, wParam, lParam);
}

// The number of the selected entry; 0 when none is selected.
int SelectedPresetNumber(HWND dialog) {
  LRESULT index = SendList(dialog, CB_GETCURSEL);
  if (index == CB_ERR) return 0;
  return static_cast<int>(SendList(dialog, CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

std::string EntryText(HWND dialog, LRESULT index) {
  LRESULT length = SendList(dialog, CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
  if (length < 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendList(dialog, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

LRESULT AddEntry(HWND dialog, const std::string& name, int number) {
  LRESULT index = SendList(dialog, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  if (index >= 0) SendList(dialog, CB_SETITEMDATA, static_cast<WPARAM>(index), number);
  return index;
}

// Runs the Add Preset dialog until the user either cancels it or settles on a name:
// a new one, or an existing one (ignoring case) that the user agreed to replace. true
// with the entry to replace (or CB_ERR) in replaced; false when cancelled.
bool AskForPreset(HWND dialog, AddPresetBuffer& buffer, LRESULT& replaced) {
  for (;;) {
    if (!RunAddPresetDialog(dialog, buffer)) return false;
    replaced = SendList(dialog, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(buffer.name));
    if (replaced == CB_ERR) return true;
    if (platform::ShowMessageBox(dialog, kReplaceQuestion, buffer.name, MB_ICONWARNING | MB_YESNO) == IDYES) {
      return true;
    }
    // No: back to the Add Preset dialog with what was just entered.
  }
}

}  // namespace

void LoadPresetList(HWND dialog, uint32_t sourceChannels) {
  SendList(dialog, CB_RESETCONTENT);
  for (int number = 1; number <= kPresetSlots; ++number) {
    Preset preset;
    if (!ParsePresetValue(ReadPresetValue(number), preset)) continue;
    if (sourceChannels == 1 && options::Get(preset.word, options::TwoChannels) != 0) continue;
    AddEntry(dialog, preset.name, number);
  }
}

void ShowPresetDescription(HWND dialog) {
  int number = SelectedPresetNumber(dialog);
  if (number == 0) return;
  Preset preset;
  if (!ParsePresetValue(ReadPresetValue(number), preset)) return;
  platform::DialogSetItemText(dialog, kIdExplanation, DecodePresetText(preset.description).c_str());
}

void ChoosePreset(HWND dialog, const OptionsDialogState& state) {
  int number = SelectedPresetNumber(dialog);
  if (number == 0) return;
  std::string value = ReadPresetValue(number, kPresetWordBytes);
  if (value.empty()) return;
  OptionsWord word = settings::ReadNumberModulo32(value.c_str());
  ApplyOptionsToControls(dialog, word);
  // Preferring the preset's own rate selects the row of its bitrate at its rate.
  RefreshFormatList(dialog, word, state.sampleRateHz, static_cast<int>(state.channels),
                    static_cast<int>(state.bitsPerSample),
                    static_cast<int>(options::OptionsGetSampleRate(word)));
}

void AddNewPreset(HWND dialog, const OptionsDialogState& state) {
  char target[kTargetTextBytes] = "";
  platform::DialogGetItemText(dialog, kIdTargetBitrate, target, sizeof(target));
  AddPresetBuffer buffer{};
  std::snprintf(buffer.name, sizeof(buffer.name), "%s", kNewPresetName);
  std::snprintf(buffer.description, sizeof(buffer.description), "%d Kbps",
                static_cast<int32_t>(settings::ReadNumberModulo32(target)));

  LRESULT replaced = CB_ERR;
  if (!AskForPreset(dialog, buffer, replaced)) return;
  if (replaced != CB_ERR) {
    int number = static_cast<int>(SendList(dialog, CB_GETITEMDATA, static_cast<WPARAM>(replaced)));
    if (number != 0 && DeletePreset(dialog, number, nullptr) == 1) {
      SendList(dialog, CB_DELETESTRING, static_cast<WPARAM>(replaced));
    }
  }

  OptionsWord word = ComposeDialogWord(dialog);
  if (state.channels == 1) {
    // A preset made from a mono source must not later be mistaken for a stereo one.
    word = options::Set(word, options::StereoMode, 0);
    word = options::Set(word, options::NoDownmixQ, 0);
    word = options::Set(word, options::TwoChannels, 0);
  }
  int number = AddPreset(buffer.name, buffer.description, word);
  if (number == 0) {
    // Rather than a list entry that stands for nothing, the user learns why.
    platform::ShowMessageBox(dialog, FreePresetNumber() == 0 ? kAllNumbersInUse : kFileNotWritten,
                             kNotStoredCaption, MB_ICONWARNING | MB_OK);
    return;
  }
  LRESULT index = AddEntry(dialog, buffer.name, number);
  // Selecting the new entry applies nothing: controls and catalogue stay as they are.
  if (index >= 0) SendList(dialog, CB_SETCURSEL, static_cast<WPARAM>(index));
}

void DeleteSelectedPreset(HWND dialog) {
  LRESULT index = SendList(dialog, CB_GETCURSEL);
  if (index == CB_ERR) return;
  int number = static_cast<int>(SendList(dialog, CB_GETITEMDATA, static_cast<WPARAM>(index)));
  if (number == 0) return;
  if (DeletePreset(dialog, number, EntryText(dialog, index).c_str()) != 1) return;
  SendList(dialog, CB_DELETESTRING, static_cast<WPARAM>(index));
  SendList(dialog, CB_SETCURSEL, static_cast<WPARAM>(-1));
}

}  // namespace dialog
