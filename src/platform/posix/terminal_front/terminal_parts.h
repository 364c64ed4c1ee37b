// Private to the terminal front of the native dialog runtime: the driver that draws the
// running dialogs in a text terminal (ncurses) and turns a person's keys into the
// messages a window system would send. Layout rules live here as small pure functions.
#pragma once
#include <string>
#include <vector>

#include "platform/posix/dialog_manager/dialog_manager.h"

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
// drives it; the controlling terminal (/dev/tty) is taken the first time the dialog
// waits for input, whatever standard input and output are (a dialog that ends in
// WM_INITDIALOG never touches the screen), and given back when the outermost dialog
// ends, when input can no longer come, or when a terminating signal arrives. A process
// without a controlling terminal gets no terminal front.
void Offer(bool noScript);
// Whether the terminal front drives the dialogs now; takes the terminal if need be.
bool Ready();
bool Active();
void Stop();

// How long after an Escape the next key still counts as pressed with Alt: a terminal
// sends Alt+key as Escape and the key, and a person may type Escape and then the key.
// A bare Escape takes effect once this pause has passed, as ncurses' own ESCDELAY
// defaults to.
constexpr int kAltAfterEscapeMs = 1000;

// One key as the person pressed it, with Alt when the terminal said so or Escape came
// first; ERR when no input can come any more; KEY_RESIZE when the screen wants drawing
// again (a resize, or a signal that broke the wait). Sequences of other terminals than
// the one described by TERM (Alt+arrows, F1 to F4, Alt+Page Up and Down) come as the
// keys they stand for.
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
const std::string& StatusText();
// F1: WM_HELP for the control that has the focus in the dialog on top (the dialog, or
// a message box over it, when none has); a dialog that leaves it unhandled passes it on
// to its owner, as the default window procedure does.
void AskHelpFromTerminal(Dialog& top, bool fromMessageBox);

// Per-control state of the driver that the runtime does not keep: the first visible
// item of a list or line of a text (and the text it was for) and an edit's caret. An edit the person has not touched yet has all its
// text selected with the caret at its end, as a dialog's first focused edit has.
struct ControlState {
  int top = 0;
  std::string scrolledText;
  size_t caret = static_cast<size_t>(-1);
  bool selectAll = true;
};
ControlState& StateOf(const Window& window);
// Drops the states of windows that no longer live.
void PruneStates();

// Drawing (draw.cpp).
const DialogLayout& LayoutOf(const Dialog& dialog);
CellRect ClientOnScreen(const Dialog& dialog);
CellRect ControlOnScreen(const Dialog& dialog, size_t index);
// The push button that Enter presses: the focused one, else the template's default.
Window* DefaultButton(Dialog& dialog);
void DrawAll(const std::string& status);
// A list's visible rows and the first one shown (kept so the selection is in view).
int VisibleItems(const Dialog& dialog, size_t index);
void KeepSelectionInView(const Dialog& dialog, size_t index);
// Scrolls the dialog's texts of several rows (its explanation) by pages, back or on.
void ScrollTexts(const Dialog& dialog, int pages);

}  // namespace platform::headless::terminal
