// Loading the plug-in and finding its entry points by name.
#include "host/plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace host {

// Opens the plug-in library, fills the Plugin's function pointers by name and closes the library
// when the Plugin goes. The pointers lead into the loaded module, so none may be called after
// that. LoadPlugin stores the handle before it looks for QueryVaroFilter, so the destructor also
// closes a library that was refused.
Plugin::~Plugin() {
  if (module != nullptr) dlclose(module);
}

template <typename F>
static void Find(void* module, const char* name, F& out) {
  // F is deduced from the field, so each address gets the signature that field declares.
  out = reinterpret_cast<F>(dlsym(module, name));
}

bool LoadPlugin(const std::string& path, Plugin& plugin, std::string& error) {
  // RTLD_NOW makes unresolved functions fail here instead of in the middle of a command.
  plugin.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin.module == nullptr) {
    const char* reason = dlerror();
    error = "cannot load plug-in " + path + ": " + (reason ? reason : "unknown reason");
    return false;
  }
  void* m = plugin.module;
  Find(m, "QueryVaroFilter", plugin.queryVaroFilter);
  Find(m, "OpenFilterOutput", plugin.openFilterOutput);
  Find(m, "WriteFilterOutput", plugin.writeFilterOutput);
  Find(m, "CloseFilterOutput", plugin.closeFilterOutput);
  Find(m, "FilterUnderstandsFormat", plugin.filterUnderstandsFormat);
  Find(m, "OpenFilterInput", plugin.openFilterInput);
  Find(m, "ReadFilterInput", plugin.readFilterInput);
  Find(m, "CloseFilterInput", plugin.closeFilterInput);
  Find(m, "FilterGetFileSize", plugin.filterGetFileSize);
  Find(m, "FilterOptions", plugin.filterOptions);
  Find(m, "FilterOptionsString", plugin.filterOptionsString);
  Find(m, "FilterGetOptions", plugin.filterGetOptions);
  Find(m, "FilterGetFirstSpecialData", plugin.filterGetFirstSpecialData);
  Find(m, "FilterGetNextSpecialData", plugin.filterGetNextSpecialData);
  Find(m, "FilterWriteSpecialData", plugin.filterWriteSpecialData);
  if (plugin.queryVaroFilter == nullptr) {
    error = "not a filter plug-in (no QueryVaroFilter): " + path;
    return false;
  }
  return true;
}

std::string DefaultPluginPath() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  // With no slash in the name, dlopen searches the system's library paths instead.
  if (length <= 0) return "vrlMPEG.flt";
  // readlink writes no terminating zero, so the returned length bounds the string.
  std::string path(self, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "vrlMPEG.flt";
}

}  // namespace host
