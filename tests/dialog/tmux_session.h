// A program run in a detached tmux session of its own (a private server socket), so a
// test can type at it as a person would and read its screen back.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace dialog_tests {

class TmuxSession {
 public:
  // Whether tmux can be run at all.
  static bool Available();

  // Starts shellCommand in a session of the given size; socketFolder holds the server's
  // socket.
  TmuxSession(const std::string& socketFolder, const std::string& shellCommand, int rows = 50, int cols = 120);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys in tmux's names (Tab, BTab, Enter, Escape, Up, M-a, F1, ...) or literal text.
  void Keys(const std::vector<std::string>& keys) const;
  // Bytes as a terminal sends them, in hex ("1b 5b 31 3b 33 42"), in one burst.
  void Bytes(const std::string& hex) const;
  // A left click at a cell, as a terminal reports it in the X10 mouse protocol.
  void Click(int row, int col) const;
  // One notch of the mouse wheel over a cell, down or up.
  void Wheel(int row, int col, bool down) const;
  // The screen as text; with attributes, with the escape sequences of its attributes.
  std::string Screen(bool attributes = false) const;
  std::vector<std::string> Lines() const;
  // A value of tmux's pane formats, such as cursor_x or alternate_on.
  std::string Format(const std::string& name) const;
  int CursorRow() const { return std::stoi(Format("cursor_y")); }
  int CursorCol() const { return std::stoi(Format("cursor_x")); }

  // Polls until ready() holds or the time is up; returns whether it held.
  static bool WaitUntil(const std::function<bool()>& ready,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  std::string Run(const std::string& arguments) const;
  std::string socket_;
  // Each session gets a server of its own, also when one follows another in a folder.
  static inline int sessionCount_ = 0;
};

}  // namespace dialog_tests
