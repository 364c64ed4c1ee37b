// The native modal loop: builds a dialog from its template, sends WM_INITDIALOG, gives
// the first tab stop the focus, then feeds the driver's actions to the dialog on top
// until its procedure ends it; and the window calls the procedures make meanwhile.
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_set>

#include "platform/posix/dialog_runtime/dialog_runtime.h"
#include "platform/posix/dialog_runtime/script_driver.h"
#include "platform/posix/terminal_front/terminal_front.h"

namespace platform {
namespace dialog_runtime {
namespace {

// Runs modal dialogs as nested calls: DialogRunModal builds a dialog, pushes it on the running
// stack and stays in RunLoop until DialogEnd has set its flag; a procedure that opens another
// dialog repeats this one level deeper. Handles are plain window addresses, so the window calls
// check them against the set of live windows before use. Posted messages of all dialogs share one
// queue, emptied between driver actions. This state is static and has no locks, so the calls
// belong on one thread.
std::unordered_set<Window*>& LiveWindows() {
  static std::unordered_set<Window*> windows;
  return windows;
}

// Keyed by template id. The pointers are stored without copying, so registered templates must
// outlive their use.
std::map<int, const DialogTemplate*>& Templates() {
  static std::map<int, const DialogTemplate*> templates;
  return templates;
}

std::deque<PostedMessage>& PostedQueue() {
  static std::deque<PostedMessage> queue;
  return queue;
}

std::unique_ptr<Dialog> BuildDialog(const DialogTemplate& source, DLGPROC procedure) {
  auto dialog = std::make_unique<Dialog>();
  dialog->source = &source;
  dialog->procedure = procedure;
  // Windows point back at their Dialog and handles are addresses, so neither may move: the dialog
  // and each control have a heap allocation of their own, which growth of the controls vector
  // leaves in place.
  dialog->self.dialog = dialog.get();
  dialog->self.isDialog = true;
  dialog->self.id = source.id;
  dialog->self.style = source.style;
  dialog->self.text = source.title != nullptr ? source.title : "";
  for (uint32_t i = 0; i < source.controlCount; ++i) {
    const DialogControlTemplate& item = source.controls[i];
    auto control = std::make_unique<Window>();
    control->dialog = dialog.get();
    control->id = item.id;
    control->kind = item.kind;
    control->style = item.style;
    control->enabled = (item.style & WS_DISABLED) == 0;
    // Lists take their visible text from their items, so a caption in the template is not stored
    // for them.
    if (item.kind != ControlKind::ListBox && item.kind != ControlKind::DropDownList &&
        item.caption != nullptr) {
      control->text = item.caption;
    }
    dialog->controls.push_back(std::move(control));
  }
  LiveWindows().insert(&dialog->self);
  for (auto& control : dialog->controls) LiveWindows().insert(control.get());
  return dialog;
}

void ForgetDialog(Dialog& dialog) {
  auto& queue = PostedQueue();
  for (auto it = queue.begin(); it != queue.end();) {
    // The queue must be cleared while the windows are still registered, because Lookup finds no
    // owner for them afterwards. A message left behind could reach a later window allocated at the
    // same address.
    Window* target = Lookup(it->window);
    it = (target != nullptr && target->dialog == &dialog) ? queue.erase(it) : std::next(it);
  }
  LiveWindows().erase(&dialog.self);
  for (auto& control : dialog.controls) LiveWindows().erase(control.get());
}

Window* FirstTabStop(Dialog& dialog) {
  for (auto& control : dialog.controls) {
    // Controls are tried in template order, and a disabled tab stop is passed over.
    if ((control->style & WS_TABSTOP) != 0 && CanTakeFocus(*control)) return control.get();
  }
  return nullptr;
}

void LogOpen(const Dialog& dialog) {
  LogEvent("{\"event\":\"open\",\"dialog\":" + std::to_string(dialog.self.id) +
           ",\"title\":" + JsonString(dialog.self.text) + "}");
}

void LogEnd(const Dialog& dialog) {
  LogEvent("{\"event\":\"end\",\"dialog\":" + std::to_string(dialog.self.id) +
           ",\"result\":" + std::to_string(static_cast<long long>(dialog.result)) + "}");
}

// Takes actions until the dialog ends: from the script, or from the person at the
// terminal. Without a driver, or once the script has run out, the dialog is closed as
// by its close box; a procedure that will not end even then is ended with 0, which
// every caller reads as "cancelled".
void RunLoop(Dialog& dialog) {
  // Messages posted while WM_INITDIALOG was handled arrive before the first driver action.
  DeliverPosted();
  std::string line;
  int lineNumber = 0;
  while (!dialog.ended) {
    // The script is asked first on each round, and the terminal only when it yields no line.
    if (DriverScript().Next(line, lineNumber)) {
      PerformAction(dialog, line, lineNumber);
      DeliverPosted();
      continue;
    }
    if (terminal_front::Ready()) {
      terminal_front::TakeInput(dialog);
      DeliverPosted();
      continue;
    }
    // If the procedure leaves WM_CLOSE unhandled, CallDialogProcedure turns it into an IDCANCEL
    // command, so most dialogs end here through their usual cancel code.
    CallDialogProcedure(dialog, WM_CLOSE, 0, 0);
    DeliverPosted();
    if (!dialog.ended) {
      std::fprintf(stderr, "dialog %d: not ended by its close box; ended with 0\n", dialog.self.id);
      dialog.ended = true;
      dialog.result = 0;
    }
  }
}

}  // namespace

// A null window gives a null handle, which DialogRunModal relies on when there is no tab stop and
// WindowGetFocus when nothing has the focus.
HWND HandleOf(Window* window) { return reinterpret_cast<HWND>(window); }

Window* Lookup(HWND handle) {
  Window* window = reinterpret_cast<Window*>(handle);
  // The address is compared and not dereferenced, so a handle to a destroyed window can be tested.
  // Null is not in the set and comes back as null.
  return LiveWindows().count(window) != 0 ? window : nullptr;
}

std::vector<Dialog*>& RunningDialogs() {
  static std::vector<Dialog*> dialogs;
  return dialogs;
}

INT_PTR CallDialogProcedure(Dialog& dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (dialog.procedure == nullptr) return FALSE;
  INT_PTR handled = dialog.procedure(HandleOf(&dialog.self), message, wParam, lParam);
  // What the default dialog procedure makes of the close box.
  if (!handled && message == WM_CLOSE) PressCancel(dialog);
  return handled;
}

void PressCancel(Dialog& dialog) {
  // Without a Cancel button the command still goes out, with a null control handle. Whether the
  // button is enabled is not checked.
  HWND cancel = nullptr;
  for (auto& control : dialog.controls) {
    if (control->id == IDCANCEL) cancel = HandleOf(control.get());
  }
  CallDialogProcedure(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                      reinterpret_cast<LPARAM>(cancel));
}

void AskHelp(Dialog& dialog) {
  // The structure lives on this stack frame, so the procedure may use the pointer only during the
  // call.
  HELPINFO info{};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = dialog.focus != nullptr ? dialog.focus->id : 0;
  info.hItemHandle = dialog.focus != nullptr ? HandleOf(dialog.focus) : HandleOf(&dialog.self);
  CallDialogProcedure(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

void PostToQueue(const PostedMessage& message) { PostedQueue().push_back(message); }

void DeliverPosted() {
  auto& queue = PostedQueue();
  while (!queue.empty()) {
    // Once the top dialog has ended it gets no more posted messages. The rest stay queued:
    // ForgetDialog removes its own, and those for outer dialogs wait for the next delivery.
    if (!RunningDialogs().empty() && RunningDialogs().back()->ended) return;
    PostedMessage next = queue.front();
    // The message is copied and removed before it is handled, because the handler may post more or
    // run a nested dialog that empties this same queue.
    queue.pop_front();
    Window* target = Lookup(next.window);
    if (target == nullptr) continue;
    if (target->isDialog) {
      CallDialogProcedure(*target->dialog, next.message, next.wParam, next.lParam);
    } else {
      ControlMessage(*target, next.message, next.wParam, next.lParam);
    }
  }
}

}  // namespace dialog_runtime

using namespace dialog_runtime;

void DialogRegisterTemplates(const DialogTemplate* const* templates, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // A later registration with the same id replaces the earlier one.
    if (templates[i] != nullptr) Templates()[templates[i]->id] = templates[i];
  }
}

INT_PTR DialogRunModal(HINSTANCE /*module: natively the templates are registered*/,
                       int templateId, HWND /*owner*/, DLGPROC procedure, LPARAM initParam) {
  auto found = Templates().find(templateId);
  // An unknown template or a null procedure returns -1 before the focus, driver or stack is
  // touched.
  if (found == Templates().end() || procedure == nullptr) return -1;

  auto& running = RunningDialogs();
  // The owner is the innermost running dialog, whatever handle was passed. With none running this
  // is the outermost dialog, which alone loads the script and starts or stops the terminal; nested
  // dialogs share that driver.
  Dialog* owner = running.empty() ? nullptr : running.back();
  if (owner == nullptr) {
    DriverScript().Load();
    // A person at a terminal drives the dialog when no script does.
    terminal_front::Offer(!DriverScript().Active());
  }
  // The owner's focused control loses the focus to the new dialog and gets it back after.
  Window* ownerFocus = owner != nullptr ? owner->focus : nullptr;
  if (owner != nullptr) MoveFocus(*owner, nullptr);

  std::unique_ptr<Dialog> dialog = BuildDialog(*found->second, procedure);
  // The dialog goes on the stack before WM_INITDIALOG, so that WindowGetFocus refers to it and a
  // dialog opened by the procedure finds it as its owner.
  running.push_back(dialog.get());
  LogOpen(*dialog);
  Window* firstTabStop = FirstTabStop(*dialog);
  INT_PTR setFocus = CallDialogProcedure(*dialog, WM_INITDIALOG,
                                         reinterpret_cast<WPARAM>(HandleOf(firstTabStop)),
                                         initParam);
  // A nonzero result asks for the default focus; zero means that the procedure has placed it. The
  // tab stop is looked up again because the procedure may have enabled or disabled controls: if it
  // disabled the first, the next one that can take the focus gets it.
  if (setFocus && !dialog->ended) MoveFocus(*dialog, FirstTabStop(*dialog));
  RunLoop(*dialog);

  LogDump(*dialog);
  LogEnd(*dialog);
  // WM_DESTROY is sent while the windows are still live, so the procedure can still read its
  // controls and free what its user data refers to.
  CallDialogProcedure(*dialog, WM_DESTROY, 0, 0);
  ForgetDialog(*dialog);
  running.pop_back();
  if (owner == nullptr) terminal_front::Stop();
  if (owner != nullptr && ownerFocus != nullptr && Lookup(HandleOf(ownerFocus)) != nullptr) {
    MoveFocus(*owner, ownerFocus);
  }
  return dialog->result;
}

bool DialogEnd(HWND handle, INT_PTR result) {
  Window* window = Lookup(handle);
  if (window == nullptr || !window->isDialog) return false;
  // Nothing is destroyed here: the flag stops RunLoop once the current handler returns, so the
  // procedure can go on using its handles. A second call replaces the result.
  window->dialog->ended = true;
  window->dialog->result = result;
  return true;
}

HWND DialogItem(HWND handle, int id) {
  Window* window = Lookup(handle);
  if (window == nullptr || !window->isDialog) return nullptr;
  for (auto& control : window->dialog->controls) {
    // If several controls share an id, the first in tab order is returned.
    if (control->id == id) return HandleOf(control.get());
  }
  return nullptr;
}

int DialogItemId(HWND handle) {
  Window* window = Lookup(handle);
  // Dialogs and unknown handles both give 0.
  return window == nullptr || window->isDialog ? 0 : window->id;
}

LRESULT WindowSend(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Lookup(handle);
  if (window == nullptr) return 0;
  // A dialog's text messages go to ControlMessage, which reads or sets its title; its other
  // messages go to the procedure.
  if (window->isDialog && message != WM_SETTEXT && message != WM_GETTEXT &&
      message != WM_GETTEXTLENGTH) {
    return CallDialogProcedure(*window->dialog, message, wParam, lParam);
  }
  return ControlMessage(*window, message, wParam, lParam);
}

LRESULT DialogSendItem(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  // A missing control gives a null handle, for which WindowSend returns 0.
  return WindowSend(DialogItem(dialog, id), message, wParam, lParam);
}

bool WindowPost(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Lookup(handle) == nullptr) return false;
  // Only the values are queued, so a pointer passed in lParam must stay valid until delivery.
  PostToQueue(PostedMessage{handle, message, wParam, lParam});
  return true;
}

bool WindowSetText(HWND handle, const char* text) {
  if (Lookup(handle) == nullptr) return false;
  return WindowSend(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : "")) != 0;
}

bool DialogSetItemText(HWND dialog, int id, const char* text) {
  return WindowSetText(DialogItem(dialog, id), text);
}

uint32_t DialogGetItemText(HWND dialog, int id, char* out, int outSize) {
  if (out == nullptr || outSize <= 0) return 0;
  // Cleared first, so that a missing control leaves an empty string. The size includes the
  // terminating zero: "hello" with outSize 4 gives "hel" and returns 3.
  out[0] = '\0';
  return static_cast<uint32_t>(DialogSendItem(dialog, id, WM_GETTEXT, static_cast<WPARAM>(outSize),
                                              reinterpret_cast<LPARAM>(out)));
}

bool DialogCheckButton(HWND dialog, int id, UINT check) {
  HWND button = DialogItem(dialog, id);
  // The existence test comes first because BM_SETCHECK answers 0 either way.
  if (button == nullptr) return false;
  WindowSend(button, BM_SETCHECK, check, 0);
  return true;
}

UINT DialogIsButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(DialogSendItem(dialog, id, BM_GETCHECK, 0, 0));
}

bool WindowEnable(HWND handle, bool enable) {
  Window* window = Lookup(handle);
  if (window == nullptr) return false;
  // The result tells whether the window was disabled before, not whether the call worked.
  // Disabling the focused control does not move the focus.
  bool wasDisabled = !window->enabled;
  window->enabled = enable;
  return wasDisabled;
}

bool WindowIsEnabled(HWND handle) {
  Window* window = Lookup(handle);
  return window != nullptr && window->enabled;
}

LONG_PTR WindowSetUserData(HWND handle, LONG_PTR value) {
  Window* window = Lookup(handle);
  // Zero may mean an unknown handle or simply that the earlier value was 0.
  if (window == nullptr) return 0;
  LONG_PTR previous = window->userData;
  window->userData = value;
  return previous;
}

LONG_PTR WindowGetUserData(HWND handle) {
  Window* window = Lookup(handle);
  return window == nullptr ? 0 : window->userData;
}

HWND WindowSetFocus(HWND handle) {
  Window* window = Lookup(handle);
  // A refused request leaves the focus where it was. Null is also returned on success when nothing
  // had the focus before.
  if (window == nullptr || window->isDialog || !window->enabled) return nullptr;
  return HandleOf(MoveFocus(*window->dialog, window));
}

HWND WindowGetFocus() {
  auto& running = RunningDialogs();
  if (running.empty()) return nullptr;
  // The innermost dialog alone is asked; its owner gave up the focus when it opened.
  return HandleOf(running.back()->focus);
}

}  // namespace platform
