// Private to the terminal front: what its files (session, input, drawing, layout,
// message boxes) share beyond the driver's face (terminal_front.h) and the layout rules
// (layout.h): keys as read, the driver's own state of each control, and drawing. The
// dialog runtime's windows and what a person's input does to them come from
// dialog_runtime.h, named below.
#pragma once
#include <string>
#include <vector>

#include "platform/posix/dialog_runtime/dialog_runtime.h"
#include "platform/posix/terminal_front/layout.h"
#include "platform/posix/terminal_front/terminal_front.h"

namespace platform::terminal_front {

// What the terminal front uses of the dialog runtime: its windows and running dialogs,
// and what a person's input does to them.
using dialog_runtime::CallDialogProcedure;
using dialog_runtime::CanTakeFocus;
using dialog_runtime::DeliverPosted;
using dialog_runtime::HandleOf;
using dialog_runtime::Lookup;
using dialog_runtime::MoveFocus;
using dialog_runtime::Notify;
using dialog_runtime::PressCancel;
using dialog_runtime::RunningDialogs;
using dialog_runtime::Window;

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

// The line under the dialogs (ShowStatus).
const std::string& StatusText();
// F1: WM_HELP for the control that has the focus in the dialog on top (the dialog, or
// a message box over it, when none has); a dialog that leaves it unhandled passes it on
// to its owner, as the default window procedure does.
void AskHelpFromTerminal(Dialog& top, bool fromMessageBox);

// Per-control state of the driver that the dialog runtime does not keep: the first
// visible item of a list or line of a text (and the text it was for) and an edit's
// caret. An edit the person has not touched yet has all its text selected with the caret
// at its end, as a dialog's first focused edit has.
struct ControlState {
  int top = 0;
  std::string scrolledText;
  size_t caret = static_cast<size_t>(-1);
  bool selectAll = true;
};
ControlState& StateOf(const Window& window);
// Drops the states of windows that no longer live.
void PruneStates();

// Where a scroll bar of cols cells draws its thumb, counted from the first cell after
// its left arrow.
int ThumbCell(const Window& bar, int cols);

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

}  // namespace platform::terminal_front
