// Library load and unload, and the one process-wide value they leave behind: the module
// handle, which the save path and the options dialog hand on.
#pragma once
#include "platform/library_entry.h"
#include "platform/win32.h"

namespace frame {

using platform::kProcessAttach;
using platform::kProcessDetach;
using platform::kThreadAttach;
using platform::kThreadDetach;

// What the platform's entry point does on every target (platform::OnLibraryNotification
// is this); always TRUE.
BOOL LibraryMain(HINSTANCE module, DWORD reason, void* reserved);

// The module handle stored at attach (null before).
HINSTANCE ModuleHandle();

}  // namespace frame
