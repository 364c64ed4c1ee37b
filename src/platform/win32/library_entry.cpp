// The DLL's entry point: the loader's attach and detach notifications go to the frame.
#include "frame/lifecycle.h"
#include "platform/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  return frame::LibraryMain(module, reason, reserved);
}
