// Modal dialogs and their controls: running a dialog from a template, ending it, and the
// calls a dialog procedure makes on its controls (text, checks, enabling, focus, user
// data, control messages). Natively the dialog runtime (platform/posix/dialog_runtime/)
// plays the window system: it builds the controls from the template, takes input from a
// script or from the person at the terminal (platform/posix/terminal_front/) and logs
// events.
#pragma once
#include <cstdint>
#include "platform/win32.h"

namespace platform {

// What a control of a template is; together with the style it names the window class
// (BUTTON, EDIT, LISTBOX, COMBOBOX, SCROLLBAR, STATIC) a resource script would use.
enum class ControlKind : uint8_t {
  PushButton,     // BUTTON, BS_PUSHBUTTON or BS_DEFPUSHBUTTON
  CheckBox,       // BUTTON, BS_AUTOCHECKBOX
  GroupBox,       // BUTTON, BS_GROUPBOX
  Edit,           // EDIT
  ListBox,        // LISTBOX
  DropDownList,   // COMBOBOX, CBS_DROPDOWNLIST
  HorzScrollBar,  // SCROLLBAR, SBS_HORZ
  Static,         // STATIC text (labels and text written by the procedure)
  EtchedLine,     // STATIC, SS_ETCHEDHORZ
};

// One control: its id (IDC_STATIC when none), kind, caption, style bits beyond those the
// kind implies (WS_CHILD | WS_VISIBLE are implied), and position and size in dialog units.
struct DialogControlTemplate {
  int id;
  ControlKind kind;
  const char* caption;
  DWORD style;
  int16_t x, y, cx, cy;
};

struct DialogTemplate {
  int id;  // the resource id
  const char* title;
  DWORD style;
  int16_t cx, cy;  // size in dialog units
  const char* fontName;
  int16_t fontPoints;
  const DialogControlTemplate* controls;  // in tab order
  uint32_t controlCount;
};

// Natively the dialogs are data of the library rather than resources of a module: the
// dialog code hands them over before it runs one. Windows reads the module's resources
// and ignores this. Registering a template id again replaces the earlier one.
void DialogRegisterTemplates(const DialogTemplate* const* templates, uint32_t count);

// DialogBoxParam: runs template templateId of module modally and returns what the
// procedure passed to DialogEnd; -1 when the dialog cannot be created.
INT_PTR DialogRunModal(HINSTANCE module, int templateId, HWND owner, DLGPROC procedure,
                       LPARAM initParam);
// EndDialog: the dialog ends with result once the current message has been handled.
bool DialogEnd(HWND dialog, INT_PTR result);

// GetDlgItem and GetDlgCtrlID.
HWND DialogItem(HWND dialog, int id);
int DialogItemId(HWND control);

// SendMessage, SendDlgItemMessage and PostMessage.
LRESULT WindowSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DialogSendItem(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
bool WindowPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// SetWindowText, SetDlgItemText and GetDlgItemText (copies at most outSize - 1 bytes,
// always terminated; returns the bytes copied).
bool WindowSetText(HWND window, const char* text);
bool DialogSetItemText(HWND dialog, int id, const char* text);
uint32_t DialogGetItemText(HWND dialog, int id, char* out, int outSize);

// CheckDlgButton and IsDlgButtonChecked (BST_CHECKED or BST_UNCHECKED).
bool DialogCheckButton(HWND dialog, int id, UINT check);
UINT DialogIsButtonChecked(HWND dialog, int id);

// EnableWindow (returns whether the window was disabled before) and IsWindowEnabled.
bool WindowEnable(HWND window, bool enable);
bool WindowIsEnabled(HWND window);

// SetWindowLongPtr / GetWindowLongPtr with GWLP_USERDATA.
LONG_PTR WindowSetUserData(HWND window, LONG_PTR value);
LONG_PTR WindowGetUserData(HWND window);

// SetFocus (returns the window that had the focus) and GetFocus.
HWND WindowSetFocus(HWND window);
HWND WindowGetFocus();

}  // namespace platform
