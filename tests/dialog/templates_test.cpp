// The two dialog templates: the controls each dialog must have, with their kinds,
// captions and the styles the dialog code relies on, all inside the dialog.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dialog/dialog_templates.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;

// Checks the dialog templates as plain data, without opening a dialog. Each test compares a
// template's own fields and then hands ExpectControls a table of the controls it must have; the
// options test also checks column headings against the list box. Lookups by id take the first
// match, which is enough because ExpectControls reports any repeated id other than IDC_STATIC.
const platform::DialogControlTemplate* Find(const DialogTemplate& dialog, int id) {
  for (uint32_t i = 0; i < dialog.controlCount; ++i) {
    if (dialog.controls[i].id == id) return &dialog.controls[i];
  }
  return nullptr;
}

// One row of such a table. The bits in requiredStyle must be present but others may be too, so 0
// demands nothing.
struct Expected {
  int id;
  ControlKind kind;
  const char* caption;  // null: no caption to check
  DWORD requiredStyle;
};

void ExpectControls(const DialogTemplate& dialog, std::initializer_list<Expected> expected) {
  std::set<int> ids;
  for (uint32_t i = 0; i < dialog.controlCount; ++i) {
    const auto& control = dialog.controls[i];
    // Labels may share IDC_STATIC, so they stay out of the uniqueness check and the count below,
    // though their bounds are still checked.
    if (control.id != IDC_STATIC) {
      EXPECT_TRUE(ids.insert(control.id).second) << control.id;
    }
    EXPECT_GE(control.x, 0);
    EXPECT_GE(control.y, 0);
    // The far edge may touch the dialog's: in a dialog 352 wide, a control at x 300 may be up to
    // 52 wide.
    EXPECT_LE(control.x + control.cx, dialog.cx) << control.id << " " << (control.caption ? control.caption : "");
    EXPECT_LE(control.y + control.cy, dialog.cy) << control.id << " " << (control.caption ? control.caption : "");
  }
  // With the lookups below, equal counts also rule out extra controls: a new control with an id of
  // its own fails here until it is added to the table.
  EXPECT_EQ(ids.size(), expected.size());
  for (const Expected& want : expected) {
    const auto* control = Find(dialog, want.id);
    // Leaves this helper before the null pointer is read; the calling test carries on.
    ASSERT_NE(control, nullptr) << want.id;
    EXPECT_EQ(control->kind, want.kind) << want.id;
    if (want.caption != nullptr) {
      EXPECT_STREQ(control->caption, want.caption);
    }
    EXPECT_EQ(control->style & want.requiredStyle, want.requiredStyle) << want.id;
  }
}

TEST(DialogTemplates, OptionsDialogHasEveryControl) {
  const DialogTemplate& dialog = dialog::kOptionsDialogTemplate;
  EXPECT_EQ(dialog.id, 101);
  EXPECT_STREQ(dialog.title, "MPEG-1 Layer 3 Encoder Options");
  EXPECT_EQ(dialog.cx, 352);
  EXPECT_EQ(dialog.cy, 310);
  EXPECT_STREQ(dialog.fontName, "MS Sans Serif");
  EXPECT_EQ(dialog.fontPoints, 8);
  // BS_NOTIFY makes a button report focus changes to the dialog procedure, which plain buttons do
  // not.
  constexpr DWORD kNotifyingButton = BS_NOTIFY | WS_TABSTOP;
  ExpectControls(dialog, {
      {1032, ControlKind::DropDownList, nullptr, CBS_DROPDOWNLIST | CBS_SORT},
      {3, ControlKind::PushButton, "Add &New...", kNotifyingButton},
      {4, ControlKind::PushButton, "Delete", kNotifyingButton},
      {1004, ControlKind::ListBox, nullptr, LBS_SORT | LBS_NOTIFY | LBS_USETABSTOPS | WS_TABSTOP},
      {1005, ControlKind::Static, nullptr, 0},
      {1019, ControlKind::CheckBox, "Convert to &Mono", BS_AUTOCHECKBOX | kNotifyingButton},
      {1018, ControlKind::CheckBox, "Do not show &Intensity Stereo Formats", BS_AUTOCHECKBOX | kNotifyingButton},
      {1022, ControlKind::CheckBox, "Show &Only Preferred Formats *", BS_AUTOCHECKBOX | kNotifyingButton},
      {1020, ControlKind::Edit, nullptr, WS_TABSTOP},
      {1017, ControlKind::HorzScrollBar, nullptr, WS_TABSTOP},
      {1016, ControlKind::Edit, nullptr, WS_TABSTOP},
      {1006, ControlKind::CheckBox, "&Write CRC Checksums", BS_AUTOCHECKBOX | kNotifyingButton},
      {1007, ControlKind::CheckBox, "Set '&Private' bit", BS_AUTOCHECKBOX | kNotifyingButton},
      {1008, ControlKind::CheckBox, "Set '&Copyrighted' bit", BS_AUTOCHECKBOX | kNotifyingButton},
      {1009, ControlKind::CheckBox, "Set 'O&riginal Material' bit", BS_AUTOCHECKBOX | kNotifyingButton},
      {1010, ControlKind::DropDownList, nullptr, CBS_DROPDOWNLIST},
      {1011, ControlKind::DropDownList, nullptr, CBS_DROPDOWNLIST},
      {1024, ControlKind::Static, nullptr, 0},
      {1, ControlKind::PushButton, "OK", BS_DEFPUSHBUTTON | kNotifyingButton},
      {2, ControlKind::PushButton, "Cancel", kNotifyingButton},
      {1030, ControlKind::PushButton, "&Help", kNotifyingButton},
  });
  // The table can only demand style bits, so the absence of CBS_SORT needs a check of its own.
  EXPECT_EQ(Find(dialog, 1010)->style & CBS_SORT, 0u) << "padding keeps its index order";
  EXPECT_EQ(Find(dialog, 1011)->style & CBS_SORT, 0u) << "emphasis keeps its index order";

  // The six column headings stand over the list's tab stops.
  const auto* list = Find(dialog, 1004);
  const char* headings[] = {"Bitrate", "S/R", " Stereo", "HQ", "Ratio", "Pref"};
  // Offsets in the template's units; the leading 0 is the first column, which needs no tab.
  const int stops[] = {0, 40, 80, 120, 142, 180};
  for (int column = 0; column < 6; ++column) {
    bool found = false;
    for (uint32_t i = 0; i < dialog.controlCount; ++i) {
      const auto& control = dialog.controls[i];
      // Headings are not in the table of ids, so they are found by exact caption, including the
      // leading blank of " Stereo".
      if (control.caption != nullptr && std::string(control.caption) == headings[column]) {
        found = true;
        // With the list at x 10, for example, "Ratio" would have to stand at 10 + 2 + 142 = 154.
        EXPECT_EQ(control.x, list->x + 2 + stops[column]) << headings[column];
        EXPECT_LT(control.y, list->y);
      }
    }
    // Without this, a missing or reworded heading would pass unnoticed, since the position checks
    // run only on a match.
    EXPECT_TRUE(found) << headings[column];
  }
}

TEST(DialogTemplates, AddPresetDialogHasNameAndDescription) {
  const DialogTemplate& dialog = dialog::kAddPresetDialogTemplate;
  EXPECT_EQ(dialog.id, 103);
  EXPECT_STREQ(dialog.title, "Add Preset");
  EXPECT_EQ(dialog.cx, 251);
  EXPECT_EQ(dialog.cy, 106);
  // Ids need to be unique only within one dialog: 1016 and 1020 also occur in the options dialog.
  // ES_MULTILINE lets the description hold several lines.
  ExpectControls(dialog, {
      {1016, ControlKind::Edit, nullptr, WS_TABSTOP},
      {1020, ControlKind::Edit, nullptr, ES_MULTILINE | WS_TABSTOP},
      {1, ControlKind::PushButton, "OK", BS_DEFPUSHBUTTON},
      {2, ControlKind::PushButton, "Cancel", 0},
  });
}

}  // namespace
