// The native dialog runtime, as its own files and its drivers see it: the windows it
// keeps (a dialog and its controls), the stack of running modal dialogs, what a driver
// may do to them as a person's input would (send control messages, move the focus,
// press Cancel, ask for help), and the event log. The runtime plays the window system
// behind platform/dialogs.h (modal_loop.cpp, controls.cpp) and platform/ui.h
// (message_boxes.cpp); its input comes from one of two drivers, the script driver
// (script_driver.h) or the person at the terminal (../terminal_front/terminal_front.h).
// Private to these two folders.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform::dialog_runtime {

struct ListItem {
  std::string text;
  ULONG_PTR data = 0;
};

struct Dialog;

// One window: a dialog or one of its controls. An HWND is the address of one of these,
// accepted only while the runtime knows it as live.
struct Window {
  Dialog* dialog = nullptr;  // the dialog it belongs to (itself for a dialog)
  bool isDialog = false;
  int id = IDC_STATIC;
  ControlKind kind = ControlKind::Static;
  DWORD style = 0;
  std::string text;
  bool enabled = true;
  LONG_PTR userData = 0;
  bool checked = false;
  uint32_t textLimit = 30000;  // an edit's default limit for typed text
  std::vector<ListItem> items;
  int selected = -1;
  std::vector<int> tabStops;
  int scrollMin = 0, scrollMax = 100, scrollPos = 0;
};

struct PostedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct Dialog {
  Window self;
  std::vector<std::unique_ptr<Window>> controls;  // in tab order
  const DialogTemplate* source = nullptr;
  DLGPROC procedure = nullptr;
  Window* focus = nullptr;
  bool ended = false;
  INT_PTR result = 0;
};

HWND HandleOf(Window* window);
// The live window behind a handle; null for an unknown or destroyed one.
Window* Lookup(HWND handle);

// Dialogs running modally, the innermost last.
std::vector<Dialog*>& RunningDialogs();

// Messages to a control (and WM_SETTEXT/WM_GETTEXT to a dialog), as its window class
// answers them; notifications go to the dialog's procedure at once.
LRESULT ControlMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the dialog procedure, with the default handling a dialog gives a message that
// the procedure leaves alone (WM_CLOSE becomes IDCANCEL).
INT_PTR CallDialogProcedure(Dialog& dialog, UINT message, WPARAM wParam, LPARAM lParam);
// WM_COMMAND from a control to its dialog.
void Notify(Window& control, WORD code);
// IDCANCEL clicked, as the close box or Escape gives it, from the dialog's Cancel button
// when it has one.
void PressCancel(Dialog& dialog);
// F1: WM_HELP for the control that has the focus (the dialog itself when none has).
void AskHelp(Dialog& dialog);
// Moves the focus as a person does: the loser's kill-focus notification first, then the
// winner's set-focus notification. Returns the window that had it.
Window* MoveFocus(Dialog& dialog, Window* target);
// Whether a person can put the focus there (an enabled button, edit, list or bar).
bool CanTakeFocus(const Window& window);
// The case-insensitive, byte-by-byte order of sorted lists.
int CompareIgnoringCase(const std::string& a, const std::string& b);
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix);

// The event log ($VRLMPEG_DIALOG_LOG): one JSON object a line.
std::string JsonString(const std::string& bytes);
void LogEvent(const std::string& json);
void LogDump(const Dialog& dialog);

// Posted messages, delivered after the message being handled.
void PostToQueue(const PostedMessage& message);
void DeliverPosted();

}  // namespace platform::dialog_runtime
