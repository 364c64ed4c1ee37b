// The plug-in's two dialogs as data: the options dialog 101 and the Add Preset dialog 103,
// with every control's id, kind, caption, style and place in dialog units. The native
// runtime builds the dialogs from these; a resource script can be generated from them.
#pragma once
#include "platform/dialogs.h"

namespace dialog {

constexpr int kOptionsDialogId = 101;
constexpr int kAddPresetDialogId = 103;

// Control ids of the options dialog.
enum OptionsControl : int {
  kIdOk = IDOK,
  kIdCancel = IDCANCEL,
  kIdAddPreset = 3,
  kIdDeletePreset = 4,
  kIdFormatList = 1004,
  kIdSuggestion = 1005,
  kIdCrc = 1006,
  kIdPrivateBit = 1007,
  kIdCopyrightBit = 1008,
  kIdOriginalBit = 1009,
  kIdPadding = 1010,
  kIdEmphasis = 1011,
  kIdQualityEdit = 1016,
  kIdQualityScroll = 1017,
  kIdNoIntensityStereo = 1018,
  kIdConvertToMono = 1019,
  kIdTargetBitrate = 1020,
  kIdShowPreferredOnly = 1022,
  kIdExplanation = 1024,
  kIdHelp = 1030,
  kIdPresetList = 1032,
};

// Control ids of the Add Preset dialog.
enum AddPresetControl : int {
  kIdPresetName = 1016,
  kIdPresetDescription = 1020,
};

extern const platform::DialogTemplate kOptionsDialogTemplate;
extern const platform::DialogTemplate kAddPresetDialogTemplate;

// Hands both templates to the platform (natively the runtime keeps them; Windows has
// them as resources of the module already).
void RegisterDialogTemplates();

}  // namespace dialog
