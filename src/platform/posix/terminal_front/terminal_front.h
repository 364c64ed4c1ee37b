// The terminal front: the driver of the dialog runtime that lets a person at a text
// terminal (ncurses on /dev/tty) work the running dialogs, as the script driver lets a
// script. This is all the dialog runtime asks of it; what lies behind (the session,
// keys and clicks, drawing, layout, message boxes) is private to this folder.
#pragma once
#include <string>

#include "platform/posix/dialog_runtime/dialog_runtime.h"

namespace platform::terminal_front {

using dialog_runtime::Dialog;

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

// Draws every running dialog, waits for one key or click and carries it out on the
// dialog on top.
void TakeInput(Dialog& dialog);
// A message box over the running dialogs; returns the answer chosen. answers lists the
// box's buttons (0 after the last).
int AskMessageBox(const std::string& text, const std::string& caption, const char* icon,
                  const int* answers, int neutral);
// A line under the dialogs (what became of a help request).
void ShowStatus(const std::string& text);

}  // namespace platform::terminal_front
