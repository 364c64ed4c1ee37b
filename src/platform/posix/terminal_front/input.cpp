// Keys and clicks of the terminal front, turned into what a person's input does on a
// Windows dialog: Tab and Shift+Tab move the focus, Enter presses the default button,
// Escape cancels, F1 asks for help, Alt+letter jumps to a control, and each kind of
// control takes its own keys (arrows in lists and scroll bars, Space on check boxes,
// typing in edits).
#include <curses.h>

#include <algorithm>
#include <cctype>

#include "platform/posix/terminal_front/terminal_parts.h"

namespace platform::terminal_front {
namespace {

constexpr int kEscape = 27;
constexpr int kTab = 9;
constexpr int kBackspace = 8;
constexpr int kDelete = 127;
// An opened drop-down list shows at least this many items below it before it opens
// upwards instead.
constexpr int kMinDropDownRows = 3;
// Lines a text scrolls by for one notch of the mouse wheel.
constexpr int kWheelLines = 2;

std::string& Status() {
  static std::string status;
  return status;
}

size_t IndexOf(const Dialog& dialog, const Window* window) {
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    if (dialog.controls[i].get() == window) return i;
  }
  return dialog.controls.size();
}

// Focus as a person moves it: an edit entered this way has all its text selected.
void Focus(Dialog& dialog, Window* target, bool selectAll) {
  if (target == nullptr) return;
  MoveFocus(dialog, target);
  if (target->kind == ControlKind::Edit && dialog.focus == target) {
    ControlState& state = StateOf(*target);
    state.selectAll = selectAll;
    state.caret = target->text.size();
  }
}

void Click(Window& button) {
  if (!button.enabled) return;
  if (button.kind == ControlKind::CheckBox) button.checked = !button.checked;
  Notify(button, BN_CLICKED);
}

void MoveTab(Dialog& dialog, int step) {
  const size_t count = dialog.controls.size();
  if (count == 0) return;
  size_t at = IndexOf(dialog, dialog.focus);
  if (at == count) at = step > 0 ? count - 1 : 0;
  for (size_t n = 1; n <= count; ++n) {
    size_t i = (at + count + (step > 0 ? n : count - n)) % count;
    Window& candidate = *dialog.controls[i];
    if ((candidate.style & WS_TABSTOP) != 0 && CanTakeFocus(candidate)) return Focus(dialog, &candidate, true);
  }
}

void PressDefault(Dialog& dialog) {
  Window* button = DefaultButton(dialog);
  if (button != nullptr) return Click(*button);
  CallDialogProcedure(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Alt+letter: the control whose caption underlines the letter, searched from the one
// after the focus. A label or group box hands the focus to the next control that takes
// it; a button takes the focus and is pressed, a check box likewise toggled.
bool Mnemonic(Dialog& dialog, int key) {
  if (key <= 0 || key > 0xFF) return false;
  const char letter = static_cast<char>(std::tolower(key));
  const size_t count = dialog.controls.size();
  size_t at = IndexOf(dialog, dialog.focus);
  for (size_t n = 1; n <= count; ++n) {
    size_t i = (at + n) % count;
    Window& candidate = *dialog.controls[i];
    if (!candidate.enabled || MnemonicOf(candidate.text) != letter) continue;
    if (candidate.kind == ControlKind::Static || candidate.kind == ControlKind::GroupBox) {
      for (size_t j = i + 1; j < count; ++j) {
        Window& next = *dialog.controls[j];
        if (CanTakeFocus(next)) {
          Focus(dialog, &next, true);
          return true;
        }
      }
      return true;
    }
    if (candidate.kind == ControlKind::PushButton || candidate.kind == ControlKind::CheckBox) {
      Focus(dialog, &candidate, false);
      // The focus notification may have ended the dialog or disabled the button.
      if (!dialog.ended) Click(candidate);
    } else {
      Focus(dialog, &candidate, true);
    }
    return true;
  }
  return false;
}

void SelectItem(Window& list, int index) {
  if (list.items.empty()) return;
  index = std::clamp(index, 0, static_cast<int>(list.items.size()) - 1);
  if (index == list.selected) return;
  list.selected = index;
  if (list.kind == ControlKind::DropDownList) Notify(list, CBN_SELCHANGE);
  else if ((list.style & LBS_NOTIFY) != 0) Notify(list, LBN_SELCHANGE);
}

// The next item starting with the typed letter, after the one at from.
int ItemByLetter(const Window& list, int from, int key) {
  const int count = static_cast<int>(list.items.size());
  for (int n = 1; n <= count; ++n) {
    int i = (from + n + count) % count;
    const std::string& text = list.items[static_cast<size_t>(i)].text;
    if (!text.empty() && std::tolower(static_cast<unsigned char>(text[0])) == std::tolower(key)) return i;
  }
  return -1;
}

bool ListKey(Dialog& dialog, Window& list, int key) {
  // A page of a list box is what it shows, less the row kept for context.
  int page = 1;
  if (list.kind == ControlKind::ListBox) page = std::max(1, VisibleItems(dialog, IndexOf(dialog, &list)) - 1);
  const int current = list.selected;
  switch (key) {
    case KEY_UP: SelectItem(list, current < 0 ? 0 : current - 1); return true;
    case KEY_DOWN: SelectItem(list, current + 1); return true;
    case KEY_PPAGE: SelectItem(list, current < 0 ? 0 : current - page); return true;
    case KEY_NPAGE: SelectItem(list, current < 0 ? 0 : current + page); return true;
    case KEY_HOME: SelectItem(list, 0); return true;
    case KEY_END: SelectItem(list, static_cast<int>(list.items.size()) - 1); return true;
    default: break;
  }
  if (key > ' ' && key < 0x7F) {
    int found = ItemByLetter(list, list.selected, key);
    if (found >= 0) SelectItem(list, found);
    return true;
  }
  return false;
}

void SendScroll(Dialog& dialog, Window& bar, int code) {
  CallDialogProcedure(dialog, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(HandleOf(&bar)));
  DeliverPosted();
  if (!dialog.ended) {
    CallDialogProcedure(dialog, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
                        reinterpret_cast<LPARAM>(HandleOf(&bar)));
  }
}

bool ScrollKey(Dialog& dialog, Window& bar, int key) {
  switch (key) {
    case KEY_LEFT: case KEY_UP: SendScroll(dialog, bar, SB_LINEUP); return true;
    case KEY_RIGHT: case KEY_DOWN: SendScroll(dialog, bar, SB_LINEDOWN); return true;
    case KEY_PPAGE: SendScroll(dialog, bar, SB_PAGEUP); return true;
    case KEY_NPAGE: SendScroll(dialog, bar, SB_PAGEDOWN); return true;
    case KEY_HOME: SendScroll(dialog, bar, SB_TOP); return true;
    case KEY_END: SendScroll(dialog, bar, SB_BOTTOM); return true;
    default: return false;
  }
}

// Replaces the edit's text as typing does and reports the change.
void ChangeEdit(Window& edit, std::string text, size_t caret) {
  if (text.size() > edit.textLimit) return;  // a full edit takes no more
  ControlState& state = StateOf(edit);
  state.selectAll = false;
  state.caret = caret;
  if (text == edit.text) return;
  edit.text = std::move(text);
  Notify(edit, EN_CHANGE);
}

// Caret moves between the lines of a multi-line edit, keeping the column.
size_t CaretOnOtherLine(const Dialog& dialog, const Window& edit, size_t caret, int step) {
  CellRect r = ControlOnScreen(dialog, IndexOf(dialog, &edit));
  int width = (edit.style & WS_BORDER) != 0 && r.rows > 2 ? r.cols - 2 : r.cols;
  auto lines = WrapText(edit.text, width, true);
  int line = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (caret >= lines[i].start) line = static_cast<int>(i);
  }
  int target = line + step;
  if (target < 0 || target >= static_cast<int>(lines.size())) return caret;
  size_t column = caret - lines[static_cast<size_t>(line)].start;
  const TextLine& to = lines[static_cast<size_t>(target)];
  size_t length = to.length;
  if (length > 0 && edit.text[to.start + length - 1] == '\r') --length;
  return to.start + std::min(column, length);
}

// The bytes the caret steps over to the left or right: a line break "\r\n" is one step.
size_t BytesBefore(const std::string& text, size_t caret) {
  if (caret > 1 && text.compare(caret - 2, 2, "\r\n") == 0) return 2;
  return caret > 0 ? 1 : 0;
}

size_t BytesAfter(const std::string& text, size_t caret) {
  if (caret >= text.size()) return 0;
  return text.compare(caret, 2, "\r\n") == 0 ? 2 : 1;
}

bool EditKey(Dialog& dialog, Window& edit, int key) {
  ControlState& state = StateOf(edit);
  const std::string& text = edit.text;
  const size_t caret = std::min(state.caret, text.size());
  const bool all = state.selectAll && !text.empty();
  const bool multiLine = (edit.style & ES_MULTILINE) != 0;
  auto moveCaret = [&state](size_t to) {
    state.selectAll = false;
    state.caret = to;
    return true;
  };
  switch (key) {
    case KEY_LEFT: return moveCaret(caret - BytesBefore(text, caret));
    case KEY_RIGHT: return moveCaret(caret + BytesAfter(text, caret));
    case KEY_HOME: return moveCaret(0);
    case KEY_END: return moveCaret(text.size());
    case KEY_UP:
    case KEY_DOWN:
      return multiLine && moveCaret(CaretOnOtherLine(dialog, edit, caret, key == KEY_UP ? -1 : 1));
    case KEY_BACKSPACE:
    case kBackspace:
    case kDelete:
    case KEY_DC: {
      if (all) {
        ChangeEdit(edit, "", 0);
        return true;
      }
      // Backspace takes the character before the caret, Delete the one after it.
      const bool before = key != KEY_DC;
      const size_t bytes = before ? BytesBefore(text, caret) : BytesAfter(text, caret);
      const size_t from = before ? caret - bytes : caret;
      if (bytes > 0) ChangeEdit(edit, text.substr(0, from) + text.substr(from + bytes), from);
      return true;
    }
    default:
      break;
  }
  std::string typed;
  if (key >= ' ' && key <= 0xFF && key != kDelete) typed = std::string(1, static_cast<char>(key));
  const bool enter = key == '\r' || key == '\n' || key == KEY_ENTER;
  if (multiLine && (edit.style & ES_WANTRETURN) != 0 && enter) typed = "\r\n";
  if (typed.empty()) return false;
  if (all) ChangeEdit(edit, typed, typed.size());
  else ChangeEdit(edit, text.substr(0, caret) + typed + text.substr(caret), caret + typed.size());
  return true;
}

// Keys that open a closed drop-down list and close an open one with the item chosen:
// F4, Alt+Down and Alt+Up, as on Windows.
bool TogglesDropDown(const Key& pressed) {
  return pressed.code == KEY_F(4) ? !pressed.alt : pressed.alt && (pressed.code == KEY_DOWN || pressed.code == KEY_UP);
}

// A drop-down list's items shown below it (above it where the screen has more room
// there) until one is picked or Escape is pressed.
void OpenDropDown(Dialog& dialog, Window& list) {
  if (list.items.empty()) return;
  CellRect field = ControlOnScreen(dialog, IndexOf(dialog, &list));
  const int count = static_cast<int>(list.items.size());
  const int below = LINES - field.top - 3, above = field.top - 2;
  const bool upwards = below < std::min(count, kMinDropDownRows) && above > below;
  const int rows = std::min(count, std::max(1, upwards ? above : below));
  const int boxTop = upwards ? field.top - rows - 2 : field.top + 1;
  int chosen = std::max(0, list.selected);
  int top = 0;
  while (true) {
    DrawAll(Status());
    top = std::clamp(top, std::max(0, chosen - rows + 1), chosen);
    WINDOW* popup = newwin(rows + 2, field.cols, boxTop, field.left);
    if (popup == nullptr) return;
    box(popup, 0, 0);
    for (int i = 0; i < rows && top + i < count; ++i) {
      std::string text = Visible(list.items[static_cast<size_t>(top + i)].text);
      text.resize(static_cast<size_t>(std::max(0, field.cols - 2)), ' ');
      if (top + i == chosen) wattron(popup, A_REVERSE);
      mvwaddnstr(popup, 1 + i, 1, text.c_str(), field.cols - 2);
      wattroff(popup, A_REVERSE);
    }
    wnoutrefresh(stdscr);
    wmove(popup, 1 + chosen - top, 1);
    wnoutrefresh(popup);
    doupdate();
    Key pressed = ReadKey();
    delwin(popup);
    int key = pressed.code;
    if (key == ERR || key == kEscape) return;
    if (key == '\r' || key == '\n' || key == KEY_ENTER || key == ' ' || TogglesDropDown(pressed)) {
      return SelectItem(list, chosen);
    }
    if (key == KEY_F(1)) {
      AskHelpFromTerminal(dialog, false);
      DeliverPosted();
      if (dialog.ended) return;
      continue;
    }
    if (key == KEY_UP) chosen = std::max(0, chosen - 1);
    if (key == KEY_DOWN) chosen = std::min(count - 1, chosen + 1);
    if (key == KEY_PPAGE) chosen = std::max(0, chosen - rows);
    if (key == KEY_NPAGE) chosen = std::min(count - 1, chosen + rows);
    if (key == KEY_HOME) chosen = 0;
    if (key == KEY_END) chosen = count - 1;
    if (key > ' ' && key < 0x7F) {
      int found = ItemByLetter(list, chosen, key);
      if (found >= 0) chosen = found;
    }
    if (key == KEY_MOUSE) {
      MEVENT event;
      if (getmouse(&event) == OK && (event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0) {
        int index = top + event.y - (boxTop + 1);
        if (event.x >= field.left && event.x < field.left + field.cols && index >= top && index < top + rows) {
          return SelectItem(list, index);
        }
        return;
      }
    }
  }
}

// The mouse wheel over a text of several rows scrolls it by a few lines.
bool WheelOverText(Dialog& dialog, const MEVENT& event) {
  int step = (event.bstate & BUTTON4_PRESSED) != 0 ? -1 : (event.bstate & BUTTON5_PRESSED) != 0 ? 1 : 0;
  if (step == 0) return false;
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    const Window& window = *dialog.controls[i];
    CellRect r = ControlOnScreen(dialog, i);
    if (window.kind == ControlKind::Static && r.rows > 1 && r.Contains(event.y, event.x)) {
      StateOf(window).top += step * kWheelLines;  // drawing keeps it within the text
    }
  }
  return true;
}

void ClickAt(Dialog& dialog, int row, int col) {
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    Window& window = *dialog.controls[i];
    CellRect r = ControlOnScreen(dialog, i);
    // The marks at the right edge of a text of several rows page it.
    if (window.kind == ControlKind::Static && r.rows > 1 && col == r.left + r.cols - 1) {
      if (row == r.top) return ScrollTexts(dialog, -1);
      if (row == r.top + r.rows - 1) return ScrollTexts(dialog, 1);
    }
    if (window.kind == ControlKind::CheckBox) {
      r.cols = std::max(r.cols, 4 + static_cast<int>(ShownCaption(window.text).size()));  // caption may run on
    }
    if (window.kind == ControlKind::PushButton || window.kind == ControlKind::HorzScrollBar ||
        window.kind == ControlKind::CheckBox) {
      r.rows = 1;  // drawn on one row
    }
    if (!r.Contains(row, col) || !CanTakeFocus(window)) continue;
    switch (window.kind) {
      case ControlKind::PushButton:
      case ControlKind::CheckBox:
        Focus(dialog, &window, false);
        return Click(window);
      case ControlKind::ListBox: {
        Focus(dialog, &window, false);
        bool bordered = (window.style & WS_BORDER) != 0 && r.rows > 2;
        int index = StateOf(window).top + row - r.top - (bordered ? 1 : 0);
        if (index >= 0 && index < static_cast<int>(window.items.size())) SelectItem(window, index);
        return;
      }
      case ControlKind::DropDownList:
        Focus(dialog, &window, false);
        return OpenDropDown(dialog, window);
      case ControlKind::HorzScrollBar: {
        Focus(dialog, &window, false);
        // The arrows step a line, the track beside the thumb a page.
        const int thumb = r.left + 1 + ThumbCell(window, r.cols);
        int code = -1;
        if (col == r.left) code = SB_LINEUP;
        else if (col == r.left + r.cols - 1) code = SB_LINEDOWN;
        else if (col != thumb) code = col < thumb ? SB_PAGEUP : SB_PAGEDOWN;
        if (code >= 0) SendScroll(dialog, window, code);
        return;
      }
      default:
        Focus(dialog, &window, false);
        return;
    }
  }
}

bool IsEnter(int key) { return key == '\r' || key == '\n' || key == KEY_ENTER; }

void HandleKey(Dialog& dialog, int key) {
  Window* focus = dialog.focus;
  // Keys that the focused control takes for itself come first.
  if (focus != nullptr && focus->enabled) {
    switch (focus->kind) {
      case ControlKind::Edit:
        if (IsEnter(key) && (focus->style & ES_WANTRETURN) == 0) break;
        if (EditKey(dialog, *focus, key)) return;
        break;
      case ControlKind::ListBox:
        if (ListKey(dialog, *focus, key)) return;
        break;
      case ControlKind::DropDownList:
        if (ListKey(dialog, *focus, key)) return;
        break;
      case ControlKind::HorzScrollBar:
        if (ScrollKey(dialog, *focus, key)) return;
        break;
      case ControlKind::CheckBox:
      case ControlKind::PushButton:
        if (key == ' ') return Click(*focus);
        break;
      default:
        break;
    }
  }
  if (key == kTab) return MoveTab(dialog, 1);
  if (key == KEY_BTAB) return MoveTab(dialog, -1);
  if (IsEnter(key)) return PressDefault(dialog);
  if (key == KEY_F(1)) return AskHelpFromTerminal(dialog, false);
  // Where the focused control takes no typing, a plain letter works as Alt+letter.
  if (key > ' ' && key < 0x7F) Mnemonic(dialog, key);
}

}  // namespace

void ShowStatus(const std::string& text) { Status() = text; }

const std::string& StatusText() { return Status(); }

void AskHelpFromTerminal(Dialog& top, bool fromMessageBox) {
  HELPINFO info{};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  const bool fromControl = !fromMessageBox && top.focus != nullptr;
  info.iCtrlId = fromControl ? top.focus->id : 0;
  info.hItemHandle = fromControl ? HandleOf(top.focus) : HandleOf(&top.self);
  const auto& running = RunningDialogs();
  size_t at = running.size();
  while (at > 0 && running[at - 1] != &top) --at;
  for (; at > 0; --at) {
    if (CallDialogProcedure(*running[at - 1], WM_HELP, 0, reinterpret_cast<LPARAM>(&info))) return;
  }
}

void TakeInput(Dialog& dialog) {
  PruneStates();
  DrawAll(Status());
  refresh();
  Key pressed = ReadKey();
  int key = pressed.code;
  if (key == ERR) {
    // No more input can come (the terminal is gone): give it back, and the runtime
    // closes the dialog as it does without a driver.
    Stop();
    return;
  }
  Status().clear();
  if (key == KEY_RESIZE) return;
  if (key == KEY_MOUSE) {
    MEVENT event;
    if (getmouse(&event) != OK) return;
    if (WheelOverText(dialog, event)) return;
    if ((event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0) ClickAt(dialog, event.y, event.x);
    return;
  }
  Window* focus = dialog.focus;
  if (TogglesDropDown(pressed) && focus != nullptr && focus->enabled && focus->kind == ControlKind::DropDownList) {
    return OpenDropDown(dialog, *focus);
  }
  if (key == kEscape) return PressCancel(dialog);  // with Alt: Escape pressed twice
  if (key == KEY_F(1)) return AskHelpFromTerminal(dialog, false);
  if (!pressed.alt) return HandleKey(dialog, key);
  switch (key) {
    case KEY_F(4): CallDialogProcedure(dialog, WM_CLOSE, 0, 0); return;  // the close box
    case KEY_PPAGE: return ScrollTexts(dialog, -1);
    case KEY_NPAGE: return ScrollTexts(dialog, 1);
    default: Mnemonic(dialog, key); return;
  }
}

}  // namespace platform::terminal_front
