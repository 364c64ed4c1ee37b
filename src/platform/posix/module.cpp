// The module natively: the handle dlopen gives for the library that holds this code,
// its path from dladdr, and the export table by ordinal that the frame registers.
#include "platform/module.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

const ProcAddress* g_ordinals = nullptr;
uint32_t g_firstOrdinal = 0;
uint32_t g_ordinalCount = 0;
// This module's handle and absolute path, found once (at load) and kept.
std::atomic<void*> g_handle{nullptr};
char g_path[PATH_MAX] = {};

const char* PathOfThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PathOfThisLibrary), &info) == 0) return nullptr;
  return info.dli_fname;
}

bool IsTheProgram(const char* path) {
  char* mine = realpath(path, nullptr);
  char* program = realpath("/proc/self/exe", nullptr);
  bool same = mine != nullptr && program != nullptr && std::strcmp(mine, program) == 0;
  std::free(mine);
  std::free(program);
  return same;
}

}  // namespace

HMODULE ModuleOfThisLibrary() {
  // The handle never changes while the code runs, so the first answer is kept: that also
  // gives the same value during unload, when the loader may no longer hand it out.
  if (void* known = g_handle.load()) return static_cast<HMODULE>(known);
  const char* path = PathOfThisLibrary();
  if (path == nullptr) return nullptr;
  // RTLD_NOLOAD hands back the handle of the loaded library; the extra reference it
  // counts is dropped again at once.
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) {
    dlclose(handle);
  } else if (IsTheProgram(path)) {
    // The code is linked into the program itself (as in the test programs): the module
    // is the main program, whose handle dlopen gives for a null name.
    handle = dlopen(nullptr, RTLD_LAZY);
    if (handle != nullptr) dlclose(handle);
  }
  if (handle == nullptr) return nullptr;
  // The loader may know the library by a relative name; it is made absolute now, before
  // the host can change its working folder.
  char* absolute = realpath(path, nullptr);
  const char* full = absolute != nullptr ? absolute : path;
  std::strncpy(g_path, full, sizeof(g_path) - 1);
  std::free(absolute);
  g_handle.store(handle);
  return static_cast<HMODULE>(handle);
}

uint32_t ModuleFileName(HMODULE module, char* out, uint32_t outSize) {
  if (module == nullptr || out == nullptr || outSize == 0) return 0;
  if (module != ModuleOfThisLibrary()) return 0;
  size_t length = std::strlen(g_path);
  if (length == 0) return 0;
  if (length >= outSize) length = outSize - 1;
  std::memcpy(out, g_path, length);
  out[length] = '\0';
  return static_cast<uint32_t>(length);
}

ProcAddress ModuleProcByOrdinal(HMODULE module, uint32_t ordinal) {
  if (module == nullptr || module != ModuleOfThisLibrary() || g_ordinals == nullptr) return nullptr;
  if (ordinal < g_firstOrdinal || ordinal - g_firstOrdinal >= g_ordinalCount) return nullptr;
  return g_ordinals[ordinal - g_firstOrdinal];
}

void ModuleRegisterOrdinals(const ProcAddress* table, uint32_t firstOrdinal, uint32_t count) {
  g_ordinals = table;
  g_firstOrdinal = firstOrdinal;
  g_ordinalCount = count;
}

}  // namespace platform
