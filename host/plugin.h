// vrlhost's view of the plug-in: the library loaded with dlopen and its entry points
// looked up by name, exactly as the host audio editor sees them.
#pragma once
#include <string>

#include "frame/exports.h"

namespace host {

struct Plugin {
  void* module = nullptr;
  decltype(&QueryVaroFilter) queryVaroFilter = nullptr;

  ~Plugin();
};

// Loads the library at path and resolves its entry points; on failure returns false
// and says why in error.
bool LoadPlugin(const std::string& path, Plugin& plugin, std::string& error);

// The plug-in's default place: vrlMPEG.flt beside the running program.
std::string DefaultPluginPath();

}  // namespace host
