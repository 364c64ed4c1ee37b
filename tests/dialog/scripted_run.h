// Points the dialog runtime's driver at a script and its log at a fresh file for the
// lifetime of one test, and reads the log back.
#pragma once
#include <string>
#include <vector>

#include "json_lines.h"
#include "support/temp_dir.h"

namespace dialog_tests {

class ScriptedRun {
 public:
  // Each entry of actions is one script line.
  explicit ScriptedRun(const std::vector<std::string>& actions);
  ~ScriptedRun();
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;

  std::vector<Json> Log() const { return ReadLog(logPath_); }
  // The last dump's controls.
  Json LastDump() const;

 private:
  testing_support::TempDir dir_;
  std::string logPath_;
};

}  // namespace dialog_tests
