// Natively there is no DllMain: a constructor and a destructor of the shared library run
// the same attach and detach code when the library is loaded and unloaded.
#include "frame/lifecycle.h"
#include "platform/module.h"

namespace {

__attribute__((constructor)) void OnLibraryLoad() {
  frame::LibraryMain(platform::ModuleOfThisLibrary(), frame::kProcessAttach, nullptr);
}

__attribute__((destructor)) void OnLibraryUnload() {
  frame::LibraryMain(platform::ModuleOfThisLibrary(), frame::kProcessDetach, nullptr);
}

}  // namespace
