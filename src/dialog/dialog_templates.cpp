// The controls of dialogs 101 and 103, in tab order, with positions in dialog units. The
// column headings of the format list stand over its tab stops (40, 80, 120, 142 and 180
// units from the list's text margin).
#include "dialog/dialog_templates.h"

#include <cstddef>

namespace dialog {
namespace {

using platform::ControlKind;
using platform::DialogControlTemplate;

// Describes two dialogs as constant tables and hands them to the platform layer. The style
// constants are combined into the rows of the two control tables, each table goes with its row
// count into a template, and RegisterDialogTemplates passes both templates on. Registration comes
// before a dialog is run by its id, as RunAddPresetDialog does it. No behaviour lives here: the
// dialog procedures find the controls by the ids in the rows.
constexpr DWORD kTab = WS_TABSTOP;
// With BS_NOTIFY a button also sends WM_COMMAND when it gains or loses the focus, which is why
// AddPresetDialogProcedure compares the code with BN_CLICKED before it acts.
constexpr DWORD kButton = BS_PUSHBUTTON | BS_NOTIFY | kTab;
// An automatic check box toggles itself on a click, so a handler that toggled it too would undo
// the change.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | BS_NOTIFY | kTab;
// The height in a row with this style includes the opened list, so 120 or 60 units is not the size
// of the closed box.
constexpr DWORD kDropDown = CBS_DROPDOWNLIST | WS_VSCROLL | kTab;
// Without ES_AUTOHSCROLL typing would stop at the box's right edge, before the length limit that
// OnInitDialog sets for the name.
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | kTab;
// WS_SYSMENU gives the caption a close box; the dialog manager turns it into an IDCANCEL command,
// so closing takes the same path as Cancel.
constexpr DWORD kDialogStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The list's text starts 2 units inside its left edge at x = 14.
constexpr int16_t kColumnX = 16;

// Row order matters beyond tabbing: a label's mnemonic moves the focus to the next control that
// accepts it, so a label must stay ahead of its control. Headings are placed at kColumnX plus a
// tab stop, for example Ratio at 16 + 142 = 158, and must move with the stops. Both lists sort
// their entries, so an index there need not follow the order of insertion.
const DialogControlTemplate kOptionsControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "Pre&sets", BS_GROUPBOX, 7, 4, 338, 30},
    {kIdPresetList, ControlKind::DropDownList, nullptr, kDropDown | CBS_SORT | WS_GROUP, 14, 15, 196, 120},
    {kIdAddPreset, ControlKind::PushButton, "Add &New...", kButton, 220, 14, 58, 14},
    {kIdDeletePreset, ControlKind::PushButton, "Delete", kButton, 282, 14, 56, 14},

    {IDC_STATIC, ControlKind::GroupBox, "&Available Formats", BS_GROUPBOX, 7, 38, 338, 164},
    {IDC_STATIC, ControlKind::Static, "Bitrate", SS_LEFT, kColumnX, 49, 36, 8},
    {IDC_STATIC, ControlKind::Static, "S/R", SS_LEFT, kColumnX + 40, 49, 36, 8},
    {IDC_STATIC, ControlKind::Static, " Stereo", SS_LEFT, kColumnX + 80, 49, 36, 8},
    {IDC_STATIC, ControlKind::Static, "HQ", SS_LEFT, kColumnX + 120, 49, 20, 8},
    {IDC_STATIC, ControlKind::Static, "Ratio", SS_LEFT, kColumnX + 142, 49, 36, 8},
    {IDC_STATIC, ControlKind::Static, "Pref", SS_LEFT, kColumnX + 180, 49, 20, 8},
    {kIdFormatList, ControlKind::ListBox, nullptr,
     LBS_SORT | LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | kTab,
     14, 58, 324, 88},
    {kIdSuggestion, ControlKind::Static, "", SS_LEFT, 14, 149, 324, 8},
    {kIdConvertToMono, ControlKind::CheckBox, "Convert to &Mono", kCheck, 14, 161, 160, 10},
    {kIdNoIntensityStereo, ControlKind::CheckBox, "Do not show &Intensity Stereo Formats", kCheck, 14, 173, 160, 10},
    {kIdShowPreferredOnly, ControlKind::CheckBox, "Show &Only Preferred Formats *", kCheck, 14, 185, 160, 10},
    {IDC_STATIC, ControlKind::Static, "Target &Bitrate", SS_LEFT, 190, 162, 56, 8},
    {kIdTargetBitrate, ControlKind::Edit, "", kEdit, 250, 160, 40, 12},
    {IDC_STATIC, ControlKind::Static, "Kbps", SS_LEFT, 296, 162, 24, 8},
    {IDC_STATIC, ControlKind::Static, "&Faster", SS_LEFT, 190, 176, 40, 8},
    {IDC_STATIC, ControlKind::Static, "Higher Quality", SS_LEFT, 250, 176, 56, 8},
    {kIdQualityScroll, ControlKind::HorzScrollBar, nullptr, SBS_HORZ | kTab, 190, 186, 110, 10},
    {kIdQualityEdit, ControlKind::Edit, "", kEdit, 306, 185, 32, 12},

    {kIdCrc, ControlKind::CheckBox, "&Write CRC Checksums", kCheck, 14, 210, 116, 10},
    {kIdPrivateBit, ControlKind::CheckBox, "Set '&Private' bit", kCheck, 14, 222, 116, 10},
    {kIdCopyrightBit, ControlKind::CheckBox, "Set '&Copyrighted' bit", kCheck, 14, 234, 116, 10},
    {kIdOriginalBit, ControlKind::CheckBox, "Set 'O&riginal Material' bit", kCheck, 14, 246, 116, 10},
    {IDC_STATIC, ControlKind::Static, "Pa&dding", SS_LEFT, 140, 210, 90, 8},
    {kIdPadding, ControlKind::DropDownList, nullptr, kDropDown, 140, 220, 90, 60},
    {IDC_STATIC, ControlKind::Static, "De-&emphasis for decoder", SS_LEFT, 240, 210, 98, 8},
    {kIdEmphasis, ControlKind::DropDownList, nullptr, kDropDown, 240, 220, 98, 60},

    {IDC_STATIC, ControlKind::EtchedLine, "", SS_ETCHEDHORZ, 7, 262, 338, 1},
    {IDC_STATIC, ControlKind::Static, " Explanation ", SS_LEFT, 14, 266, 60, 8},
    {kIdExplanation, ControlKind::Static, "", SS_LEFT | SS_SUNKEN, 14, 276, 266, 28},
    {kIdOk, ControlKind::PushButton, "OK", BS_DEFPUSHBUTTON | BS_NOTIFY | kTab, 288, 258, 50, 14},
    {kIdCancel, ControlKind::PushButton, "Cancel", kButton, 288, 274, 50, 14},
    {kIdHelp, ControlKind::PushButton, "&Help", kButton, 288, 290, 50, 14},
};

// ES_WANTRETURN lets Enter start a new line in the description; without it Enter would press the
// default button, OK, and close the dialog.
const DialogControlTemplate kAddPresetControls[] = {
    {IDC_STATIC, ControlKind::Static, "&Name", SS_LEFT, 7, 9, 40, 8},
    {kIdPresetName, ControlKind::Edit, "", kEdit, 52, 7, 136, 12},
    {IDC_STATIC, ControlKind::Static, "&Description", SS_LEFT, 7, 27, 40, 8},
    {kIdPresetDescription, ControlKind::Edit, "",
     ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | kTab, 52, 25, 136, 74},
    {kIdOk, ControlKind::PushButton, "OK", BS_DEFPUSHBUTTON | BS_NOTIFY | kTab, 194, 7, 50, 14},
    {kIdCancel, ControlKind::PushButton, "Cancel", kButton, 194, 24, 50, 14},
};

// N is deduced from the array itself, so the count follows when rows are added or removed:
// kAddPresetControls gives 6. A pointer would not compile here.
template <std::size_t N>
constexpr uint32_t CountOf(const DialogControlTemplate (&)[N]) {
  return static_cast<uint32_t>(N);
}

}  // namespace

// The width leaves equal margins around the group boxes: 7 + 338 + 7 = 352.
const platform::DialogTemplate kOptionsDialogTemplate{
    kOptionsDialogId, "MPEG-1 Layer 3 Encoder Options", kDialogStyle, 352, 310,
    "MS Sans Serif", 8, kOptionsControls, CountOf(kOptionsControls)};

// The size follows from the outermost controls plus a margin of 7: 194 + 50 + 7 = 251 across, 25 +
// 74 + 7 = 106 down.
const platform::DialogTemplate kAddPresetDialogTemplate{
    kAddPresetDialogId, "Add Preset", kDialogStyle, 251, 106,
    "MS Sans Serif", 8, kAddPresetControls, CountOf(kAddPresetControls)};

// RunAddPresetDialog calls this on every run, so the same two templates can be registered
// repeatedly.
void RegisterDialogTemplates() {
  const platform::DialogTemplate* templates[] = {&kOptionsDialogTemplate, &kAddPresetDialogTemplate};
  // The count is written out, so another template needs both an entry in the array and a new
  // number here.
  platform::DialogRegisterTemplates(templates, 2);
}

}  // namespace dialog
