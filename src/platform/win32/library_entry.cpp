// The DLL's entry point: the loader's attach and detach notifications go to the library's
// handler.
#include "platform/library_entry.h"
#include "platform/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  return platform::OnLibraryNotification(module, reason, reserved);
}
