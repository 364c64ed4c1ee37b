// The terminal front of the dialog runtime, driven as a person would: vrlhost's options
// dialog runs in a tmux session of its own, the test types keys at it and reads the
// screen, the cursor, the printed word and the dialog log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "dialog/dialog_templates.h"
#include "json_lines.h"
#include "platform/ui.h"
#include "platform/posix/terminal_front/layout.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace dialog_tests {
namespace {

namespace terminal = platform::terminal_front;
using platform::ControlKind;

constexpr int kScreenRows = 50;
constexpr int kScreenCols = 120;
constexpr const char* kTitle = "MPEG-1 Layer 3 Encoder Options";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every control of a dialog on a 120x50 screen, where its template puts it, showing
// what the dialog held (controls: a dump's controls).
void ExpectEveryControlShown(const platform::DialogTemplate& dialog, const std::vector<std::string>& lines,
                             const Json& controls) {
  const terminal::DialogLayout layout = terminal::LayOut(dialog, kScreenRows, kScreenCols);
  for (uint32_t i = 0; i < dialog.controlCount; ++i) {
    const auto& control = dialog.controls[i];
    const terminal::CellRect cells = layout.controls[i];
    const size_t row = static_cast<size_t>(cells.top);
    const size_t left = static_cast<size_t>(cells.left);
    ASSERT_LT(row + 1, lines.size());
    const std::string from = lines[row].size() > left ? lines[row].substr(left) : "";
    std::string caption = control.caption != nullptr ? terminal::ShownCaption(control.caption) : "";
    const Json& held = control.id != IDC_STATIC ? controls[std::to_string(control.id)] : Json();
    SCOPED_TRACE("control " + std::to_string(control.id) + " \"" + caption + "\" on row " + std::to_string(row) +
                 ": " + lines[row]);
    switch (control.kind) {
      case ControlKind::PushButton:
        EXPECT_NE(std::string::npos, from.substr(0, static_cast<size_t>(cells.cols)).find("[ " + caption + " ]"));
        break;
      case ControlKind::CheckBox:
        EXPECT_EQ(0u, from.find(held["checked"].boolean ? "[x] " + caption : "[ ] " + caption));
        break;
      case ControlKind::GroupBox:
        EXPECT_EQ(2u, from.find(caption));
        break;
      case ControlKind::Static:
        if (held.Has("text")) caption = held["text"].text;
        if (!caption.empty() && cells.rows == 1) {
          EXPECT_EQ(0u, from.find(caption));
        }
        break;
      case ControlKind::Edit:
        if ((control.style & ES_MULTILINE) != 0) {
          // Framed, with its first line inside the frame.
          std::string first = held["text"].text.substr(0, held["text"].text.find('\r'));
          EXPECT_EQ(1u, lines[row + 1].substr(left).find(first));
        } else {
          EXPECT_EQ(0u, from.find("[" + held["text"].text));
        }
        break;
      case ControlKind::DropDownList: {
        int selected = static_cast<int>(held["selected"].number);
        std::string text = selected >= 0 ? held["items"][static_cast<size_t>(selected)]["text"].text : "";
        EXPECT_EQ(0u, from.find("[" + text));
        break;
      }
      case ControlKind::ListBox: {
        // The selected row's columns stand under their headings.
        int selected = static_cast<int>(held["selected"].number);
        ASSERT_GE(selected, 0);
        std::string text = held["items"][static_cast<size_t>(selected)]["text"].text;
        std::string expanded = terminal::ExpandTabs(text, {40, 80, 120, 142, 180});
        bool shown = false;
        for (int r = 1; r + 1 < cells.rows; ++r) shown = shown || Contains(lines[row + r], expanded);
        EXPECT_TRUE(shown) << expanded;
        if (control.id == dialog::kIdFormatList) {
          EXPECT_EQ(expanded.find("44100 Hz"), lines[row - 1].find("S/R") - (left + 1));
        }
        break;
      }
      case ControlKind::HorzScrollBar:
        EXPECT_GE(from.size(), static_cast<size_t>(cells.cols));
        EXPECT_EQ(std::string::npos, from.substr(0, static_cast<size_t>(cells.cols)).find(' '));
        break;
      case ControlKind::EtchedLine:
        // Drawn across the dialog; a label may stand on it.
        EXPECT_GE(from.size(), static_cast<size_t>(cells.cols));
        EXPECT_NE(' ', from[static_cast<size_t>(cells.cols) - 1]);
        break;
    }
  }
}

// Runs `vrlhost options` for a 44100 Hz stereo 16-bit source in tmux. A shell around it
// reports afterwards whether the terminal's modes came back and what vrlhost returned.
class TerminalFront : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }

  void Start(const std::string& script = "") { StartProgram(OptionsCommand(), script); }

  static std::string OptionsCommand() {
    return "'" + std::string(VRL_HOST_PATH) + "' options --rate 44100 --channels 2 --bits 16";
  }

  void StartProgram(const std::string& commandLine, const std::string& script, int rows = kScreenRows,
                    int cols = kScreenCols) {
    std::string profile = dir_.File("profile");
    std::string runner = dir_.File("run.sh");
    std::ofstream out(runner, std::ios::binary);
    out << "mkdir -p '" << profile << "'\n"
        << "export VRLMPEG_PROFILE_DIR='" << profile << "' VRLMPEG_DIALOG_LOG='" << LogPath() << "'\n"
        << (script.empty() ? "unset VRLMPEG_DIALOG_SCRIPT\n" : "export VRLMPEG_DIALOG_SCRIPT='" + script + "'\n")
        << "before=$(stty -g)\n"
        << commandLine << "\n"
        << "rc=$?\n"
        << "if [ \"$(stty -g)\" = \"$before\" ]; then echo tty=same; else echo tty=changed; fi\n"
        << "echo rc=$rc\n"
        << "exec sleep 600\n";
    out.close();
    session_ = std::make_unique<TmuxSession>(dir_.path(), "sh '" + runner + "'", rows, cols);
  }

  std::string LogPath() const { return dir_.File("log.jsonl"); }

  void WaitForDialog(const std::string& title = kTitle) {
    ASSERT_TRUE(TmuxSession::WaitUntil([&] { return Contains(session_->Screen(), title); }))
        << session_->Screen();
  }

  // Waits for vrlhost to end; returns the screen then.
  std::string WaitForEnd() {
    std::string screen;
    bool ended = TmuxSession::WaitUntil([&] {
      screen = session_->Screen();
      return Contains(screen, "rc=");
    });
    EXPECT_TRUE(ended) << screen;
    return screen;
  }

  // A normal end: the terminal's modes came back and the program exited with 0 (in a
  // sanitizer build, also with nothing leaked).
  static void ExpectCleanEnd(const std::string& screen) {
    EXPECT_TRUE(Contains(screen, "tty=same")) << screen;
    EXPECT_TRUE(Contains(screen, "rc=0\n")) << screen;
  }

  static std::string PrintedWord(const std::string& screen) {
    std::smatch match;
    return std::regex_search(screen, match, std::regex("0x[0-9a-f]{8}")) ? match.str() : "";
  }

  static std::string Hex(long long value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08llx", value);
    return text;
  }

  Json LastDump() const {
    auto dumps = EventsOf(ReadLog(LogPath()), "dump");
    return dumps.empty() ? Json() : dumps.back();
  }

  // Waits until the control under the cursor is id; returns whether it came to be.
  bool WaitForFocus(int id) const {
    return TmuxSession::WaitUntil([&] { return ControlAtCursor() == id; }, std::chrono::seconds(3));
  }

  bool ShowsText(const std::string& text) const {
    return TmuxSession::WaitUntil([&] { return Contains(session_->Screen(), text); }, std::chrono::seconds(3));
  }

  // Where the options dialog's control id is on the screen.
  static terminal::CellRect CellsOf(int id, int screenRows = kScreenRows, int screenCols = kScreenCols) {
    const auto& dialog = dialog::kOptionsDialogTemplate;
    const terminal::DialogLayout layout = terminal::LayOut(dialog, screenRows, screenCols);
    for (uint32_t i = 0; i < dialog.controlCount; ++i) {
      if (dialog.controls[i].id == id) return layout.controls[i];
    }
    return terminal::CellRect{};
  }

  // The id of the control under the cursor: the one taking the focus whose cells hold it.
  int ControlAtCursor() const {
    const int row = session_->CursorRow(), col = session_->CursorCol();
    const auto& dialog = dialog::kOptionsDialogTemplate;
    const terminal::DialogLayout layout = terminal::LayOut(dialog, kScreenRows, kScreenCols);
    for (uint32_t i = 0; i < dialog.controlCount; ++i) {
      const auto& control = dialog.controls[i];
      if ((control.style & WS_TABSTOP) != 0 && layout.controls[i].Contains(row, col)) return control.id;
    }
    return 0;
  }

  testing_support::TempDir dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(TerminalFront, OpensForAStereoSourceWithEveryControlAndTheSuggestedRowHighlighted) {
  Start();
  WaitForDialog();
  const std::vector<std::string> lines = session_->Lines();
  const std::string attributed = session_->Screen(true);
  EXPECT_EQ("1", session_->Format("alternate_on"));

  // The suggested format's row is the one shown reversed.
  std::smatch suggestion;
  std::string screen = session_->Screen();
  const std::regex suggestionLine("Suggest: (\\d+) Kbps, (\\d+) Hz, (MS Stereo|Int Stereo|Stereo|Mono)");
  ASSERT_TRUE(std::regex_search(screen, suggestion, suggestionLine));
  std::smatch highlighted;
  // Reverse video (ESC [ 7 m), then a row's text up to the next attribute change.
  const std::regex reversedRow("\x1b\\[7m(?:\x0f)?([^\x1b]*Kbps[^\x1b]*Hz[^\x1b]*)");
  ASSERT_TRUE(std::regex_search(attributed, highlighted, reversedRow));
  EXPECT_TRUE(Contains(highlighted[1].str(), suggestion[1].str() + " Kbps")) << highlighted[1];
  EXPECT_TRUE(Contains(highlighted[1].str(), suggestion[2].str() + " Hz")) << highlighted[1];
  EXPECT_TRUE(Contains(highlighted[1].str(), suggestion[3].str())) << highlighted[1];
  EXPECT_EQ("44100", suggestion[2].str());

  session_->Keys({"Escape"});
  std::string end = WaitForEnd();
  EXPECT_EQ("0x00000000", PrintedWord(end));
  ExpectCleanEnd(end);
  EXPECT_EQ("0", session_->Format("alternate_on"));
  EXPECT_EQ("0", session_->Format("mouse_any_flag"));
  auto ends = EventsOf(ReadLog(LogPath()), "end");
  ASSERT_EQ(1u, ends.size());
  EXPECT_EQ(0, ends[0]["result"].number);

  ExpectEveryControlShown(dialog::kOptionsDialogTemplate, lines, LastDump()["controls"]);
}

TEST_F(TerminalFront, TabAndShiftTabMoveTheFocusThroughTheControlsInTemplateOrder) {
  Start();
  WaitForDialog();
  std::vector<int> visited{ControlAtCursor()};
  const auto& dialog = dialog::kOptionsDialogTemplate;
  int tabStops = 0;
  for (uint32_t i = 0; i < dialog.controlCount; ++i) tabStops += (dialog.controls[i].style & WS_TABSTOP) != 0;
  for (int n = 0; n < tabStops; ++n) {
    std::string before = session_->Format("cursor_x") + "," + session_->Format("cursor_y");
    session_->Keys({"Tab"});
    TmuxSession::WaitUntil([&] { return session_->Format("cursor_x") + "," + session_->Format("cursor_y") != before; },
                           std::chrono::seconds(3));
    visited.push_back(ControlAtCursor());
  }
  session_->Keys({"BTab"});
  TmuxSession::WaitUntil([&] { return ControlAtCursor() != visited.front(); }, std::chrono::seconds(3));
  const int afterShiftTab = ControlAtCursor();
  // The focus notifications reach the procedure: Help's set-focus shows its explanation.
  EXPECT_TRUE(TmuxSession::WaitUntil([&] { return Contains(session_->Screen(), "Press Help to bring up"); },
                                     std::chrono::seconds(3)))
      << session_->Screen();
  session_->Keys({"Escape"});
  ExpectCleanEnd(WaitForEnd());

  // The enabled tab stops in template order, then round to the first again.
  const Json controls = LastDump()["controls"];
  std::vector<int> expected;
  for (uint32_t i = 0; i < dialog.controlCount; ++i) {
    const auto& control = dialog.controls[i];
    const Json& held = controls[std::to_string(control.id)];
    if ((control.style & WS_TABSTOP) != 0 && (!held.Has("enabled") || held["enabled"].boolean)) {
      expected.push_back(control.id);
    }
  }
  ASSERT_FALSE(expected.empty());
  std::vector<int> walk(visited.begin(), visited.begin() + static_cast<std::ptrdiff_t>(expected.size()) + 1);
  std::vector<int> wanted = expected;
  wanted.push_back(expected.front());
  EXPECT_EQ(wanted, walk);
  EXPECT_EQ(expected.back(), afterShiftTab);
}

TEST_F(TerminalFront, PickingARowAndPressingEnterReturnsTheRowsWord) {
  Start();
  WaitForDialog();
  // Alt+A jumps to the list under "&Available Formats"; Home and two Downs pick row 2.
  session_->Keys({"M-a"});
  TmuxSession::WaitUntil([&] { return ControlAtCursor() == dialog::kIdFormatList; }, std::chrono::seconds(3));
  EXPECT_EQ(dialog::kIdFormatList, ControlAtCursor());
  session_->Keys({"Home", "Down", "Down", "Enter"});
  std::string end = WaitForEnd();
  ExpectCleanEnd(end);

  const Json list = LastDump()["controls"][std::to_string(dialog::kIdFormatList)];
  ASSERT_EQ(2, list["selected"].number);
  const long long rowWord = list["items"][2]["data"].number;
  auto ends = EventsOf(ReadLog(LogPath()), "end");
  ASSERT_EQ(1u, ends.size());
  // The format fields of the word are the row's; the rest are the options around it.
  EXPECT_NE(0, ends[0]["result"].number);
  EXPECT_EQ(Hex(ends[0]["result"].number), PrintedWord(end));
  EXPECT_EQ(rowWord & 0xFFFF, ends[0]["result"].number & 0xFFFF);
}

TEST_F(TerminalFront, TypingEditsAndSpaceTogglesACheckBox) {
  Start();
  WaitForDialog();
  // Alt+B reaches the target bitrate through its label; the text is selected, so typing
  // replaces it. Alt+W toggles the CRC box.
  session_->Keys({"M-b"});
  TmuxSession::WaitUntil([&] { return ControlAtCursor() == dialog::kIdTargetBitrate; }, std::chrono::seconds(3));
  session_->Keys({"9", "6", "BSpace", "4"});
  TmuxSession::WaitUntil([&] { return Contains(session_->Screen(), "[94 "); }, std::chrono::seconds(3));
  const bool crcBefore = Contains(session_->Screen(), "[x] Write CRC");
  session_->Keys({"M-w"});
  TmuxSession::WaitUntil([&] { return ControlAtCursor() == dialog::kIdCrc; }, std::chrono::seconds(3));
  session_->Keys({"Space", "Space", "Escape"});
  ExpectCleanEnd(WaitForEnd());
  const Json controls = LastDump()["controls"];
  EXPECT_EQ("94", controls[std::to_string(dialog::kIdTargetBitrate)]["text"].text);
  // Alt+W and two Spaces: three toggles.
  EXPECT_NE(crcBefore, controls[std::to_string(dialog::kIdCrc)]["checked"].boolean);
}

TEST_F(TerminalFront, F1AsksForHelpAndTheDialogGoesOn) {
  Start();
  WaitForDialog();
  session_->Keys({"F1"});
  EXPECT_TRUE(TmuxSession::WaitUntil([&] { return Contains(session_->Screen(), "Help: "); }, std::chrono::seconds(3)))
      << session_->Screen();
  session_->Keys({"Escape"});
  std::string end = WaitForEnd();
  EXPECT_EQ("0x00000000", PrintedWord(end));
  ExpectCleanEnd(end);
  auto help = EventsOf(ReadLog(LogPath()), "help");
  ASSERT_EQ(1u, help.size());
  EXPECT_EQ("HELP_KEY", help[0]["command"].text);
}

TEST_F(TerminalFront, AClickTogglesACheckBoxAndPicksAListRow) {
  Start();
  WaitForDialog();
  const bool crcBefore = Contains(session_->Screen(), "[x] Write CRC");
  terminal::CellRect crc = CellsOf(dialog::kIdCrc);
  session_->Click(crc.top, crc.left + 1);
  TmuxSession::WaitUntil([&] { return ControlAtCursor() == dialog::kIdCrc; }, std::chrono::seconds(3));
  // The list's first row sits inside its frame.
  terminal::CellRect list = CellsOf(dialog::kIdFormatList);
  session_->Click(list.top + 1, list.left + 5);
  TmuxSession::WaitUntil([&] { return ControlAtCursor() == dialog::kIdFormatList; }, std::chrono::seconds(3));
  session_->Keys({"Escape"});
  ExpectCleanEnd(WaitForEnd());
  const Json controls = LastDump()["controls"];
  EXPECT_NE(crcBefore, controls[std::to_string(dialog::kIdCrc)]["checked"].boolean);
  EXPECT_EQ(0, controls[std::to_string(dialog::kIdFormatList)]["selected"].number);
}

TEST_F(TerminalFront, AddPresetOnTopStoresAPresetUnderTheNameTyped) {
  Start();
  WaitForDialog();
  session_->Keys({"M-n"});
  WaitForDialog("Add Preset");
  EXPECT_TRUE(Contains(session_->Screen(), "[Untitled")) << session_->Screen();
  EXPECT_TRUE(Contains(session_->Screen(), kTitle));  // the owner stays beneath
  // The offered name is selected, so typing replaces it; Tab selects the description
  // likewise, and Enter there starts a new line.
  session_->Keys({"Rock", "Tab", "Loud", "Enter", "guitars"});
  ASSERT_TRUE(TmuxSession::WaitUntil([&] { return Contains(session_->Screen(), "guitars"); })) << session_->Screen();
  const std::vector<std::string> lines = session_->Lines();
  session_->Keys({"Tab", "Enter"});
  ASSERT_TRUE(TmuxSession::WaitUntil([&] { return !Contains(session_->Screen(), "Add Preset"); }))
      << session_->Screen();
  // The new preset is the list's selection.
  EXPECT_TRUE(TmuxSession::WaitUntil([&] { return Contains(session_->Screen(), "[Rock "); }, std::chrono::seconds(3)))
      << session_->Screen();
  session_->Keys({"Escape"});
  ExpectCleanEnd(WaitForEnd());

  const std::vector<Json> log = ReadLog(LogPath());
  Json addDump;
  for (const Json& dump : EventsOf(log, "dump")) {
    if (dump["dialog"].number == dialog::kAddPresetDialogId) addDump = dump;
  }
  ASSERT_TRUE(addDump.Has("controls"));
  EXPECT_EQ("Rock", addDump["controls"][std::to_string(dialog::kIdPresetName)]["text"].text);
  EXPECT_EQ("Loud\r\nguitars", addDump["controls"][std::to_string(dialog::kIdPresetDescription)]["text"].text);
  ExpectEveryControlShown(dialog::kAddPresetDialogTemplate, lines, addDump["controls"]);

  std::ifstream settings(dir_.File("profile") + "/varomp3.ini");
  std::stringstream content;
  content << settings.rdbuf();
  EXPECT_TRUE(Contains(content.str(), "Rock")) << content.str();
  EXPECT_TRUE(Contains(content.str(), "guitars")) << content.str();
}

TEST_F(TerminalFront, AScriptStillDrivesTheDialogAtATerminal) {
  std::string script = dir_.File("script.txt");
  std::ofstream(script) << "select 1004 0\nclick 1\n";
  Start(script);
  std::string end = WaitForEnd();
  const Json list = LastDump()["controls"][std::to_string(dialog::kIdFormatList)];
  EXPECT_EQ(0, list["selected"].number);
  EXPECT_NE("0x00000000", PrintedWord(end));
  ExpectCleanEnd(end);
}

TEST_F(TerminalFront, ATerminatingSignalGivesTheTerminalBackFirst) {
  Start();
  WaitForDialog();
  EXPECT_EQ("1", session_->Format("mouse_any_flag"));
  // vrlhost is the one child of the shell that runs in the pane.
  std::string shell = session_->Format("pane_pid");
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  long host = 0;
  ASSERT_TRUE(children >> host);
  ASSERT_EQ(0, kill(static_cast<pid_t>(host), SIGTERM));
  std::string end = WaitForEnd();
  EXPECT_TRUE(Contains(end, "rc=143")) << end;  // ended by the signal itself
  EXPECT_TRUE(Contains(end, "tty=same")) << end;
  EXPECT_EQ("0", session_->Format("alternate_on"));
  EXPECT_EQ("0", session_->Format("mouse_any_flag"));
}

TEST_F(TerminalFront, ACommandSubstitutionShowsTheDialogAndKeepsTheWordPicked) {
  // Standard input and output are no terminal here: the dialog uses the controlling one.
  StartProgram("W=$(" + OptionsCommand() + " </dev/null); echo \"word=$W\"", "");
  WaitForDialog();
  session_->Keys({"M-a"});
  ASSERT_TRUE(WaitForFocus(dialog::kIdFormatList));
  session_->Keys({"Home", "Down", "Enter"});
  std::string end = WaitForEnd();
  ExpectCleanEnd(end);
  auto ends = EventsOf(ReadLog(LogPath()), "end");
  ASSERT_EQ(1u, ends.size());
  EXPECT_NE(0, ends[0]["result"].number);
  EXPECT_TRUE(Contains(end, "word=" + Hex(ends[0]["result"].number) + "\n")) << end;
  EXPECT_EQ(1, LastDump()["controls"][std::to_string(dialog::kIdFormatList)]["selected"].number);
}

TEST_F(TerminalFront, WithoutAControllingTerminalTheDialogClosesAsCancelled) {
  // setsid starts vrlhost in a session of its own, which has no controlling terminal,
  // while its standard input and output are still the terminal.
  StartProgram("setsid -w " + OptionsCommand(), "");
  std::string end = WaitForEnd();
  EXPECT_EQ("0x00000000", PrintedWord(end));
  EXPECT_FALSE(Contains(end, kTitle)) << end;
  ExpectCleanEnd(end);
  auto ends = EventsOf(ReadLog(LogPath()), "end");
  ASSERT_EQ(1u, ends.size());
  EXPECT_EQ(0, ends[0]["result"].number);
}

TEST_F(TerminalFront, ALetterTypedAfterAPauseFollowingEscapeWorksAsAltAndABareEscapeCancels) {
  Start();
  WaitForDialog();
  const auto pressed = std::chrono::steady_clock::now();
  session_->Keys({"Escape"});
  // The last row says what the next key will do while the dialog waits for it.
  EXPECT_TRUE(TmuxSession::WaitUntil([&] { return Contains(session_->Screen(), "counts as Alt+key"); },
                                     std::chrono::milliseconds(800)))
      << session_->Screen();
  // A person's pause, ten times what a terminal takes between the bytes of Alt+A.
  std::this_thread::sleep_until(pressed + std::chrono::milliseconds(300));
  session_->Keys({"a"});
  EXPECT_TRUE(WaitForFocus(dialog::kIdFormatList));
  EXPECT_TRUE(Contains(session_->Screen(), kTitle));
  EXPECT_FALSE(Contains(session_->Screen(), "rc="));
  // Escape with nothing after it cancels once the pause is over.
  session_->Keys({"Escape"});
  std::string end = WaitForEnd();
  EXPECT_EQ("0x00000000", PrintedWord(end));
  ExpectCleanEnd(end);
  EXPECT_EQ(dialog::kIdFormatList, LastDump()["focus"].number);
}

// How terminals send Alt+Down and F4, under the terminal types they announce: xterm and
// GNOME Terminal (xterm-256color), tmux (tmux-256color, or screen in older setups) and the
// Linux console, whose Alt comes as an Escape before the key.
struct DropDownKey {
  const char* term;
  const char* what;
  const char* bytes;
};
constexpr DropDownKey kDropDownKeys[] = {
    {"tmux-256color", "Alt+Down", "1b 5b 31 3b 33 42"}, {"screen", "Alt+Down", "1b 5b 31 3b 33 42"},
    {"xterm-256color", "Alt+Down", "1b 5b 31 3b 33 42"}, {"xterm-256color", "F4", "1b 4f 53"},
    {"linux", "F4", "1b 5b 5b 44"},                        {"linux", "Alt+Down", "1b 1b 5b 42"},
    {"tmux-256color", "F4", "1b 4f 53"},
};

TEST_F(TerminalFront, AltDownAndF4OpenTheDropDownAsEachTerminalSendsThem) {
  for (const DropDownKey& key : kDropDownKeys) {
    SCOPED_TRACE(std::string(key.what) + " with TERM=" + key.term);
    // A session, a log and settings of its own.
    session_.reset();
    std::filesystem::remove(LogPath());
    std::filesystem::remove_all(dir_.File("profile"));
    StartProgram("TERM=" + std::string(key.term) + " " + OptionsCommand(), "");
    WaitForDialog();
    // Alt+D reaches the Padding list through its label; it shows "ISO Padding".
    session_->Keys({"M-d"});
    ASSERT_TRUE(WaitForFocus(dialog::kIdPadding));
    ASSERT_FALSE(Contains(session_->Screen(), "Always Pad"));
    session_->Bytes(key.bytes);
    EXPECT_TRUE(ShowsText("Always Pad")) << session_->Screen();  // the list is open
    // Down and Enter pick the next item in the open list; the dialog stays.
    session_->Keys({"Down", "Enter"});
    EXPECT_TRUE(TmuxSession::WaitUntil([&] { return !Contains(session_->Screen(), "Always Pad"); },
                                       std::chrono::seconds(3)));
    EXPECT_TRUE(Contains(session_->Screen(), "[No Padding")) << session_->Screen();
    session_->Keys({"Escape", "Escape"});  // Escape twice cancels at once
    std::string end = WaitForEnd();
    EXPECT_EQ("0x00000000", PrintedWord(end));
    ExpectCleanEnd(end);
    EXPECT_EQ(1, LastDump()["controls"][std::to_string(dialog::kIdPadding)]["selected"].number);
  }
}

TEST_F(TerminalFront, F1InAddPresetInAMessageBoxAndInAnOpenListReachesTheHelp) {
  Start();
  WaitForDialog();
  session_->Keys({"M-n"});
  WaitForDialog("Add Preset");
  // Add Preset leaves WM_HELP alone; its owner, the options dialog, opens the help.
  session_->Keys({"F1"});
  EXPECT_TRUE(ShowsText("Help: ")) << session_->Screen();
  EXPECT_TRUE(Contains(session_->Screen(), "Add Preset"));  // and the dialog stays
  session_->Keys({"Escape", "Escape"});
  ASSERT_TRUE(TmuxSession::WaitUntil([&] { return !Contains(session_->Screen(), "Add Preset"); }))
      << session_->Screen();
  // Add New has the focus again; Tab goes on to Delete, which asks first.
  session_->Keys({"Tab", "Space"});
  WaitForDialog("Are you sure you want to delete this preset?");
  EXPECT_FALSE(Contains(session_->Screen(), "Help: "));
  session_->Keys({"F1"});
  EXPECT_TRUE(ShowsText("Help: ")) << session_->Screen();
  EXPECT_TRUE(Contains(session_->Screen(), "Are you sure"));
  session_->Keys({"n"});
  ASSERT_TRUE(TmuxSession::WaitUntil([&] { return !Contains(session_->Screen(), "Are you sure"); }));
  // And from an open drop-down list, which stays open.
  session_->Keys({"M-d"});
  ASSERT_TRUE(WaitForFocus(dialog::kIdPadding));
  session_->Keys({"F4"});
  ASSERT_TRUE(ShowsText("Always Pad")) << session_->Screen();
  EXPECT_FALSE(Contains(session_->Screen(), "Help: "));
  session_->Keys({"F1"});
  EXPECT_TRUE(ShowsText("Help: ")) << session_->Screen();
  EXPECT_TRUE(Contains(session_->Screen(), "Always Pad"));
  session_->Keys({"Escape", "Escape"});  // closes the list
  ASSERT_TRUE(TmuxSession::WaitUntil([&] { return !Contains(session_->Screen(), "Always Pad"); }));
  session_->Keys({"Escape", "Escape"});
  ExpectCleanEnd(WaitForEnd());

  const std::vector<Json> log = ReadLog(LogPath());
  EXPECT_EQ(3u, EventsOf(log, "help").size());
  auto boxes = EventsOf(log, "message_box");
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("no", boxes[0]["answer"].text);
}

TEST_F(TerminalFront, AMnemonicOnAPushButtonMovesTheFocusThereBeforeTheClick) {
  Start();
  WaitForDialog();
  session_->Keys({"M-h"});
  EXPECT_TRUE(ShowsText("Help: ")) << session_->Screen();
  EXPECT_TRUE(WaitForFocus(dialog::kIdHelp));
  // The explanation describes the button now in focus.
  EXPECT_TRUE(Contains(session_->Screen(), "Press Help to bring up")) << session_->Screen();
  session_->Keys({"Escape", "Escape"});
  ExpectCleanEnd(WaitForEnd());
  EXPECT_EQ(dialog::kIdHelp, LastDump()["focus"].number);
  EXPECT_EQ(1u, EventsOf(ReadLog(LogPath()), "help").size());
}

TEST_F(TerminalFront, TheCatalogueFillsA100x45TerminalAndALongExplanationScrolls) {
  constexpr int kRows = 45, kCols = 100;
  // The starting word's preset, with a description of twelve lines.
  std::filesystem::create_directories(dir_.File("profile"));
  std::string description;
  for (int line = 1; line <= 12; ++line) {
    char text[32];
    std::snprintf(text, sizeof(text), "%sLine %02d", line > 1 ? "\xb7N\xb7K" : "", line);
    description += text;
  }
  std::ofstream(dir_.File("profile") + "/varomp3.ini", std::ios::binary)
      << "[Presets]\nInit=2\nItem1=1084674307\xa7Long\xa7" << description << "\n";
  StartProgram(OptionsCommand(), "", kRows, kCols);
  WaitForDialog();
  ASSERT_TRUE(ShowsText("Line 01")) << session_->Screen();
  std::vector<std::string> lines = session_->Lines();
  ASSERT_EQ(static_cast<size_t>(kRows), lines.size());

  // The catalogue shows ten rows and more.
  const terminal::CellRect list = CellsOf(dialog::kIdFormatList, kRows, kCols);
  int catalogueRows = 0;
  for (int row = list.top + 1; row < list.top + list.rows - 1; ++row) {
    catalogueRows += Contains(lines[static_cast<size_t>(row)], " Hz ");
  }
  EXPECT_GE(catalogueRows, 10) << session_->Screen();
  // Each group's check boxes on rows one after the other.
  auto rowOf = [&](const std::string& caption) {
    for (size_t row = 0; row < lines.size(); ++row) {
      if (Contains(lines[row], caption)) return static_cast<int>(row);
    }
    return -1;
  };
  for (const auto& group : {std::vector<std::string>{"Convert to Mono", "Do not show Intensity", "Show Only Preferred"},
                            std::vector<std::string>{"Write CRC", "'Private'", "'Copyrighted'", "'Original"}}) {
    for (size_t i = 1; i < group.size(); ++i) EXPECT_EQ(rowOf(group[i - 1]) + 1, rowOf(group[i])) << group[i];
  }

  // The explanation shows the first lines and scrolls to the rest with Alt+Page Down,
  // a page at a time (twice here: it shows six lines in this terminal).
  EXPECT_FALSE(Contains(session_->Screen(), "Line 12"));
  session_->Keys({"M-NPage", "M-NPage"});
  EXPECT_TRUE(ShowsText("Line 12")) << session_->Screen();
  EXPECT_FALSE(Contains(session_->Screen(), "Line 01"));
  session_->Keys({"M-PPage", "M-PPage"});
  EXPECT_TRUE(ShowsText("Line 01")) << session_->Screen();
  // The mouse wheel over it scrolls it too.
  const terminal::CellRect explanation = CellsOf(dialog::kIdExplanation, kRows, kCols);
  for (int notch = 0; notch < 6; ++notch) session_->Wheel(explanation.top + 1, explanation.left + 2, true);
  EXPECT_TRUE(ShowsText("Line 12")) << session_->Screen();
  session_->Keys({"Escape", "Escape"});
  ExpectCleanEnd(WaitForEnd());
}

// The nested dialog and the message box, with procedures of the test's own: the test
// program runs itself in tmux with only this case, which does nothing elsewhere.
constexpr const char* kChildVariable = "VRL_TERMINAL_FRONT_CHILD";
std::string g_name, g_description;

INT_PTR CALLBACK AddProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return message == WM_INITDIALOG;
  if (LOWORD(wParam) == IDOK) {
    char text[256];
    platform::DialogGetItemText(dialog, dialog::kIdPresetName, text, sizeof(text));
    g_name = text;
    platform::DialogGetItemText(dialog, dialog::kIdPresetDescription, text, sizeof(text));
    g_description = text;
    platform::DialogEnd(dialog, 1);
  } else if (LOWORD(wParam) == IDCANCEL) {
    platform::DialogEnd(dialog, 0);
  }
  return TRUE;
}

INT_PTR CALLBACK OuterProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return message == WM_INITDIALOG;
  if (LOWORD(wParam) == dialog::kIdAddPreset) {
    platform::DialogRunModal(nullptr, dialog::kAddPresetDialogId, dialog, AddProcedure, 0);
  } else if (LOWORD(wParam) == IDOK) {
    int answer = platform::ShowMessageBox(dialog, "Store the preset?", "Presets", MB_YESNO | MB_ICONQUESTION);
    platform::DialogEnd(dialog, answer);
  } else if (LOWORD(wParam) == IDCANCEL) {
    platform::DialogEnd(dialog, 0);
  }
  return TRUE;
}

// This program's own dialogs run without a controlling terminal wherever it is started:
// with one, a dialog that a test leaves without a driver would wait for a person there
// (the terminal front takes /dev/tty whatever standard input and output are). The tmux
// sessions, the nested-dialog child among them, have terminals of their own.
class WithoutControllingTerminal : public ::testing::Environment {
 public:
  void SetUp() override {
    // A session leader that gave its terminal up would hang up its own process group.
    if (std::getenv(kChildVariable) != nullptr || getsid(0) == getpid()) return;
    int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return;
    ioctl(terminal, TIOCNOTTY);
    close(terminal);
  }
};
::testing::Environment* const g_withoutControllingTerminal =
    ::testing::AddGlobalTestEnvironment(new WithoutControllingTerminal);

TEST(TerminalFrontChild, RunsTheOptionsTemplateWithAnAddPresetButton) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs only inside the nested-dialog test";
  dialog::RegisterDialogTemplates();
  INT_PTR result = platform::DialogRunModal(nullptr, dialog::kOptionsDialogId, nullptr, OuterProcedure, 0);
  std::string description;
  for (char c : g_description) {
    if (c == '\r') description += "\\r";
    else if (c == '\n') description += "\\n";
    else description += c;
  }
  std::printf("child: result=%d name=[%s] description=[%s]\n", static_cast<int>(result), g_name.c_str(),
              description.c_str());
}

TEST_F(TerminalFront, ANestedDialogAndAMessageBoxAppearOnTopAndAreAnsweredByKeys) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  StartProgram(std::string(kChildVariable) + "=1 '" + self + "' --gtest_filter=TerminalFrontChild.*", "");
  WaitForDialog();
  session_->Keys({"M-n"});
  WaitForDialog("Add Preset");
  // The owner stays drawn beneath; every control of the Add Preset template shows.
  std::string screen = session_->Screen();
  for (const char* text : {kTitle, "Name", "Description", "[ OK ]", "[ Cancel ]"}) {
    EXPECT_TRUE(Contains(screen, text)) << text << "\n" << screen;
  }
  session_->Keys({"Rock", "Tab", "a", "Enter", "b", "Tab", "Enter"});
  ASSERT_TRUE(TmuxSession::WaitUntil([&] { return !Contains(session_->Screen(), "Add Preset"); }))
      << session_->Screen();
  // Alt+N left the focus on Add New, so Enter would press it again: OK is clicked.
  const terminal::CellRect ok = CellsOf(dialog::kIdOk);
  session_->Click(ok.top, ok.left + ok.cols / 2);
  WaitForDialog("Store the preset?");
  EXPECT_TRUE(Contains(session_->Screen(), "[ Yes ]"));
  session_->Keys({"y"});
  std::string end = WaitForEnd();
  EXPECT_TRUE(Contains(end, "child: result=6 name=[Rock] description=[a\\r\\nb]")) << end;
  ExpectCleanEnd(end);

  auto boxes = EventsOf(ReadLog(LogPath()), "message_box");
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("yes", boxes[0]["answer"].text);
  auto opens = EventsOf(ReadLog(LogPath()), "open");
  ASSERT_EQ(2u, opens.size());
  EXPECT_EQ(dialog::kAddPresetDialogId, opens[1]["dialog"].number);
}

}  // namespace
}  // namespace dialog_tests
