// The plug-in fixture of the dialog tests.
#include "plugin_dialog.h"

#include <dlfcn.h>

#include <fstream>
#include <sstream>

namespace dialog_tests {

// Loads the plug-in before each test and looks up FilterGetOptions by name, so that Run calls it
// through its export with the dlopen handle as the module handle, while the two settings helpers
// work on the file in profile_.
void PluginDialog::SetUp() {
  module_ = dlopen(VRL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module_, nullptr) << dlerror();
  getOptions_ = reinterpret_cast<decltype(&FilterGetOptions)>(dlsym(module_, "FilterGetOptions"));
  ASSERT_NE(getOptions_, nullptr);
}

void PluginDialog::TearDown() {
  // Also runs after a failed SetUp, when there may be no module to close.
  if (module_ != nullptr) dlclose(module_);
}

uint32_t PluginDialog::Run(int rateHz, int channels, uint32_t word, int bits) {
  return getOptions_(nullptr, static_cast<HINSTANCE>(module_), rateHz, channels, bits, word);
}

void PluginDialog::WriteSettings(const std::string& bytes) {
  std::ofstream(profile_.SettingsFile(), std::ios::binary) << bytes;
}

std::string PluginDialog::Settings() const {
  std::ifstream file(profile_.SettingsFile(), std::ios::binary);
  std::stringstream text;
  // An absent file leaves the stream empty and gives an empty string.
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> RowTexts(const Json& list) {
  std::vector<std::string> texts;
  for (const Json& item : list["items"].array) texts.push_back(item["text"].text);
  return texts;
}

std::vector<Json> Dumps(const ScriptedRun& run) { return EventsOf(run.Log(), "dump"); }

}  // namespace dialog_tests
