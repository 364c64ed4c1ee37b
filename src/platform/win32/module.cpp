// The module on Windows: the DLL that holds this code, its file name, and its entry
// points by ordinal straight from the export directory.
#include "platform/module.h"

namespace platform {

HMODULE ModuleOfThisLibrary() {
  HMODULE module = nullptr;
  // Any address inside the DLL names it; the reference count is left alone.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ModuleOfThisLibrary), &module);
  return module;
}

uint32_t ModuleFileName(HMODULE module, char* out, uint32_t outSize) {
  if (module == nullptr || out == nullptr || outSize == 0) return 0;
  DWORD length = GetModuleFileNameA(module, out, outSize);
  // A cut name is terminated on newer systems but not on older ones.
  if (length >= outSize) length = outSize - 1;
  out[length] = '\0';
  return length;
}

ProcAddress ModuleProcByOrdinal(HMODULE module, uint32_t ordinal) {
  if (module == nullptr || ordinal == 0 || ordinal > 0xffff) return nullptr;
  return reinterpret_cast<ProcAddress>(
      GetProcAddress(module, MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
}

// The export directory answers lookups by ordinal; the frame's table is not needed.
void ModuleRegisterOrdinals(const ProcAddress*, uint32_t, uint32_t) {}

}  // namespace platform
