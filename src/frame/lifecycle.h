// Library load and unload, and the one process-wide value they leave behind: the module
// handle, which the save path and the options dialog hand on.
#pragma once
#include "platform/win32.h"

namespace frame {

constexpr DWORD kProcessDetach = 0;
constexpr DWORD kProcessAttach = 1;
constexpr DWORD kThreadAttach = 2;
constexpr DWORD kThreadDetach = 3;

// What DllMain does on every target; always TRUE.
BOOL LibraryMain(HINSTANCE module, DWORD reason, void* reserved);

// The module handle stored at attach (null before).
HINSTANCE ModuleHandle();

}  // namespace frame
