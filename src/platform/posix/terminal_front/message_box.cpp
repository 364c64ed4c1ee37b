// Message boxes of the terminal front: drawn over the running dialogs with their icon,
// text and buttons, and answered by keys or clicks as on Windows (arrows and Tab pick a
// button, Enter or Space presses it, a button's letter presses it, Escape cancels, F1
// asks the dialog beneath for help).
#include <curses.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/posix/terminal_front/terminal_parts.h"

namespace platform::terminal_front {
namespace {

constexpr int kEscape = 27;
constexpr int kMaxButtons = 3;
// A box is never narrower than this, so a short message still reads as a window.
constexpr int kMinTextWidth = 30;

const char* ButtonCaption(int answer) {
  switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    default: return "&No";
  }
}

// What an icon looks like in a text cell.
const char* IconMark(const char* icon) {
  if (std::strcmp(icon, "error") == 0) return "(X) ";
  if (std::strcmp(icon, "warning") == 0) return "(!) ";
  if (std::strcmp(icon, "question") == 0) return "(?) ";
  if (std::strcmp(icon, "information") == 0) return "(i) ";
  return "";
}

std::string ButtonLabel(const char* caption) { return "[ " + ShownCaption(caption) + " ]"; }

// Escape gives Cancel where the box has it, OK on a box with OK alone, else nothing.
int EscapeAnswer(const int* answers, int count) {
  for (int i = 0; i < count; ++i) {
    if (answers[i] == IDCANCEL) return IDCANCEL;
  }
  return count == 1 && answers[0] == IDOK ? IDOK : 0;
}

}  // namespace

int AskMessageBox(const std::string& text, const std::string& caption, const char* icon, const int* answers,
                  int neutral) {
  int count = 0;
  while (count < kMaxButtons && answers[count] != 0) ++count;
  if (count == 0) return neutral;

  const std::string mark = IconMark(icon);
  int buttonsWidth = 0;
  for (int i = 0; i < count; ++i) buttonsWidth += static_cast<int>(ButtonLabel(ButtonCaption(answers[i])).size()) + 2;
  // As wide as the text wants, within the screen less the frame and margins.
  const int widest = std::max(10, COLS - 8 - static_cast<int>(mark.size()));
  const int textWidth = std::min(widest, std::max({kMinTextWidth, buttonsWidth, static_cast<int>(caption.size()) + 2,
                                                   static_cast<int>(text.size())}));
  auto lines = WrapText(text, textWidth, true);
  const int width = textWidth + static_cast<int>(mark.size()) + 4;
  const int height = static_cast<int>(lines.size()) + 5;
  const int top = std::max(0, (LINES - height) / 2), left = std::max(0, (COLS - width) / 2);
  const int buttonsRow = top + height - 2;
  const int buttonsLeft = left + std::max(1, (width - buttonsWidth) / 2);

  int chosen = 0;
  while (true) {
    DrawAll(StatusText());
    WINDOW* box = newwin(height, width, top, left);
    if (box == nullptr) return neutral;
    werase(box);
    wattron(box, A_BOLD);
    ::box(box, 0, 0);
    std::string title = " " + Visible(caption) + " ";
    mvwaddnstr(box, 0, std::max(1, (width - static_cast<int>(title.size())) / 2), title.c_str(), width - 2);
    wattroff(box, A_BOLD);
    if (!mark.empty()) mvwaddstr(box, 2, 2, mark.c_str());
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string line = Visible(text.substr(lines[i].start, lines[i].length));
      mvwaddnstr(box, 2 + static_cast<int>(i), 2 + static_cast<int>(mark.size()), line.c_str(), textWidth);
    }
    int col = buttonsLeft - left;
    int cursorCol = col;
    for (int i = 0; i < count; ++i) {
      std::string label = ButtonLabel(ButtonCaption(answers[i]));
      if (i == chosen) {
        wattron(box, A_REVERSE);
        cursorCol = col + 2;
      }
      mvwaddstr(box, buttonsRow - top, col, label.c_str());
      wattroff(box, A_REVERSE);
      col += static_cast<int>(label.size()) + 2;
    }
    wnoutrefresh(stdscr);
    wmove(box, buttonsRow - top, cursorCol);
    wnoutrefresh(box);
    doupdate();
    Key pressed = ReadKey();
    delwin(box);
    int key = pressed.code;  // Alt+letter works as the letter

    if (key == ERR) return neutral;
    if (key == KEY_F(1)) {
      // The box passes WM_HELP on to its owner, the dialog on top.
      if (!RunningDialogs().empty()) {
        AskHelpFromTerminal(*RunningDialogs().back(), true);
        DeliverPosted();
      }
      continue;
    }
    if (key == kEscape) {
      int answer = EscapeAnswer(answers, count);
      if (answer != 0) return answer;
      continue;
    }
    if (key == '\r' || key == '\n' || key == KEY_ENTER || key == ' ') return answers[chosen];
    if (key == KEY_LEFT || key == KEY_UP || key == KEY_BTAB) chosen = (chosen + count - 1) % count;
    if (key == KEY_RIGHT || key == KEY_DOWN || key == '\t') chosen = (chosen + 1) % count;
    if (key == KEY_MOUSE) {
      MEVENT event;
      if (getmouse(&event) == OK && event.y == buttonsRow) {
        int at = buttonsLeft;
        for (int i = 0; i < count; ++i) {
          int length = static_cast<int>(ButtonLabel(ButtonCaption(answers[i])).size());
          if (event.x >= at && event.x < at + length) return answers[i];
          at += length + 2;
        }
      }
    }
    if (key > ' ' && key < 0x7F) {
      for (int i = 0; i < count; ++i) {
        if (MnemonicOf(ButtonCaption(answers[i])) == std::tolower(key)) return answers[i];
      }
    }
  }
}

}  // namespace platform::terminal_front
