// The library's module: its handle, its file name and its entry points by ordinal.
#pragma once
#include <cstdint>
#include "platform/win32.h"

namespace platform {

using ProcAddress = void (*)();

// The handle of the module that contains this code (natively the handle that dlopen
// returns for the library).
HMODULE ModuleOfThisLibrary();
// The module's full path, cut to outSize - 1 bytes and terminated; its length, 0 on
// failure.
uint32_t ModuleFileName(HMODULE module, char* out, uint32_t outSize);
// The entry point at an ordinal of module's export table; null for an empty slot.
ProcAddress ModuleProcByOrdinal(HMODULE module, uint32_t ordinal);

// Natively the export table by ordinal is ours to keep: the frame hands it over at
// load. Windows reads the real export directory and ignores this.
void ModuleRegisterOrdinals(const ProcAddress* table, uint32_t firstOrdinal, uint32_t count);

}  // namespace platform
