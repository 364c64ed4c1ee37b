// The options dialog's preset controls: filling list 1032 from the settings file, the
// chosen preset's description in the explanation area, and the handlers that choose,
// add ("Add &New...") and delete presets.
#pragma once
#include <cstdint>

#include "dialog/options_dialog.h"
#include "platform/win32.h"

namespace dialog {

// Empties list 1032 and adds the name of every well-formed preset, with its number as
// item data; a one-channel source is offered no two-channel presets.
void LoadPresetList(HWND dialog, uint32_t sourceChannels);
// Writes the decoded description of the selected preset into the explanation area; the
// area keeps its text when nothing is selected or the stored value is empty or malformed.
void ShowPresetDescription(HWND dialog);
// CBN_SELCHANGE of 1032: the preset's word goes to the controls and the catalogue is
// rebuilt at the preset's bitrate and sample rate.
void ChoosePreset(HWND dialog, const OptionsDialogState& state);
// "Add &New...": asks for a name and description and stores the current settings.
void AddNewPreset(HWND dialog, const OptionsDialogState& state);
// "Delete": asks, then removes the selected preset from the file and the list.
void DeleteSelectedPreset(HWND dialog);

}  // namespace dialog
