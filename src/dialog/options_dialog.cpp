// The options dialog's behaviour: start word and parameters, initialisation, the
// explanation area, the command and scroll handlers, OK with the settings it stores, and
// the help file.
#include "dialog/options_dialog.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "dialog/dialog_templates.h"
#include "dialog/format_catalogue.h"
#include "dialog/preset_handlers.h"
#include "dialog/presets.h"
#include "frame/lifecycle.h"
#include "frame/ordinal_table.h"
#include "frame/settings.h"
#include "platform/dialogs.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/ui.h"

namespace dialog {
namespace {

using options::OptionsWord;

// Numbers typed into the edit boxes are read from their first 30 characters.
constexpr int kNumberTextBytes = 31;
// List 1004's columns, in dialog units.
constexpr int kFormatTabStops[] = {40, 80, 120, 142, 180};
// A text's index is the value of the Padding field in the options word, so reordering the texts
// would change what saved settings and presets mean.
constexpr const char* kPaddingTexts[] = {"ISO Padding", "No Padding", "Always Pad"};
// Index and field value coincide here as well, this time for Emphasis.
constexpr const char* kEmphasisTexts[] = {"No Emphasis", "50/15 microsec", "CCITT J.17"};
// The module path is read with at most 255 characters.
constexpr uint32_t kModulePathBytes = 256;
constexpr const char* kHelpFileName = "vrl.hlp";
constexpr const char* kHelpKeyword = "Main";

struct Explanation {
  int id;
  const char* text;
};

// The preset list has no entry, because ShowExplanation shows the chosen preset's description for
// it. The quality edit box and its scroll bar carry the same text, so change both together.
constexpr Explanation kExplanations[] = {
    {kIdOk, "Press OK when you have chosen the format you wish to encode with."},
    {kIdCancel, "Press Cancel if you do not wish to use these encoding options.  The previous set of options will be used instead."},
    {kIdAddPreset, "Add a preset to the list based on the current settings."},
    {kIdDeletePreset, "Delete the selected preset from the list."},
    {kIdFormatList, "Choose one of the encoding formats from the list.  Those formats marked with an astrisk *  are generally going to be higher quality for given bitrate.  MS Stereo encodes as Mid/Side (center/surround) while IS encodes intensity and direction."},
    {kIdCrc, "CRC Checksums can be added to the audio stream so that content can be verified for any errors in the stream when decoded."},
    {kIdPrivateBit, "Set the Private bit.  Each MPEG frame will have its private bit set if this is checked."},
    {kIdCopyrightBit, "Set the Copyrighted bit if the audio is copyrighted."},
    {kIdOriginalBit, "Set the Original Copy bit if this material is an original and not a copy."},
    {kIdPadding, "Choose ISO Padding by default.  If for some reason the decoder being used needs no padding, or always needs padding then change this option."},
    {kIdEmphasis, "If the audio being encoded has a particular emphasis equalization curve added to it, choose which type in order that the decoder can perform the proper de-emphasis."},
    {kIdQualityEdit, "Higher quality modes will generally take longer to encode but sound better when decoded.  Formats with HQ=Yes will encode much slower than those where HQ=No."},
    {kIdQualityScroll, "Higher quality modes will generally take longer to encode but sound better when decoded.  Formats with HQ=Yes will encode much slower than those where HQ=No."},
    {kIdNoIntensityStereo, "At higher frequencies, only stereo direction and magnitude information is stored when using Intensity Stereo mode.  Because of this, do not use Intensity Stereo for source that has been surround sound encoded."},
    {kIdConvertToMono, "Convert stereo source material to mono when saving."},
    {kIdTargetBitrate, "Higher bitrates make larger but higher quality files.  For example, use 32 Kbps or less for mono speech, or 128 Kbps or more for stereo music."},
    {kIdShowPreferredOnly, "Only show those formats that are marked as 'Preferred' (with an astrisk *) in the list.  Preferred formats will sound better than non-preferred ones.  Converting source material to a sample rate that is a multiple of the one being encoded could change the preferred status of the format."},
    {kIdHelp, "Press Help to bring up the help file for this codec."},
};

// Null until OnInitDialog has stored the state and again once OnDestroy has cleared it, so callers
// test the result.
OptionsDialogState* StateOf(HWND dialog) {
  return reinterpret_cast<OptionsDialogState*>(platform::WindowGetUserData(dialog));
}

LRESULT SendItem(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return platform::DialogSendItem(dialog, id, message, wParam, lParam);
}

// 16 bytes hold any 32-bit int: the longest, -2147483648, needs 11 characters and the terminator.
void SetItemNumber(HWND dialog, int id, int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  platform::DialogSetItemText(dialog, id, text);
}

// The decimal value at the start of an edit box's first 30 characters.
int32_t ItemNumber(HWND dialog, int id) {
  char text[kNumberTextBytes] = "";
  platform::DialogGetItemText(dialog, id, text, sizeof(text));
  // The cast to signed turns a result of 4294967295 into -1, which the callers' clamps then raise
  // to their lower limit.
  return static_cast<int32_t>(settings::ReadNumberModulo32(text));
}

void Check(HWND dialog, int id, bool checked) {
  platform::DialogCheckButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool IsChecked(HWND dialog, int id) {
  return platform::DialogIsButtonChecked(dialog, id) == BST_CHECKED;
}

// "Do not show Intensity Stereo Formats" means nothing once the source is mono or is
// converted to mono.
void EnableIntensityBox(HWND dialog, const OptionsDialogState& state) {
  // Reads the check box itself and not the options word, so the box has to be up to date before
  // this is called.
  bool enable = state.channels == 2 && !IsChecked(dialog, kIdConvertToMono);
  platform::WindowEnable(platform::DialogItem(dialog, kIdNoIntensityStereo), enable);
}

// Composes a word from the controls as they stand and rebuilds the list from it; the options in
// the state are not consulted. A preferredRateHz of 0 selects the row at the suggested rate.
void Refresh(HWND dialog, const OptionsDialogState& state, int preferredRateHz) {
  RefreshFormatList(dialog, ReadOptionsFromControls(dialog), state.sampleRateHz,
                    static_cast<int>(state.channels), static_cast<int>(state.bitsPerSample),
                    preferredRateHz);
}

void FillDropDown(HWND dialog, int id, const char* const (&texts)[3]) {
  for (const char* text : texts) SendItem(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Matches on the preset number kept as item data, not on the position in the list. Without a match
// the selection stays as it was. CB_SETCURSEL raises no CBN_SELCHANGE, so ChoosePreset is not
// triggered from here.
void SelectPresetEntry(HWND dialog, int presetNumber) {
  LRESULT count = SendItem(dialog, kIdPresetList, CB_GETCOUNT);
  for (LRESULT i = 0; i < count; ++i) {
    if (SendItem(dialog, kIdPresetList, CB_GETITEMDATA, static_cast<WPARAM>(i)) == presetNumber) {
      SendItem(dialog, kIdPresetList, CB_SETCURSEL, static_cast<WPARAM>(i));
      return;
    }
  }
}

BOOL OnInitDialog(HWND dialog, const OptionsDialogParams* params) {
  platform::MemHandle handle = platform::MemAlloc(sizeof(OptionsDialogState));
  auto* state = static_cast<OptionsDialogState*>(platform::MemLock(handle));
  if (params == nullptr || state == nullptr) {
    // Without its state the dialog cannot work: it ends as if cancelled.
    if (handle != 0) platform::MemFree(handle);
    // Result 0 is also what Cancel gives, so the caller treats both alike.
    platform::DialogEnd(dialog, 0);
    return FALSE;
  }
  // The block keeps its own handle, so that OnDestroy can release it knowing only the pointer.
  state->handle = handle;
  state->sampleRateHz = params->sampleRateHz;
  state->bitsPerSample = params->bitsPerSample;
  state->channels = params->channels;
  state->options = params->options;
  // From here on the procedure finds the state and handles commands; messages before this point
  // are ignored. It has to precede ApplyOptionsToControls, which looks the state up again.
  platform::WindowSetUserData(dialog, reinterpret_cast<LONG_PTR>(state));

  // Comes before the list is loaded so that presets written here can appear in it.
  WriteDefaultPresets();
  LoadPresetList(dialog, state->channels);
  if (state->channels == 1) {
    platform::WindowEnable(platform::DialogItem(dialog, kIdConvertToMono), false);
    platform::WindowEnable(platform::DialogItem(dialog, kIdNoIntensityStereo), false);
  }
  platform::WindowSetText(dialog, "MPEG-1 Layer 3 Encoder Options");
  // The drop-downs need their entries and the scroll bar its range before ApplyOptionsToControls
  // sets indices and a position in them.
  FillDropDown(dialog, kIdPadding, kPaddingTexts);
  FillDropDown(dialog, kIdEmphasis, kEmphasisTexts);
  SendItem(dialog, kIdFormatList, LB_SETTABSTOPS, std::size(kFormatTabStops),
           reinterpret_cast<LPARAM>(kFormatTabStops));
  SendItem(dialog, kIdQualityScroll, SBM_SETRANGE, 0, kMaxQuality);
  ApplyOptionsToControls(dialog, state->options);
  // A preset number of 0 means that no preset matches these options, and the preset list is then
  // left alone.
  if (int preset = settings::FindPresetByOptions(state->options)) SelectPresetEntry(dialog, preset);
  // The only refresh here that asks for the saved sample rate; refreshes caused by later changes
  // pass 0. It follows ApplyOptionsToControls because the list is built from what the controls
  // show.
  Refresh(dialog, *state, static_cast<int>(settings::ReadSavedSampleRateHz()));
  return TRUE;
}

void WriteSetting(const char* key, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
  platform::ProfileWriteString(settings::kFilterSection, key, text, settings::kFileName);
}

// What OK stores, in this order; "StereoMode" only for a two-channel format, so that a
// mono save leaves the stereo choice as it was.
void WriteConfirmedSettings(OptionsWord word) {
  using namespace options;
  if (Get(word, TwoChannels) != 0) WriteSetting("StereoMode", Get(word, StereoMode));
  WriteSetting("ShowPrefOnly", Get(word, ShowPrefOnly));
  WriteSetting("Huffman", Get(word, Huffman));
  WriteSetting("Quality", Get(word, Quality));
  WriteSetting("Padding", Get(word, Padding));
  WriteSetting("Emphasis", Get(word, Emphasis));
  WriteSetting("CRC", Get(word, CRC));
  WriteSetting("OriginalBit", Get(word, OriginalBit));
  WriteSetting("CopyrightBit", Get(word, CopyrightBit));
  WriteSetting("PrivateBit", Get(word, PrivateBit));
  WriteSetting("NoIntStereoQ", Get(word, NoIntStereoQ));
  WriteSetting("NoDownmixQ", Get(word, NoDownmixQ));
  // The word's bitrate is not written here; OnOk passes it on in the dialog's result.
  WriteSetting("SampleRate", OptionsGetSampleRate(word));
}

void OnOk(HWND dialog) {
  bool rowSelected = false;
  OptionsWord result = ComposeDialogWord(dialog, &rowSelected);
  // Without a selected row there is no format to return, so the dialog stays open and nothing is
  // stored.
  if (!rowSelected) {
    platform::ShowMessageBox(dialog, "You must choose a format from the list",
                             "No encoding format chosen", MB_ICONWARNING | MB_OK);
    return;
  }
  WriteConfirmedSettings(result);
  // The options word itself is the dialog's result, which GetOptions hands to its caller.
  platform::DialogEnd(dialog, static_cast<INT_PTR>(result));
}

void OnHelp(HWND dialog) {
  // Starts empty, so if no path is written the help file is looked for by its bare name.
  char modulePath[kModulePathBytes] = "";
  platform::ModuleFileName(frame::ModuleHandle(), modulePath, sizeof(modulePath));
  // Room for a folder part of up to 255 characters, the 7 of the help file's name and the
  // terminator: 263 of 264 bytes.
  char helpPath[kModulePathBytes + 8];
  HelpFilePathBeside(modulePath, helpPath, sizeof(helpPath));
  // Whatever becomes of the help file, the dialog goes on unchanged.
  platform::ShowHelp(dialog, helpPath, HELP_KEY, reinterpret_cast<uintptr_t>(kHelpKeyword));
}

// Tells whether a notification should change the explanation area. Each kind of control reports
// focus with its own code, hence the groups. The quality scroll bar is absent because it reports
// through WM_HSCROLL, where the dialog procedure explains it.
bool ExplainsOn(int id, WORD code) {
  switch (id) {
    case kIdOk: case kIdCancel: case kIdAddPreset: case kIdDeletePreset:
    case kIdCrc: case kIdPrivateBit: case kIdCopyrightBit: case kIdOriginalBit:
    case kIdNoIntensityStereo: case kIdConvertToMono: case kIdShowPreferredOnly: case kIdHelp:
      return code == BN_SETFOCUS;
    case kIdPadding: case kIdEmphasis:
      return code == CBN_SETFOCUS;
    case kIdQualityEdit: case kIdTargetBitrate:
      return code == EN_SETFOCUS;
    // Also on a change of selection, so that clicking a row brings the text back after another
    // control has replaced it.
    case kIdFormatList:
      return code == LBN_SETFOCUS || code == LBN_SELCHANGE;
    case kIdPresetList:
      return true;
    default:
      return false;
  }
}

void OnCommand(HWND dialog, const OptionsDialogState& state, int id, WORD code) {
  if (ExplainsOn(id, code)) ShowExplanation(dialog, id);
  switch (id) {
    case kIdOk:
      if (code == BN_CLICKED) OnOk(dialog);
      break;
    case kIdCancel:
      if (code == BN_CLICKED) platform::DialogEnd(dialog, 0);
      break;
    case kIdFormatList: {
      // Choosing a row makes its bitrate the target, without rebuilding the list.
      LRESULT row = SendItem(dialog, kIdFormatList, LB_GETCURSEL);
      // No row is selected, for example when the list is empty; the target bitrate then keeps its
      // value.
      if (row == LB_ERR) break;
      LRESULT length = SendItem(dialog, kIdFormatList, LB_GETTEXTLEN, static_cast<WPARAM>(row));
      if (length < 0) break;
      // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, so the buffer needs one
      // more character.
      std::string text(static_cast<size_t>(length) + 1, '\0');
      SendItem(dialog, kIdFormatList, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
      // The row begins with its bitrate, so " 64 Kbps" puts 64 in the box. The edit box's change
      // notice causes no rebuild, because the target bitrate is acted on only when focus leaves
      // it. A rebuild would reset the list under the user's selection.
      SetItemNumber(dialog, kIdTargetBitrate, static_cast<int32_t>(settings::ReadNumberModulo32(text.c_str())));
      break;
    }
    case kIdQualityEdit: {
      // The clamp affects the bar and the word built from the controls; the typed text is left as
      // it is, so an oversized number stays visible with the bar at its end.
      int quality = std::clamp<int32_t>(ItemNumber(dialog, kIdQualityEdit), 0, kMaxQuality);
      // Setting the position by message sends no WM_HSCROLL back, so edit box and bar do not keep
      // triggering each other.
      SendItem(dialog, kIdQualityScroll, SBM_SETPOS, static_cast<WPARAM>(quality), TRUE);
      Refresh(dialog, state, 0);
      break;
    }
    case kIdNoIntensityStereo:
    case kIdConvertToMono:
    case kIdShowPreferredOnly:
      Refresh(dialog, state, 0);
      EnableIntensityBox(dialog, state);
      break;
    case kIdTargetBitrate:
      // Waits until the box loses focus, so the list is not rebuilt for each digit typed.
      if (code == EN_KILLFOCUS) Refresh(dialog, state, 0);
      break;
    case kIdHelp:
      if (code == BN_CLICKED) OnHelp(dialog);
      break;
    case kIdAddPreset:
      if (code == BN_CLICKED) AddNewPreset(dialog, state);
      break;
    case kIdDeletePreset:
      if (code == BN_CLICKED) DeleteSelectedPreset(dialog);
      break;
    case kIdPresetList:
      // The preset list's other notifications only refresh the description, through
      // ShowExplanation above.
      if (code == CBN_SELCHANGE) ChoosePreset(dialog, state);
      break;
    default:
      break;
  }
}

void OnDestroy(HWND dialog) {
  OptionsDialogState* state = StateOf(dialog);
  // Nothing was stored when initialisation ended early, so there is nothing to release.
  if (state == nullptr) return;
  // The handle lies inside the block about to be freed, so it is copied out first.
  platform::MemHandle handle = state->handle;
  platform::MemUnlock(handle);
  platform::MemFree(handle);
  // Messages that still arrive after this find no state and are ignored by the procedure.
  platform::WindowSetUserData(dialog, 0);
}

}  // namespace

// Moves a word into the controls but leaves the list's final state to the caller. Callers refresh
// the list afterwards, as OnInitDialog does, so that it matches the complete set of controls.
void ApplyOptionsToControls(HWND dialog, OptionsWord word) {
  using namespace options;
  const OptionsDialogState* state = StateOf(dialog);
  SetItemNumber(dialog, kIdTargetBitrate, static_cast<int>(BitrateKbps(word)));
  SendItem(dialog, kIdQualityScroll, SBM_SETPOS, Get(word, Quality), FALSE);
  // The edit box reports this change, and OnCommand then rebuilds the list while the controls
  // below still hold their old values. That interim list is replaced by the caller's later
  // refresh.
  SetItemNumber(dialog, kIdQualityEdit, static_cast<int>(Get(word, Quality)));
  Check(dialog, kIdNoIntensityStereo, Get(word, NoIntStereoQ) != 0);
  Check(dialog, kIdConvertToMono, Get(word, NoDownmixQ) == 0);
  // Placed after the mono box is set, since EnableIntensityBox reads that box.
  if (state != nullptr) EnableIntensityBox(dialog, *state);
  Check(dialog, kIdShowPreferredOnly, Get(word, ShowPrefOnly) != 0);
  // A field value of 3 has no entry, so the selection is cleared. ReadOptionsFromControls turns
  // that empty selection back into 3, and the value survives the round trip.
  SendItem(dialog, kIdPadding, CB_SETCURSEL, Get(word, Padding));
  Check(dialog, kIdPrivateBit, Get(word, PrivateBit) != 0);
  Check(dialog, kIdCopyrightBit, Get(word, CopyrightBit) != 0);
  Check(dialog, kIdOriginalBit, Get(word, OriginalBit) != 0);
  SendItem(dialog, kIdEmphasis, CB_SETCURSEL, Get(word, Emphasis));
  Check(dialog, kIdCrc, Get(word, CRC) != 0);
}

// Starts from an empty word and fills only what the controls express. Sample rate, stereo mode,
// Huffman and channel count stay 0 here; they come from the chosen row in ComposeDialogWord.
OptionsWord ReadOptionsFromControls(HWND dialog) {
  using namespace options;
  // Text that reads as 0 or below is raised to the minimum, so the word carries a bitrate within
  // the target limits.
  int targetKbps = std::clamp<int32_t>(ItemNumber(dialog, kIdTargetBitrate), kMinTargetKbps, kMaxTargetKbps);
  int quality = std::clamp<int32_t>(ItemNumber(dialog, kIdQualityEdit), 0, kMaxQuality);
  // An empty drop-down reads as index -1, whose low two bits are 3.
  auto index = [dialog](int id) { return static_cast<uint32_t>(SendItem(dialog, id, CB_GETCURSEL)) & 3u; };
  OptionsWord word = SetBitrateKbps(0, static_cast<uint32_t>(targetKbps));
  word = Set(word, Quality, static_cast<uint32_t>(quality));
  word = Set(word, Padding, index(kIdPadding));
  word = Set(word, Emphasis, index(kIdEmphasis));
  word = Set(word, CRC, IsChecked(dialog, kIdCrc));
  word = Set(word, OriginalBit, IsChecked(dialog, kIdOriginalBit));
  word = Set(word, CopyrightBit, IsChecked(dialog, kIdCopyrightBit));
  word = Set(word, PrivateBit, IsChecked(dialog, kIdPrivateBit));
  word = Set(word, NoIntStereoQ, IsChecked(dialog, kIdNoIntensityStereo));
  word = Set(word, ShowPrefOnly, IsChecked(dialog, kIdShowPreferredOnly));
  // The check box says "convert" while the field says "do not", hence the negation here and in
  // ApplyOptionsToControls.
  word = Set(word, NoDownmixQ, !IsChecked(dialog, kIdConvertToMono));
  return word;
}

// Combines the chosen row's format with the current controls. Without a row the word holds only
// what the controls give, and rowSelected, which may be null, tells the two cases apart.
OptionsWord ComposeDialogWord(HWND dialog, bool* rowSelected) {
  OptionsWord word = ReadOptionsFromControls(dialog);
  LRESULT row = SendItem(dialog, kIdFormatList, LB_GETCURSEL);
  if (rowSelected != nullptr) *rowSelected = row != LB_ERR;
  if (row == LB_ERR) return word;
  auto rowWord = static_cast<OptionsWord>(SendItem(dialog, kIdFormatList, LB_GETITEMDATA, static_cast<WPARAM>(row)));
  return (rowWord & options::FormatFieldsMask) | (word & options::OptionFieldsMask);
}

// A control without an entry gets an empty text, never null, so the result can be shown directly.
const char* ExplanationText(int controlId) {
  for (const Explanation& explanation : kExplanations) {
    if (explanation.id == controlId) return explanation.text;
  }
  return "";
}

void ShowExplanation(HWND dialog, int controlId) {
  // The preset list explains itself with the chosen preset's description; without one
  // the area keeps its text.
  if (controlId == kIdPresetList) return ShowPresetDescription(dialog);
  platform::DialogSetItemText(dialog, kIdExplanation, ExplanationText(controlId));
}

// Computes the new quality and writes it to the edit box only. The notice from that box then moves
// the bar and rebuilds the list, so dragging and typing share one path through OnCommand.
void ScrollQuality(HWND dialog, WPARAM request, HWND scrollBar, int editId) {
  // The end of a scroll carries no new position, so skipping it saves another rebuild of the list.
  if (request == SB_ENDSCROLL) return;
  int position = static_cast<int>(platform::WindowSend(scrollBar, SBM_GETPOS, 0, 0));
  int low = 0, high = 0;
  platform::WindowSend(scrollBar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  // A page is a fifth of the range in whole steps: for a range of 0 to 9 it is 9 / 5 = 1.
  const int page = (high - low) / 5;
  switch (LOWORD(request)) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBPOSITION:
    // While dragging, the position comes in the high word of the request. It is 16 bits wide and
    // read as signed, so 0xFFFF means -1 and is then clamped to the lower end.
    case SB_THUMBTRACK: position = static_cast<int16_t>(HIWORD(request)); break;
    default: break;
  }
  // The bar itself moves when the edit box reports its new text.
  SetItemNumber(dialog, editId, std::clamp(position, low, high));
}

// Replaces the module's file name with the help file's: "C:\App\codec.dll" gives "C:\App\vrl.hlp".
// A path without a separator, or a null one, gives the bare file name. A result longer than
// outSize allows is cut off but still terminated.
void HelpFilePathBeside(const char* modulePath, char* out, uint32_t outSize) {
  if (out == nullptr || outSize == 0) return;
  std::string path = modulePath != nullptr ? modulePath : "";
  // Takes the last separator of either kind, so paths with forward slashes work too.
  size_t separator = path.find_last_of("\\/");
  path = (separator == std::string::npos ? std::string() : path.substr(0, separator + 1)) + kHelpFileName;
  std::snprintf(out, outSize, "%s", path.c_str());
}

INT_PTR OptionsDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // lParam carries the address of the parameters that GetOptions passed to DialogRunModal.
    return OnInitDialog(dialog, reinterpret_cast<const OptionsDialogParams*>(lParam));
  }
  OptionsDialogState* state = StateOf(dialog);
  if (state == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      OnCommand(dialog, *state, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_HSCROLL: {
      HWND quality = platform::DialogItem(dialog, kIdQualityScroll);
      // Focus on the scroll bar raises no WM_COMMAND, so its explanation is shown when it scrolls
      // while focused.
      if (platform::WindowGetFocus() == quality) ShowExplanation(dialog, kIdQualityScroll);
      if (reinterpret_cast<HWND>(lParam) == quality) ScrollQuality(dialog, wParam, quality, kIdQualityEdit);
      return FALSE;
    }
    case WM_HELP:
      // Posted as if the Help button had been clicked, so the key and the button run the same code
      // in OnCommand.
      platform::WindowPost(dialog, WM_COMMAND, MAKEWPARAM(kIdHelp, BN_CLICKED),
                           reinterpret_cast<LPARAM>(platform::DialogItem(dialog, kIdHelp)));
      return TRUE;
    case WM_CLOSE:
      // Closing the window takes the Cancel route and therefore ends with result 0.
      platform::WindowPost(dialog, WM_COMMAND, MAKEWPARAM(kIdCancel, BN_CLICKED),
                           reinterpret_cast<LPARAM>(platform::DialogItem(dialog, kIdCancel)));
      return TRUE;
    case WM_DESTROY:
      OnDestroy(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

// Runs the dialog and gives the chosen options word. 0 stands for no choice: cancelled, not
// created, or no dialog procedure found.
uint32_t GetOptions(HWND parent, HINSTANCE module, int32_t sampleRateHz, int32_t channels,
                    int32_t bitsPerSample, uint32_t word) {
  // The procedure is looked up among the module's exports by ordinal, so that ordinal has to stay
  // assigned to the options dialog procedure.
  auto procedure = reinterpret_cast<DLGPROC>(
      platform::ModuleProcByOrdinal(module, frame::kOptionsDialogProcOrdinal));
  if (procedure == nullptr) return 0;
  const uint32_t channelCount = static_cast<uint32_t>(channels) & 0xffffu;
  // A word of 0 means the caller has no earlier choice. The start is then the default word,
  // overlaid with the saved settings if there are any. A non-zero word goes into the dialog
  // unchanged.
  if (word == 0) {
    word = options::DefaultOptionsWord;
    if (settings::SettingsWereSaved()) {
      // The source's rate goes in before the saved settings are applied, so ApplySettingsToOptions
      // works on a word that already holds it.
      options::OptionsSetSampleRate(word, static_cast<uint32_t>(sampleRateHz));
      settings::ApplySettingsToOptions(word, static_cast<int>(channelCount),
                                       settings::SettingsCaller::GetOptions);
    }
  }
  // May live on the stack: the modal call returns only after the dialog has ended, and
  // OnInitDialog copies the fields into its own state.
  OptionsDialogParams params{sampleRateHz, static_cast<uint32_t>(bitsPerSample) & 0xffffu, channelCount, word};
  RegisterDialogTemplates();
  INT_PTR result = platform::DialogRunModal(module, kOptionsDialogId, parent, procedure,
                                            reinterpret_cast<LPARAM>(&params));
  // A dialog that could not be created chose nothing.
  return result == -1 ? 0 : static_cast<uint32_t>(result);
}

}  // namespace dialog
