// The script driver of the dialog runtime: actions read from $VRLMPEG_DIALOG_SCRIPT,
// carried out on the dialog on top as a person's input would be, and the answers the
// script queues for message boxes. The runtime asks it first; the terminal front
// drives only a dialog that no script drives.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/posix/dialog_runtime/dialog_runtime.h"

namespace platform::dialog_runtime {

class Script {
 public:
  // Loads the script when the outermost dialog starts (no script: no actions).
  void Load();
  bool Active() const { return active_; }
  // The next action line, false when none is left.
  bool Next(std::string& line, int& lineNumber);
  // Scripted answers for message boxes.
  void QueueAnswer(int answer) { answers_.push_back(answer); }
  bool TakeAnswer(int& answer);

 private:
  bool active_ = false;
  std::vector<std::string> lines_;
  size_t cursor_ = 0;
  std::deque<int> answers_;
};
Script& DriverScript();
// Carries out one script line on the dialog on top.
void PerformAction(Dialog& dialog, const std::string& line, int lineNumber);

}  // namespace platform::dialog_runtime
