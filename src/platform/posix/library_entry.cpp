// Natively there is no DllMain: a constructor and a destructor of the shared library run
// the same attach and detach code when the library is loaded and unloaded.
#include "platform/library_entry.h"
#include "platform/module.h"

namespace {

__attribute__((constructor)) void OnLibraryLoad() {
  platform::OnLibraryNotification(platform::ModuleOfThisLibrary(), platform::kProcessAttach,
                                  nullptr);
}

__attribute__((destructor)) void OnLibraryUnload() {
  platform::OnLibraryNotification(platform::ModuleOfThisLibrary(), platform::kProcessDetach,
                                  nullptr);
}

}  // namespace
