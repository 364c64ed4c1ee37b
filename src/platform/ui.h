// Message boxes and help. Natively there is no window system: the dialog runtime answers
// a box (through the person at the terminal, a queued scripted answer, or the neutral
// one) and logs both calls (platform/posix/dialog_runtime/message_boxes.cpp).
#pragma once
#include <cstdint>
#include "platform/win32.h"

namespace platform {

// MessageBox: returns the button pressed (IDOK, IDYES, IDNO, ...).
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style);
// WinHelp: asks the help viewer for helpFile; false when there is none.
bool ShowHelp(HWND owner, const char* helpFile, UINT command, uintptr_t data);

}  // namespace platform
