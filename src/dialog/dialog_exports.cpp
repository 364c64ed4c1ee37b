// Entry points of the dialogs: FilterGetOptions with the options dialog's procedure, and
// the Add Preset dialog's procedure.
#include "dialog/add_preset_dialog.h"
#include "dialog/options_dialog.h"
#include "frame/exports.h"

// Passes calls from outside the module on to the dialog code and stops C++ exceptions at that
// boundary, turning them into a plain return value: 0 for the options, FALSE for a dialog
// procedure.
VRL_EXPORT uint32_t VRL_CALL FilterGetOptions(HWND parent, HINSTANCE module, int32_t sampleRateHz,
                                              int32_t channels, int32_t bitsPerSample,
                                              uint32_t options) {
  try {
    return dialog::GetOptions(parent, module, sampleRateHz, channels, bitsPerSample, options);
  } catch (...) {
    return 0;
  }
}

VRL_EXPORT INT_PTR VRL_CALL DIALOGMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (dialog == nullptr) return FALSE;
  try {
    return dialog::OptionsDialogProcedure(dialog, message, wParam, lParam);
  } catch (...) {
    // FALSE tells the dialog manager that the message was not handled, so its default processing
    // follows.
    return FALSE;
  }
}

// RunAddPresetDialog reaches this through the module's ordinal table and casts it to DLGPROC, so
// the signature must keep matching that type.
VRL_EXPORT INT_PTR VRL_CALL ADDMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (dialog == nullptr) return FALSE;
  try {
    return dialog::AddPresetDialogProcedure(dialog, message, wParam, lParam);
  } catch (...) {
    return FALSE;
  }
}
