// The scripted-run guard of the dialog tests.
#include "scripted_run.h"

#include <cstdlib>
#include <fstream>

namespace dialog_tests {

// Writes the actions to a script in the guard's own temporary directory and points two environment
// variables at script and log. The destructor unsets them for the whole process, so guards must
// not overlap in time.
ScriptedRun::ScriptedRun(const std::vector<std::string>& actions) {
  std::string scriptPath = dir_.File("script.txt");
  logPath_ = dir_.File("log.jsonl");
  std::ofstream script(scriptPath, std::ios::binary);
  for (const std::string& line : actions) script << line << "\n";
  setenv("VRLMPEG_DIALOG_SCRIPT", scriptPath.c_str(), 1);
  setenv("VRLMPEG_DIALOG_LOG", logPath_.c_str(), 1);
}

ScriptedRun::~ScriptedRun() {
  unsetenv("VRLMPEG_DIALOG_SCRIPT");
  unsetenv("VRLMPEG_DIALOG_LOG");
}

Json ScriptedRun::LastDump() const {
  // The log is read afresh on each call; without a dump the result is a default Json.
  std::vector<Json> dumps = EventsOf(Log(), "dump");
  return dumps.empty() ? Json() : dumps.back();
}

}  // namespace dialog_tests
