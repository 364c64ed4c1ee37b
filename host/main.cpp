// vrlhost: converts WAV and MP3 through the plug-in from a shell, driving its entry
// points as the host audio editor does.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/plugin.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "vrlhost: %s\n", message.c_str());
  return 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: vrlhost [--plugin PATH] COMMAND ...\n"
               "  describe    print the plug-in's self-description\n");
  return 1;
}

std::string TextField(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

int Describe(host::Plugin& plugin) {
  FilterDescription description{};
  plugin.queryVaroFilter(&description);
  std::printf("short name: %s\n", TextField(description.shortName, sizeof(description.shortName)).c_str());
  std::printf("long name: %s\n", TextField(description.longName, sizeof(description.longName)).c_str());
  std::printf("extension: %s\n", TextField(description.extension, sizeof(description.extension)).c_str());
  std::printf("block size: %d\n", description.blockSize);
  std::printf("capabilities: 0x%x\n", description.capabilities);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string pluginPath = host::DefaultPluginPath();
  if (args.size() >= 2 && args[0] == "--plugin") {
    pluginPath = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();

  host::Plugin plugin;
  std::string error;
  if (!host::LoadPlugin(pluginPath, plugin, error)) return Fail(error);

  if (args[0] == "describe" && args.size() == 1) return Describe(plugin);
  return Usage();
}
