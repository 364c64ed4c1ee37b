// Private to the terminal front of the native dialog runtime: the driver that draws the
// running dialogs in a text terminal (ncurses) and turns a person's keys into the
// messages a window system would send. Layout rules live here as small pure functions.
#pragma once
#include <string>
#include <vector>

#include "platform/posix/dialog_runtime.h"

namespace platform::headless::terminal {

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

// Where a control sits inside its dialog's client area (a drop-down list closed).
CellRect ControlCells(const DialogControlTemplate& control);
// The client area's size; one spare row below so that text rounded downwards still fits.
CellRect ClientCells(const DialogTemplate& dialog);
// The dialog with its frame, centred on a screen of the given size.
CellRect FrameCells(const DialogTemplate& dialog, int screenRows, int screenCols);
// The letter after a single '&' of a caption, lower-cased; 0 when there is none.
char MnemonicOf(const std::string& caption);
// A caption as shown: each '&' marks the next letter and is dropped; "&&" shows one.
std::string ShownCaption(const std::string& caption);
// A list item's text with its tabs expanded to the list's tab stops (dialog units from
// the text margin; none: every 32 units, as a list box does by default). The n-th tab
// goes to the n-th stop, or one blank on when the text has reached that stop already.
std::string ExpandTabs(const std::string& text, const std::vector<int>& tabStopUnits);
// Where a scroll bar of cols cells draws its thumb, counted from the first cell after
// its left arrow.
int ThumbCell(const Window& bar, int cols);
// Text broken into lines of at most width bytes (not counting the blanks at a break),
// at blanks where possible; "\r\n" and "\n" end a line. Each line is an offset into
// text and a length.
struct TextLine {
  size_t start, length;
};
std::vector<TextLine> WrapText(const std::string& text, int width, bool atBlanks);

// The session. The outermost dialog offers the terminal front the input when no script
// drives it; the terminal is taken the first time the dialog waits for input, if both
// standard input and output are terminals (a dialog that ends in WM_INITDIALOG never
// touches the screen), and given back when the outermost dialog ends, when input can
// no longer come, or when a terminating signal arrives.
void Offer(bool noScript);
// Whether the terminal front drives the dialogs now; takes the terminal if need be.
bool Ready();
bool Active();
void Stop();

// One key as the person pressed it: Escape followed at once by another key is that key
// with Alt; ERR when no input can come any more; KEY_RESIZE when the screen wants
// drawing again (a resize, or a signal that broke the wait).
struct Key {
  int code;
  bool alt;
};
Key ReadKey();
// Text as the terminal can show it: ncurses in the "C" locale draws only ASCII.
std::string Visible(std::string text);

// Draws every running dialog, waits for one key or click and carries it out on the
// dialog on top.
void TakeInput(Dialog& dialog);
// A message box over the running dialogs; returns the answer chosen. answers lists the
// box's buttons (0 after the last).
int AskMessageBox(const std::string& text, const std::string& caption, const char* icon,
                  const int* answers, int neutral);
// A line under the dialogs (what became of a help request).
void ShowStatus(const std::string& text);

// Per-control state of the driver that the runtime does not keep: the first visible
// item of a list and an edit's caret. An edit the person has not touched yet has all its
// text selected with the caret at its end, as a dialog's first focused edit has.
struct ControlState {
  int top = 0;
  size_t caret = static_cast<size_t>(-1);
  bool selectAll = true;
};
ControlState& StateOf(const Window& window);
// Drops the states of windows that no longer live.
void PruneStates();

// Drawing (dialog_terminal_draw.cpp).
CellRect ClientOnScreen(const Dialog& dialog);
CellRect ControlOnScreen(const Dialog& dialog, size_t index);
// The push button that Enter presses: the focused one, else the template's default.
Window* DefaultButton(Dialog& dialog);
void DrawAll(const std::string& status);
// A list's visible rows and the first one shown (kept so the selection is in view).
int VisibleItems(const Dialog& dialog, size_t index);
void KeepSelectionInView(const Dialog& dialog, size_t index);

}  // namespace platform::headless::terminal
