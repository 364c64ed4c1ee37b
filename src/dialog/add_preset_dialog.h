// The Add Preset dialog 103: the caller's buffer with the name and description it edits,
// its dialog procedure (behind ADDMsgProc), and running it from the options dialog.
#pragma once
#include "dialog/presets.h"
#include "platform/win32.h"

namespace dialog {

// Owned by the caller: the name in the first 128 bytes, the description in the 512
// after them, each terminated.
struct AddPresetBuffer {
  char name[kPresetNameBytes];
  char description[kPresetDescriptionBytes];
};
static_assert(sizeof(AddPresetBuffer) == 640, "128 + 512 bytes");

// The procedure of dialog 103; its creation parameter is the AddPresetBuffer.
INT_PTR AddPresetDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs dialog 103 modally over owner, with the procedure found at ordinal 10 of the
// plug-in's module. true when the user left with OK (buffer then holds what was
// entered); false on Cancel, or when the dialog cannot run (buffer unchanged).
bool RunAddPresetDialog(HWND owner, AddPresetBuffer& buffer);

}  // namespace dialog
