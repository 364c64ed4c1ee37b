#include "host/plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace host {

Plugin::~Plugin() {
  if (module != nullptr) dlclose(module);
}

template <typename F>
static bool Resolve(void* module, const char* name, F& out, std::string& error) {
  out = reinterpret_cast<F>(dlsym(module, name));
  if (out == nullptr) error = std::string("the plug-in has no entry point ") + name;
  return out != nullptr;
}

bool LoadPlugin(const std::string& path, Plugin& plugin, std::string& error) {
  plugin.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin.module == nullptr) {
    const char* reason = dlerror();
    error = "cannot load plug-in " + path + ": " + (reason ? reason : "unknown reason");
    return false;
  }
  return Resolve(plugin.module, "QueryVaroFilter", plugin.queryVaroFilter, error);
}

std::string DefaultPluginPath() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return "vrlMPEG.flt";
  std::string path(self, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "vrlMPEG.flt";
}

}  // namespace host
