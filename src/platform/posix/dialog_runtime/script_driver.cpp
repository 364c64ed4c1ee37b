// The script driver of the native dialog runtime: reads $VRLMPEG_DIALOG_SCRIPT and
// carries out its actions (focus, click, type, select, scroll, key, close, answer, dump)
// on the dialog on top as a person would, with the messages a person's input causes.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/posix/dialog_runtime/script_driver.h"

namespace platform::dialog_runtime {
namespace {

// Turns one line of script text into checked calls on a dialog. Script keeps the lines, a cursor
// into them and a queue of message box answers, all in the one object DriverScript returns; Load
// must run before Next has lines to give. PerformAction splits a line into words, finds the
// control by its id, checks that the action suits it, and only then moves the focus, changes state
// and notifies. A line that fails a check is reported on stderr and has no other effect.
void ScriptError(int lineNumber, const std::string& line, const char* why) {
  std::fprintf(stderr, "dialog script line %d: %s: %s\n", lineNumber, why, line.c_str());
}

// TEXT arguments: bytes as they stand, with \t, \r, \n, \\ and \xHH.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it stands.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    char next = text[i + 1];
    auto hex = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (next == 't') out += '\t';
    else if (next == 'r') out += '\r';
    else if (next == 'n') out += '\n';
    else if (next == '\\') out += '\\';
    else if (next == 'x' && i + 3 < text.size() && hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0) {
      // "\x41" gives 4 * 16 + 1 = 65, the letter A. The two digits are skipped here, the x below
      // and the backslash by the loop.
      out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
      i += 2;
    } else {
      // An unknown escape keeps its backslash. After "\x" without two hex digits, what follows is
      // copied as ordinary text.
      out += '\\';
      out += next;
    }
    ++i;
  }
  return out;
}

// Splits off the next blank-separated word; rest keeps what follows the one blank.
std::string NextWord(const std::string& line, size_t& position) {
  while (position < line.size() && line[position] == ' ') ++position;
  size_t start = position;
  while (position < line.size() && line[position] != ' ') ++position;
  std::string word = line.substr(start, position - start);
  if (position < line.size()) ++position;  // the one blank before a TEXT argument
  return word;
}

// The whole word must be a decimal number: "12" passes, "12x" and an empty word fail. value may be
// overwritten even when the result is false.
bool ParseInt(const std::string& word, long& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  value = std::strtol(word.c_str(), &end, 10);
  return end != nullptr && *end == '\0';
}

// Names match in lower case only; 0 is free to mean "unknown" because no dialog answer here has
// that value.
int AnswerByName(const std::string& name) {
  if (name == "ok") return IDOK;
  if (name == "cancel") return IDCANCEL;
  if (name == "yes") return IDYES;
  if (name == "no") return IDNO;
  if (name == "abort") return IDABORT;
  if (name == "retry") return IDRETRY;
  if (name == "ignore") return IDIGNORE;
  return 0;
}

// A name's place in the table is its SB_ code, so the order must stay: PAGEDOWN is at index 3,
// which is SB_PAGEDOWN.
int ScrollCodeByName(const std::string& name) {
  static const char* const kNames[] = {"LINEUP", "LINEDOWN", "PAGEUP", "PAGEDOWN",
                                       "THUMBPOSITION", "THUMBTRACK", "TOP", "BOTTOM",
                                       "ENDSCROLL"};
  for (int code = 0; code < 9; ++code) {
    if (name == kNames[code]) return code;
  }
  return -1;
}

// The dialog keeps ownership of the control. If two share an id, the first one is found.
Window* Control(Dialog& dialog, long id) {
  for (auto& control : dialog.controls) {
    if (control->id == id) return control.get();
  }
  return nullptr;
}

}  // namespace

void Script::Load() {
  active_ = false;
  lines_.clear();
  cursor_ = 0;
  answers_.clear();
  const char* path = std::getenv("VRLMPEG_DIALOG_SCRIPT");
  if (path == nullptr || *path == '\0') return;
  // Set before the file is opened, so an unreadable script still counts as active, with no lines
  // to give.
  active_ = true;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "dialog script %s cannot be read\n", path);
    return;
  }
  std::string line;
  while (std::getline(file, line)) {
    // The file is read in binary, so a CRLF ending would otherwise leave its '\r' in the last word
    // or TEXT.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(line);
  }
}

bool Script::Next(std::string& line, int& lineNumber) {
  while (active_ && cursor_ < lines_.size()) {
    const std::string& candidate = lines_[cursor_++];
    // The blank test comes first, so candidate[0] is never read from an empty line. A '#' marks a
    // comment only in the first column.
    if (candidate.find_first_not_of(" \t") == std::string::npos || candidate[0] == '#') continue;
    line = candidate;
    // The cursor has already moved past the line, which makes this number count from 1.
    lineNumber = static_cast<int>(cursor_);
    return true;
  }
  return false;
}

// Answers leave in the order they were queued; with none left, answer is untouched.
bool Script::TakeAnswer(int& answer) {
  if (answers_.empty()) return false;
  answer = answers_.front();
  answers_.pop_front();
  return true;
}

Script& DriverScript() {
  static Script script;
  return script;
}

void PerformAction(Dialog& dialog, const std::string& line, int lineNumber) {
  size_t position = 0;
  std::string action = NextWord(line, position);

  if (action == "close") {
    CallDialogProcedure(dialog, WM_CLOSE, 0, 0);
    return;
  }
  if (action == "dump") {
    LogDump(dialog);
    return;
  }
  if (action == "answer") {
    int answer = AnswerByName(NextWord(line, position));
    if (answer == 0) return ScriptError(lineNumber, line, "unknown answer");
    DriverScript().QueueAnswer(answer);
    return;
  }
  if (action == "key") {
    if (NextWord(line, position) != "F1") return ScriptError(lineNumber, line, "unknown key");
    AskHelp(dialog);
    return;
  }

  // Every action from here on names a control, and an unknown action is reported only after its id
  // has passed these checks.
  long id = 0;
  if (!ParseInt(NextWord(line, position), id)) return ScriptError(lineNumber, line, "no control id");
  Window* control = Control(dialog, id);
  if (control == nullptr) return ScriptError(lineNumber, line, "no such control");
  if (!control->enabled) return ScriptError(lineNumber, line, "control is disabled");

  if (action == "focus") {
    if (!CanTakeFocus(*control)) return ScriptError(lineNumber, line, "control takes no focus");
    MoveFocus(dialog, control);
  } else if (action == "click") {
    if (control->kind != ControlKind::PushButton && control->kind != ControlKind::CheckBox) {
      return ScriptError(lineNumber, line, "not a button");
    }
    MoveFocus(dialog, control);
    // The check mark changes before the notification, so a handler that reads it sees the new
    // state.
    if (control->kind == ControlKind::CheckBox) control->checked = !control->checked;
    Notify(*control, BN_CLICKED);
  } else if (action == "type") {
    if (control->kind != ControlKind::Edit) return ScriptError(lineNumber, line, "not an edit");
    MoveFocus(dialog, control);
    // "type 5" without a text empties the edit.
    std::string text = Unescape(position <= line.size() ? line.substr(position) : std::string());
    // The limit counts bytes after unescaping: with a limit of 3, "a\tbc" is cut to a, tab, b.
    if (text.size() > control->textLimit) text.resize(control->textLimit);
    control->text = text;
    Notify(*control, EN_CHANGE);
  } else if (action == "select") {
    bool isList = control->kind == ControlKind::ListBox;
    if (!isList && control->kind != ControlKind::DropDownList) {
      return ScriptError(lineNumber, line, "not a list");
    }
    std::string which = position <= line.size() ? line.substr(position) : std::string();
    long index = -1;
    // "=TEXT" selects the first item that starts with TEXT; anything else must be an index counted
    // from 0.
    if (!which.empty() && which[0] == '=') {
      std::string prefix = Unescape(which.substr(1));
      for (size_t i = 0; i < control->items.size() && index < 0; ++i) {
        if (StartsWithIgnoringCase(control->items[i].text, prefix)) index = static_cast<long>(i);
      }
    } else if (!ParseInt(which, index)) {
      // ParseInt may have stored the leading digits of a bad word, such as 3 from "3x", so the
      // index is reset.
      index = -1;
    }
    if (index < 0 || static_cast<size_t>(index) >= control->items.size()) {
      return ScriptError(lineNumber, line, "no such item");
    }
    MoveFocus(dialog, control);
    control->selected = static_cast<int>(index);
    // A drop-down list notifies in any case, a list box only if its style asks for it.
    if (!isList) Notify(*control, CBN_SELCHANGE);
    else if ((control->style & LBS_NOTIFY) != 0) Notify(*control, LBN_SELCHANGE);
  } else if (action == "scroll") {
    if (control->kind != ControlKind::HorzScrollBar) return ScriptError(lineNumber, line, "not a scroll bar");
    int code = ScrollCodeByName(NextWord(line, position));
    if (code < 0) return ScriptError(lineNumber, line, "unknown scroll code");
    // The position may be left out and is then sent as 0.
    long thumb = 0;
    std::string positionWord = NextWord(line, position);
    if (!positionWord.empty() && !ParseInt(positionWord, thumb)) {
      return ScriptError(lineNumber, line, "bad position");
    }
    if ((control->style & WS_TABSTOP) != 0) MoveFocus(dialog, control);
    // The code goes in the low word and the position in the high word: code 4 at position 100 is
    // 100 * 65536 + 4. Only 16 bits of the position get through. The bar's own scrollPos is not
    // set here.
    CallDialogProcedure(dialog, WM_HSCROLL, MAKEWPARAM(code, thumb),
                        reinterpret_cast<LPARAM>(HandleOf(control)));
  } else {
    ScriptError(lineNumber, line, "unknown action");
  }
}

}  // namespace platform::dialog_runtime
