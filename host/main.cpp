// vrlhost: converts WAV and MP3 through the plug-in from a shell, driving its entry
// points as the host audio editor does.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/plugin.h"

namespace {

// Turns the shell arguments into one command call. An optional leading --plugin pair is peeled
// off, the rest is split into positional arguments and option pairs, and the library is loaded
// before the command name is matched. Each command's branch checks its own argument shape, and
// whatever fits none of them ends in the usage text. The Plugin object lives in main, so it
// outlasts the command that uses it.
constexpr uint32_t kDefaultWord = 0x40a6d103u;  // 128 kbit/s joint stereo at 44100 Hz

int Usage() {
  std::fprintf(stderr,
               "usage: vrlhost [--plugin PATH] COMMAND ...\n"
               "  encode IN.wav OUT.mp3 [--options WORD] [--dialog-script FILE]\n"
               "  decode IN.mp3 OUT.wav\n"
               "  info FILE\n"
               "  describe\n"
               "  options --rate R --channels C --bits B [--word W] [--dialog-script FILE]\n"
               "WORD is decimal or 0x-hex; --options 0 asks the options dialog.\n");
  return 1;
}

// Decimal or 0x-hex, the whole text, within 32 bits.
bool ParseNumber(const std::string& text, uint32_t& value) {
  // strtoull accepts a minus sign and wraps the value round, so text that starts with one is
  // refused first.
  if (text.empty() || text[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  // errno catches numbers beyond 64 bits and a leftover character catches text such as 12x, while
  // 0x100000000 parses but fails the range test. value is written on success alone, so a failure
  // leaves the caller's number as it was.
  if (errno != 0 || *end != '\0' || parsed > 0xffffffffull) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

struct Arguments {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;
  bool ok = true;

  // A repeated option stays in the list with all its copies, and the first one wins here.
  const std::string* Find(const std::string& name) const {
    for (const auto& option : options) {
      if (option.first == name) return &option.second;
    }
    return nullptr;
  }
};

Arguments Split(const std::vector<std::string>& args, size_t from) {
  Arguments parsed;
  for (size_t i = from; i < args.size(); ++i) {
    // Whatever follows an option is its value, even if it starts with -- itself. An option in last
    // place has no value and spoils the whole parse.
    if (args[i].rfind("--", 0) == 0) {
      if (i + 1 >= args.size()) {
        parsed.ok = false;
        break;
      }
      parsed.options.emplace_back(args[i], args[i + 1]);
      ++i;
    } else {
      parsed.positional.push_back(args[i]);
    }
  }
  return parsed;
}

bool NumberOption(const Arguments& args, const char* name, uint32_t& value, bool required) {
  const std::string* text = args.Find(name);
  // An absent optional number counts as success and leaves value at the default the caller put
  // there.
  if (text == nullptr) return !required;
  return ParseNumber(*text, value);
}

bool OnlyKnownOptions(const Arguments& args, std::initializer_list<const char*> known) {
  for (const auto& option : args.options) {
    bool found = false;
    for (const char* name : known) found = found || option.first == name;
    if (!found) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string pluginPath = host::DefaultPluginPath();
  // Recognised in first place alone: a later --plugin lands among the options, where each
  // command's check refuses it.
  if (args.size() >= 2 && args[0] == "--plugin") {
    pluginPath = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  const std::string command = args[0];
  Arguments parsed = Split(args, 1);
  if (!parsed.ok) return Usage();

  host::Plugin plugin;
  std::string error;
  if (!host::LoadPlugin(pluginPath, plugin, error)) return host::Fail(error);

  const std::string* script = parsed.Find("--dialog-script");
  const std::string dialogScript = script ? *script : std::string();
  if (command == "describe" && parsed.positional.empty() && parsed.options.empty()) {
    return host::Describe(plugin);
  }
  if (command == "encode" && parsed.positional.size() == 2 &&
      OnlyKnownOptions(parsed, {"--options", "--dialog-script"})) {
    uint32_t word = kDefaultWord;
    if (!NumberOption(parsed, "--options", word, false)) return host::Fail("bad --options value");
    return host::Encode(plugin, parsed.positional[0], parsed.positional[1], word, dialogScript);
  }
  if (command == "decode" && parsed.positional.size() == 2 && parsed.options.empty()) {
    return host::Decode(plugin, parsed.positional[0], parsed.positional[1]);
  }
  if (command == "info" && parsed.positional.size() == 1 && parsed.options.empty()) {
    return host::Info(plugin, parsed.positional[0]);
  }
  if (command == "options" && parsed.positional.empty() &&
      OnlyKnownOptions(parsed, {"--rate", "--channels", "--bits", "--word", "--dialog-script"})) {
    // word starts at 0 here, not at kDefaultWord, and --word may be left out; the other three must
    // be given.
    uint32_t rate = 0, channels = 0, bits = 0, word = 0;
    if (!NumberOption(parsed, "--rate", rate, true) || !NumberOption(parsed, "--channels", channels, true) ||
        !NumberOption(parsed, "--bits", bits, true) || !NumberOption(parsed, "--word", word, false)) {
      return Usage();
    }
    return host::Options(plugin, int32_t(rate), int32_t(channels), int32_t(bits), word, dialogScript);
  }
  return Usage();
}
