// The load and unload notifications that this platform's entry point receives (DllMain on
// Windows; natively a constructor and a destructor of the shared library), and the
// library's handler of them. The platform only declares the handler and the frame above
// defines it (frame/lifecycle.cpp), so that the entry point needs nothing from above the
// platform.
#pragma once
#include "platform/win32.h"

namespace platform {

constexpr DWORD kProcessDetach = 0;
constexpr DWORD kProcessAttach = 1;
constexpr DWORD kThreadAttach = 2;
constexpr DWORD kThreadDetach = 3;

// Called by the entry point with every notification; always TRUE.
BOOL OnLibraryNotification(HINSTANCE module, DWORD reason, void* reserved);

}  // namespace platform
