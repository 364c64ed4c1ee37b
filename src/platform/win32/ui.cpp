// Message boxes and help on Windows: MessageBox and WinHelp.
#include "platform/ui.h"

namespace platform {

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  return MessageBoxA(owner, text, caption, style);
}

bool ShowHelp(HWND owner, const char* helpFile, UINT command, uintptr_t data) {
  return WinHelpA(owner, helpFile, command, static_cast<ULONG_PTR>(data)) != FALSE;
}

}  // namespace platform
