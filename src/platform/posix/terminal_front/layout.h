// Layout rules of the terminal front, as small pure functions of a dialog template and
// the screen's size: dialog units to character cells, where each control sits, mnemonics
// and shown captions, tab stops of list items and line breaking (layout.cpp). They know
// nothing of running dialogs, so the tests check them on the templates alone.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform::terminal_front {

// A dialog unit is a quarter of the average character width and an eighth of the
// character height, so one character cell is 4 units wide and 8 units high.
constexpr int kUnitsPerColumn = 4;
constexpr int kUnitsPerRow = 8;

constexpr int ColumnOf(int x) { return x / kUnitsPerColumn; }
// Rows round to the nearest cell: controls 12 units apart must not share a row.
constexpr int RowOf(int y) { return (y + kUnitsPerRow / 2) / kUnitsPerRow; }

// A rectangle of character cells: top row, left column, rows and columns.
struct CellRect {
  int top = 0, left = 0, rows = 0, cols = 0;
  bool Contains(int row, int col) const {
    return row >= top && row < top + rows && col >= left && col < left + cols;
  }
};

// Where a control sits inside its dialog's client area at the template's own scale (a
// drop-down list closed): its columns are the ones it is drawn on.
CellRect ControlCells(const DialogControlTemplate& control);

// A dialog laid out for a screen of the given size, all in screen cells: its frame
// (centred), its client area and each control (template order). The rows follow the
// template's order from top to bottom without its blank space, each line of controls
// on a row of its own; rows the screen has beyond that go to the lists, and some to
// multi-line edits and texts.
struct DialogLayout {
  CellRect frame, client;
  std::vector<CellRect> controls;
  // The frame's size at its most compact: a smaller screen clips the dialog.
  int fullRows = 0, fullCols = 0;
};
DialogLayout LayOut(const DialogTemplate& dialog, int screenRows, int screenCols);
// The letter after a single '&' of a caption, lower-cased; 0 when there is none.
char MnemonicOf(const std::string& caption);
// A caption as shown: each '&' marks the next letter and is dropped; "&&" shows one.
std::string ShownCaption(const std::string& caption);
// A list item's text with its tabs expanded to the list's tab stops (dialog units from
// the text margin; none: every 32 units, as a list box does by default). The n-th tab
// goes to the n-th stop, or one blank on when the text has reached that stop already.
std::string ExpandTabs(const std::string& text, const std::vector<int>& tabStopUnits);
// Text broken into lines of at most width bytes (not counting the blanks at a break),
// at blanks where possible; "\r\n" and "\n" end a line. Each line is an offset into
// text and a length.
struct TextLine {
  size_t start, length;
};
std::vector<TextLine> WrapText(const std::string& text, int width, bool atBlanks);

}  // namespace platform::terminal_front
