// vrlhost's view of the plug-in: the library loaded with dlopen and its entry points
// looked up by name, exactly as the host audio editor sees them.
#pragma once
#include <string>

#include "frame/exports.h"

namespace host {

struct Plugin {
  void* module = nullptr;
  decltype(&QueryVaroFilter) queryVaroFilter = nullptr;
  decltype(&OpenFilterOutput) openFilterOutput = nullptr;
  decltype(&WriteFilterOutput) writeFilterOutput = nullptr;
  decltype(&CloseFilterOutput) closeFilterOutput = nullptr;
  decltype(&FilterUnderstandsFormat) filterUnderstandsFormat = nullptr;
  decltype(&OpenFilterInput) openFilterInput = nullptr;
  decltype(&ReadFilterInput) readFilterInput = nullptr;
  decltype(&CloseFilterInput) closeFilterInput = nullptr;
  decltype(&FilterGetFileSize) filterGetFileSize = nullptr;
  decltype(&FilterOptions) filterOptions = nullptr;
  decltype(&FilterOptionsString) filterOptionsString = nullptr;
  decltype(&FilterGetOptions) filterGetOptions = nullptr;
  decltype(&FilterGetFirstSpecialData) filterGetFirstSpecialData = nullptr;
  decltype(&FilterGetNextSpecialData) filterGetNextSpecialData = nullptr;
  decltype(&FilterWriteSpecialData) filterWriteSpecialData = nullptr;

  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin();
};

// Loads the library at path and looks up its entry points; on failure returns false and
// says why in error. An entry point the library lacks stays null.
bool LoadPlugin(const std::string& path, Plugin& plugin, std::string& error);

// The plug-in's default place: vrlMPEG.flt beside the running program.
std::string DefaultPluginPath();

}  // namespace host
