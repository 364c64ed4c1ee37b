// The terminal front's layout rules: dialogs laid out for the screen at hand, mnemonics,
// tab stops of list items and line breaking, on the cases the options dialog's template
// depends on.
#include <gtest/gtest.h>

#include "dialog/dialog_templates.h"
#include "platform/posix/terminal_front/layout.h"

namespace dialog_tests {
namespace {

namespace terminal = platform::terminal_front;

const platform::DialogControlTemplate* Find(const platform::DialogTemplate& dialog, int id) {
  for (uint32_t i = 0; i < dialog.controlCount; ++i) {
    if (dialog.controls[i].id == id) return &dialog.controls[i];
  }
  return nullptr;
}

size_t IndexOf(const platform::DialogTemplate& dialog, int id) {
  return static_cast<size_t>(Find(dialog, id) - dialog.controls);
}

// Item rows of a framed list.
int ItemRows(const terminal::DialogLayout& layout, const platform::DialogTemplate& dialog, int id) {
  return layout.controls[IndexOf(dialog, id)].rows - 2;
}

struct ScreenSize {
  int rows, cols;
};
// The smallest screen that shows all of the options dialog, the terminal sizes a person
// is likely to have, and one that is too small.
constexpr ScreenSize kScreens[] = {{26, 90}, {42, 90}, {45, 100}, {50, 120}, {60, 200}, {24, 80}};

TEST(TerminalLayout, ControlsKeepCellsOfTheirOwnInsideTheDialogOnEveryScreen) {
  for (const auto* dialog : {&dialog::kOptionsDialogTemplate, &dialog::kAddPresetDialogTemplate}) {
    for (ScreenSize screen : kScreens) {
      SCOPED_TRACE(std::string(dialog->title) + " on " + std::to_string(screen.cols) + "x" +
                   std::to_string(screen.rows));
      terminal::DialogLayout layout = terminal::LayOut(*dialog, screen.rows, screen.cols);
      EXPECT_GE(layout.frame.top, 0);  // a small screen clips, never negative
      EXPECT_GE(layout.frame.left, 0);
      if (layout.fullRows <= screen.rows) {
        EXPECT_LE(layout.frame.top + layout.frame.rows, screen.rows);
      }
      std::vector<std::pair<int, terminal::CellRect>> placed;
      for (uint32_t i = 0; i < dialog->controlCount; ++i) {
        const auto& control = dialog->controls[i];
        terminal::CellRect cells = layout.controls[i];
        EXPECT_GE(cells.top, layout.client.top) << control.id;
        EXPECT_LE(cells.top + cells.rows, layout.client.top + layout.client.rows) << control.id;
        if ((control.style & WS_TABSTOP) == 0) continue;
        for (const auto& [id, other] : placed) {
          bool apart = cells.top >= other.top + other.rows || other.top >= cells.top + cells.rows ||
                       cells.left >= other.left + other.cols || other.left >= cells.left + cells.cols;
          EXPECT_TRUE(apart) << control.id << " overlaps " << id;
        }
        placed.emplace_back(control.id, cells);
      }
      // A drop-down list is one row, whatever height its opened list has.
      if (dialog == &dialog::kOptionsDialogTemplate) {
        EXPECT_EQ(1, layout.controls[IndexOf(*dialog, dialog::kIdPadding)].rows);
        EXPECT_EQ(90, layout.frame.cols);
        EXPECT_EQ((screen.cols - 90) / 2 < 0 ? 0 : (screen.cols - 90) / 2, layout.frame.left);
      }
    }
  }
}

TEST(TerminalLayout, TheRowsTheScreenHasGoToTheListsAndTheExplanation) {
  const auto& dialog = dialog::kOptionsDialogTemplate;
  const auto rowsOf = [&](const terminal::DialogLayout& layout, int id) {
    return layout.controls[IndexOf(dialog, id)].rows;
  };
  terminal::DialogLayout compact = terminal::LayOut(dialog, 26, 90);
  EXPECT_EQ(26, compact.fullRows);  // the whole dialog fits 90x26
  EXPECT_EQ(90, compact.fullCols);
  EXPECT_EQ(3, ItemRows(compact, dialog, dialog::kIdFormatList));
  EXPECT_EQ(2, rowsOf(compact, dialog::kIdExplanation));

  terminal::DialogLayout medium = terminal::LayOut(dialog, 45, 100);
  EXPECT_GE(ItemRows(medium, dialog, dialog::kIdFormatList), 10);
  EXPECT_EQ(45, medium.frame.rows);  // all the screen's rows are used
  EXPECT_EQ(6, rowsOf(medium, dialog::kIdExplanation));  // twice its template's rows
  terminal::DialogLayout large = terminal::LayOut(dialog, 60, 120);
  EXPECT_EQ(ItemRows(medium, dialog, dialog::kIdFormatList) + 15, ItemRows(large, dialog, dialog::kIdFormatList));

  // The check boxes of each group stand on rows one after the other.
  for (const auto& group : {std::vector<int>{dialog::kIdConvertToMono, dialog::kIdNoIntensityStereo,
                                             dialog::kIdShowPreferredOnly},
                            std::vector<int>{dialog::kIdCrc, dialog::kIdPrivateBit, dialog::kIdCopyrightBit,
                                             dialog::kIdOriginalBit}}) {
    for (size_t i = 1; i < group.size(); ++i) {
      EXPECT_EQ(medium.controls[IndexOf(dialog, group[i - 1])].top + 1,
                medium.controls[IndexOf(dialog, group[i])].top)
          << group[i];
    }
  }
  // Controls side by side in the template share a row: a label and its edit box, a
  // check box and the scroll bar beside it, OK and the line that leads to it.
  const auto topOf = [&](int id) { return medium.controls[IndexOf(dialog, id)].top; };
  EXPECT_EQ(topOf(dialog::kIdConvertToMono), topOf(dialog::kIdTargetBitrate));
  EXPECT_EQ(topOf(dialog::kIdShowPreferredOnly), topOf(dialog::kIdQualityScroll));
  EXPECT_EQ(topOf(dialog::kIdShowPreferredOnly), topOf(dialog::kIdQualityEdit));
  EXPECT_EQ(topOf(dialog::kIdPresetList), topOf(dialog::kIdAddPreset));
  EXPECT_EQ(topOf(dialog::kIdOk) + 1, topOf(dialog::kIdCancel));
  EXPECT_EQ(topOf(dialog::kIdCancel), topOf(dialog::kIdExplanation));

  // The Add Preset dialog's description grows back to its template's size, no more.
  const auto& add = dialog::kAddPresetDialogTemplate;
  terminal::DialogLayout addLayout = terminal::LayOut(add, 50, 120);
  EXPECT_EQ(9, addLayout.controls[IndexOf(add, dialog::kIdPresetDescription)].rows);
}

TEST(TerminalLayout, MnemonicsTabsAndLineBreaks) {
  EXPECT_EQ('d', terminal::MnemonicOf("Pa&dding"));
  EXPECT_EQ('a', terminal::MnemonicOf("&Available Formats"));
  EXPECT_EQ('x', terminal::MnemonicOf("R&&B &X"));  // "&&" is a plain ampersand
  EXPECT_EQ(0, terminal::MnemonicOf("Delete"));
  EXPECT_EQ(0, terminal::MnemonicOf("Trailing&"));
  EXPECT_EQ("R&B X", terminal::ShownCaption("R&&B &X"));

  // Stops at 40 and 80 units are 10 and 20 cells. A column that fills its own is
  // followed by one blank, and the next column still goes to its own stop; past the
  // last stop a tab is a blank.
  EXPECT_EQ("128 Kbps  44100 Hz  Yes", terminal::ExpandTabs("128 Kbps\t44100 Hz\tYes", {40, 80}));
  EXPECT_EQ("Int Stereo Yes X", terminal::ExpandTabs("Int Stereo\tYes\tX", {40, 60}));
  EXPECT_EQ("MS Stereo Yes  11.0 : 1 *", terminal::ExpandTabs("MS Stereo\tYes\t11.0 : 1\t*", {40, 60}));
  EXPECT_EQ("ab      c", terminal::ExpandTabs("ab\tc", {}));  // every 32 units by default

  std::string text = "one two three\r\nfour";
  auto lines = terminal::WrapText(text, 8, true);
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("one two ", text.substr(lines[0].start, lines[0].length));
  EXPECT_EQ("three", text.substr(lines[1].start, lines[1].length));
  EXPECT_EQ("four", text.substr(lines[2].start, lines[2].length));
  auto hard = terminal::WrapText("abcdefghij", 4, true);  // no blank: broken anywhere
  ASSERT_EQ(3u, hard.size());
  EXPECT_EQ(2u, hard[2].length);
  EXPECT_EQ(1u, terminal::WrapText("", 5, true).size());  // an empty text is one empty line
}

}  // namespace
}  // namespace dialog_tests
