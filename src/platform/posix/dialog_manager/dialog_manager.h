// Private to the native dialog runtime: the windows it keeps (a dialog and its
// controls), the stack of running modal dialogs, and the pieces that the runtime's
// files share (control messages, the driver script, the event log).
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform::headless {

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

// The driver: actions from $VRLMPEG_DIALOG_SCRIPT for the dialog on top.
class Script {
 public:
  // Loads the script when the outermost dialog starts (no script: no actions).
  void Load();
  bool Active() const { return active_; }
  // The next action line, false when none is left.
  bool Next(std::string& line, int& lineNumber);
  // Scripted answers for message boxes.
  void QueueAnswer(int answer) { answers_.push_back(answer); }
  bool TakeAnswer(int& answer);

 private:
  bool active_ = false;
  std::vector<std::string> lines_;
  size_t cursor_ = 0;
  std::deque<int> answers_;
};
Script& DriverScript();
// Carries out one script line on the dialog on top.
void PerformAction(Dialog& dialog, const std::string& line, int lineNumber);

// The event log ($VRLMPEG_DIALOG_LOG): one JSON object a line.
std::string JsonString(const std::string& bytes);
void LogEvent(const std::string& json);
void LogDump(const Dialog& dialog);

// Posted messages, delivered after the message being handled.
void PostToQueue(const PostedMessage& message);
void DeliverPosted();

}  // namespace platform::headless
