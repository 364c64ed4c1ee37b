// Modal dialogs and their controls on Windows: the window manager itself, with the
// templates taken from the module's dialog resources.
#include "platform/dialogs.h"

namespace platform {

// The templates are resources of the DLL (made from the same data at build time).
void DialogRegisterTemplates(const DialogTemplate* const*, uint32_t) {}

// Does not return until the dialog ends: the result is the value given to DialogEnd, or -1 when
// the dialog could not be created. initParam reaches the procedure as the lParam of WM_INITDIALOG,
// and templateId must fit in 16 bits because it travels as a resource ordinal.
INT_PTR DialogRunModal(HINSTANCE module, int templateId, HWND owner, DLGPROC procedure,
                       LPARAM initParam) {
  return DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), owner, procedure, initParam);
}

bool DialogEnd(HWND dialog, INT_PTR result) { return EndDialog(dialog, result) != FALSE; }

HWND DialogItem(HWND dialog, int id) { return GetDlgItem(dialog, id); }
int DialogItemId(HWND control) { return GetDlgCtrlID(control); }

LRESULT WindowSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(window, message, wParam, lParam);
}

LRESULT DialogSendItem(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

// Returns once the message is queued, before it is handled, so anything lParam points to must
// outlive this call; true says nothing of the outcome.
bool WindowPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(window, message, wParam, lParam) != FALSE;
}

bool WindowSetText(HWND window, const char* text) { return SetWindowTextA(window, text) != FALSE; }

bool DialogSetItemText(HWND dialog, int id, const char* text) {
  return SetDlgItemTextA(dialog, id, text) != FALSE;
}

// outSize counts the terminator: 31 gives at most 30 characters, and longer text is cut. A result
// of 0 means empty text or a failure alike.
uint32_t DialogGetItemText(HWND dialog, int id, char* out, int outSize) {
  if (out == nullptr || outSize <= 0) return 0;
  return GetDlgItemTextA(dialog, id, out, outSize);
}

bool DialogCheckButton(HWND dialog, int id, UINT check) {
  return CheckDlgButton(dialog, id, check) != FALSE;
}

UINT DialogIsButtonChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id); }

// The result is the earlier state, not success: true means the window was already disabled before
// the call.
bool WindowEnable(HWND window, bool enable) { return EnableWindow(window, enable) != FALSE; }
bool WindowIsEnabled(HWND window) { return IsWindowEnabled(window) != FALSE; }

LONG_PTR WindowSetUserData(HWND window, LONG_PTR value) {
  return SetWindowLongPtrA(window, GWLP_USERDATA, value);
}

LONG_PTR WindowGetUserData(HWND window) { return GetWindowLongPtrA(window, GWLP_USERDATA); }

HWND WindowSetFocus(HWND window) { return SetFocus(window); }
HWND WindowGetFocus() { return GetFocus(); }

}  // namespace platform
