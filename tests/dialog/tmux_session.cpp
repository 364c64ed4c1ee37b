// The tmux session of the terminal-front tests: each test runs its own server on a
// socket in its temporary folder, killed with everything in it at the end.
#include "tmux_session.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/outside_programs.h"

namespace dialog_tests {

using testing_support::ShellOutput;
using testing_support::ShellQuote;

bool TmuxSession::Available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(const std::string& socketFolder, const std::string& shellCommand, int rows, int cols)
    : socket_(socketFolder + "/tmux-" + std::to_string(++sessionCount_) + ".sock") {
  Run("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " + ShellQuote(shellCommand));
}

TmuxSession::~TmuxSession() { Run("kill-server"); }

std::string TmuxSession::Run(const std::string& arguments) const {
  std::string command = "tmux -f /dev/null -S " + ShellQuote(socket_) + " " + arguments + " 2>/dev/null";
  return ShellOutput(command);
}

void TmuxSession::Keys(const std::vector<std::string>& keys) const {
  std::string arguments = "send-keys -t 0";
  for (const std::string& key : keys) arguments += " " + ShellQuote(key);
  Run(arguments);
}

void TmuxSession::Bytes(const std::string& hex) const { Run("send-keys -t 0 -H " + hex); }

void TmuxSession::Click(int row, int col) const {
  // ESC [ M, then the button (0 pressed, 3 released), column and row, each plus 32 and
  // counted from 1.
  for (int button : {0, 3}) {
    char bytes[64];
    std::snprintf(bytes, sizeof(bytes), "send-keys -t 0 -H 1b 5b 4d %x %x %x", 32 + button, 33 + col, 33 + row);
    Run(bytes);
  }
}

void TmuxSession::Wheel(int row, int col, bool down) const {
  // The wheel is buttons 4 and 5, reported as 64 and 65.
  char bytes[64];
  std::snprintf(bytes, sizeof(bytes), "send-keys -t 0 -H 1b 5b 4d %x %x %x", 32 + (down ? 65 : 64), 33 + col, 33 + row);
  Run(bytes);
}

std::string TmuxSession::Screen(bool attributes) const {
  return Run(attributes ? "capture-pane -p -e -t 0" : "capture-pane -p -t 0");
}

std::vector<std::string> TmuxSession::Lines() const {
  std::vector<std::string> lines;
  std::istringstream in(Screen());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string TmuxSession::Format(const std::string& name) const {
  std::string value = Run("display-message -p -t 0 " + ShellQuote("#{" + name + "}"));
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

bool TmuxSession::WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace dialog_tests
