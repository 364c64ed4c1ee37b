// The terminal front's layout rules: dialog units to cells, mnemonics, tab stops of list
// items and line breaking, on the cases the options dialog's template depends on.
#include <gtest/gtest.h>

#include "dialog/dialog_templates.h"
#include "platform/posix/dialog_terminal.h"

namespace dialog_tests {
namespace {

namespace terminal = platform::headless::terminal;

const platform::DialogControlTemplate* Find(const platform::DialogTemplate& dialog, int id) {
  for (uint32_t i = 0; i < dialog.controlCount; ++i) {
    if (dialog.controls[i].id == id) return &dialog.controls[i];
  }
  return nullptr;
}

TEST(TerminalLayout, ControlsOfTheOptionsDialogKeepTheirOwnCells) {
  // Controls 12 units apart land on rows of their own; none of the focusable controls
  // shares a cell with another.
  const auto& dialog = dialog::kOptionsDialogTemplate;
  std::vector<std::pair<int, terminal::CellRect>> placed;
  for (uint32_t i = 0; i < dialog.controlCount; ++i) {
    const auto& control = dialog.controls[i];
    if ((control.style & WS_TABSTOP) == 0) continue;
    terminal::CellRect cells = terminal::ControlCells(control);
    for (const auto& [id, other] : placed) {
      bool apart = cells.top >= other.top + other.rows || other.top >= cells.top + cells.rows ||
                   cells.left >= other.left + other.cols || other.left >= cells.left + cells.cols;
      EXPECT_TRUE(apart) << control.id << " overlaps " << id;
    }
    placed.emplace_back(control.id, cells);
  }
  // A drop-down list is one row, whatever height its opened list has.
  EXPECT_EQ(1, terminal::ControlCells(*Find(dialog, dialog::kIdPadding)).rows);
  terminal::CellRect client = terminal::ClientCells(dialog);
  EXPECT_EQ(88, client.cols);
  terminal::CellRect frame = terminal::FrameCells(dialog, 50, 120);
  EXPECT_EQ((120 - frame.cols) / 2, frame.left);
  EXPECT_EQ(0, terminal::FrameCells(dialog, 10, 40).top);  // a small screen clips, never negative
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
