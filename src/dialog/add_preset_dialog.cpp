// The Add Preset dialog's behaviour: it shows the caller's name and description, hands
// back what the user typed on OK, and leaves the buffer alone on Cancel.
#include "dialog/add_preset_dialog.h"

#include <cstring>
#include <string>

#include "dialog/dialog_templates.h"
#include "frame/lifecycle.h"
#include "frame/ordinal_table.h"
#include "platform/dialogs.h"
#include "platform/module.h"

namespace dialog {
namespace {

AddPresetBuffer* BufferOf(HWND dialog) {
  return reinterpret_cast<AddPresetBuffer*>(platform::WindowGetUserData(dialog));
}

// The text of a field that the caller may have filled to its last byte.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

BOOL OnInitDialog(HWND dialog, AddPresetBuffer* buffer) {
  platform::WindowSetUserData(dialog, reinterpret_cast<LONG_PTR>(buffer));
  if (buffer == nullptr) {
    platform::DialogEnd(dialog, 0);
    return FALSE;
  }
  // The edit boxes take no more than the buffer's fields hold.
  platform::DialogSendItem(dialog, kIdPresetName, EM_LIMITTEXT, kPresetNameBytes - 1, 0);
  platform::DialogSendItem(dialog, kIdPresetDescription, EM_LIMITTEXT, kPresetDescriptionBytes - 1, 0);
  platform::DialogSetItemText(dialog, kIdPresetName, FieldText(buffer->name).c_str());
  platform::DialogSetItemText(dialog, kIdPresetDescription, FieldText(buffer->description).c_str());
  HWND name = platform::DialogItem(dialog, kIdPresetName);
  platform::WindowSetFocus(name);
  platform::WindowSend(name, EM_SETSEL, 0, -1);
  // The focus is set here, so the dialog must not move it to the first tab stop.
  return FALSE;
}

void OnOk(HWND dialog, AddPresetBuffer* buffer) {
  if (buffer != nullptr) {
    platform::DialogGetItemText(dialog, kIdPresetName, buffer->name, sizeof(buffer->name));
    platform::DialogGetItemText(dialog, kIdPresetDescription, buffer->description,
                                sizeof(buffer->description));
  }
  platform::DialogEnd(dialog, 1);
}

}  // namespace

INT_PTR AddPresetDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog, reinterpret_cast<AddPresetBuffer*>(lParam));
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      if (id == IDOK && code == BN_CLICKED) OnOk(dialog, BufferOf(dialog));
      if (id == IDCANCEL && code == BN_CLICKED) platform::DialogEnd(dialog, 0);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

bool RunAddPresetDialog(HWND owner, AddPresetBuffer& buffer) {
  HINSTANCE module = frame::ModuleHandle();
  auto procedure = reinterpret_cast<DLGPROC>(
      platform::ModuleProcByOrdinal(module, frame::kAddPresetProcOrdinal));
  if (procedure == nullptr) return false;
  RegisterDialogTemplates();
  INT_PTR result = platform::DialogRunModal(module, kAddPresetDialogId, owner, procedure,
                                            reinterpret_cast<LPARAM>(&buffer));
  // -1 (no dialog) counts as cancelled.
  return result == 1;
}

}  // namespace dialog
