// Drawing for the terminal front: every running dialog from its template, scaled to
// character cells, with its controls as the runtime holds them; the dialog on top last,
// and the cursor on the control that has the focus.
#include <curses.h>

#include <algorithm>
#include <map>

#include "platform/posix/terminal_front/terminal_parts.h"

namespace platform::terminal_front {
namespace {

// Where the terminal's cursor is to end up. The drawing functions share one of these by reference,
// and a row of -1 means that no focused control has claimed it yet.
struct Cursor {
  int row = -1, col = -1;
};

// The cast to unsigned char matters: a byte from 0x80 up would otherwise be sign-extended into the
// bits where curses keeps the attributes.
chtype Printable(char c) { return static_cast<unsigned char>(Visible(std::string(1, c))[0]); }

// Writes at most maxCols bytes of text from (row, col), never past the screen.
void PutText(int row, int col, const std::string& text, int maxCols, attr_t attr) {
  if (row < 0 || row >= LINES) return;
  // Cells left of the screen are skipped instead of ending the loop, so text that starts at column
  // -3 still shows from its fourth byte on.
  for (int i = 0; i < maxCols && i < static_cast<int>(text.size()); ++i) {
    if (col + i < 0 || col + i >= COLS) continue;
    mvaddch(row, col + i, Printable(text[static_cast<size_t>(i)]) | attr);
  }
}

// A caption with its '&' removed and the letter after it underlined; returns the cells
// used.
int PutCaption(int row, int col, const std::string& caption, int maxCols, attr_t attr, bool mnemonic) {
  // "&Open" takes four cells with the O underlined, and "&&" gives one plain '&'. A lone '&' at
  // the very end has no letter to mark and is drawn as it stands.
  int used = 0;
  for (size_t i = 0; i < caption.size() && used < maxCols; ++i) {
    attr_t extra = 0;
    if (caption[i] == '&' && i + 1 < caption.size()) {
      ++i;
      if (caption[i] != '&' && mnemonic) extra = A_UNDERLINE;
    }
    // A clipped cell still counts as used, so what the caller puts behind the caption lands in the
    // right column even when part of the caption is off the screen.
    if (row >= 0 && row < LINES && col + used >= 0 && col + used < COLS) {
      mvaddch(row, col + used, Printable(caption[i]) | attr | extra);
    }
    ++used;
  }
  return used;
}

// DrawPushButton centers by this width but draws with PutCaption, so ShownCaption and PutCaption
// must agree on how '&' is treated.
int CaptionWidth(const std::string& caption) { return static_cast<int>(ShownCaption(caption).size()); }

void Fill(const CellRect& r, attr_t attr) {
  for (int row = r.top; row < r.top + r.rows; ++row) PutText(row, r.left, std::string(r.cols, ' '), r.cols, attr);
}

// Takes a finished curses character, so the line-drawing characters, which carry attribute bits of
// their own, go out whole and not through Printable.
void PutChar(int row, int col, chtype c) {
  if (row >= 0 && row < LINES && col >= 0 && col < COLS) mvaddch(row, col, c);
}

// A box with fewer than two rows or columns has no room for two opposite sides and gets no frame.
void Frame(const CellRect& r, attr_t attr) {
  if (r.rows < 2 || r.cols < 2) return;
  int bottom = r.top + r.rows - 1, right = r.left + r.cols - 1;
  for (int col = r.left + 1; col < right; ++col) {
    PutChar(r.top, col, ACS_HLINE | attr);
    PutChar(bottom, col, ACS_HLINE | attr);
  }
  for (int row = r.top + 1; row < bottom; ++row) {
    PutChar(row, r.left, ACS_VLINE | attr);
    PutChar(row, right, ACS_VLINE | attr);
  }
  PutChar(r.top, r.left, ACS_ULCORNER | attr);
  PutChar(r.top, right, ACS_URCORNER | attr);
  PutChar(bottom, r.left, ACS_LLCORNER | attr);
  PutChar(bottom, right, ACS_LRCORNER | attr);
}

// Takes one cell off each side. The controls ask for more than two rows before they use it, which
// leaves at least one row inside.
CellRect Inside(const CellRect& r) { return CellRect{r.top + 1, r.left + 1, r.rows - 2, r.cols - 2}; }

bool IsMultiLine(const Window& window) { return (window.style & ES_MULTILINE) != 0; }

// The four extra cells are "[ " and " ]". A caption two cells wide makes a button of 6, which in a
// box of 20 starts 7 cells in; one wider than its box starts at the left edge. Being disabled
// outranks focus, and focus outranks being the default, when the look is chosen.
void DrawPushButton(const Window& window, const CellRect& r, bool focused, bool isDefault, Cursor& cursor) {
  int width = CaptionWidth(window.text) + 4;
  int col = r.left + std::max(0, (r.cols - width) / 2);
  attr_t attr = !window.enabled ? A_DIM : focused ? A_REVERSE : isDefault ? A_BOLD : A_NORMAL;
  PutText(r.top, col, "[ ", 2, attr);
  int used = PutCaption(r.top, col + 2, window.text, r.cols, attr, window.enabled);
  PutText(r.top, col + 2 + used, " ]", 2, attr);
  if (focused) cursor = Cursor{r.top, col + 2};
}

void DrawCheckBox(const Window& window, const CellRect& r, int clientRight, bool focused, Cursor& cursor) {
  attr_t attr = window.enabled ? A_NORMAL : A_DIM;
  PutText(r.top, r.left, window.checked ? "[x] " : "[ ] ", 4, attr);
  // A caption may run past the control's box up to the dialog's edge: cells are coarser
  // than the font the template was laid out for.
  PutCaption(r.top, r.left + 4, window.text, clientRight - r.left - 4, attr | (focused ? A_REVERSE : 0),
             window.enabled);
  if (focused) cursor = Cursor{r.top, r.left + 1};
}

// A text of several rows is wrapped at blanks within its box, less one column for the
// marks that tell of lines above or below it.
std::vector<TextLine> TextLines(const Window& window, const CellRect& r) {
  // DrawStatic and ScrollTexts both wrap through here, so the line count that limits scrolling is
  // the one that is drawn.
  return WrapText(window.text, std::max(1, r.cols - 1), true);
}

// A box of one row is a label: its '&' marks a letter and it may run on to the dialog's right
// edge. A taller box is plain text, where '&' is shown as it is and the lines scroll.
void DrawStatic(const Window& window, const CellRect& r, const CellRect& client) {
  attr_t attr = window.enabled ? A_NORMAL : A_DIM;
  if (r.rows <= 1) {
    PutCaption(r.top, r.left, window.text, client.left + client.cols - r.left, attr, window.enabled);
    return;
  }
  ControlState& state = StateOf(window);
  if (state.scrolledText != window.text) {
    state.scrolledText = window.text;  // a new text shows from its start
    state.top = 0;
  }
  auto lines = TextLines(window, r);
  const int count = static_cast<int>(lines.size());
  // With 10 lines in 4 rows the first line shown can be at most 6. The limit is applied at each
  // drawing because a new screen size changes both the wrapping and the rows.
  state.top = std::clamp(state.top, 0, std::max(0, count - r.rows));
  for (int i = 0; i < r.rows && state.top + i < count; ++i) {
    const TextLine& line = lines[static_cast<size_t>(state.top + i)];
    std::string text = window.text.substr(line.start, line.length);
    // A carriage return left at the end of a line would otherwise be drawn as a character of its
    // own.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    PutText(r.top + i, r.left, text, r.cols - 1, attr);
  }
  const int right = r.left + r.cols - 1;
  if (state.top > 0) PutChar(r.top, right, ACS_UARROW | A_BOLD);
  if (state.top + r.rows < count) PutChar(r.top + r.rows - 1, right, ACS_DARROW | A_BOLD);
}

// Only the frame and caption are drawn and the inside is not cleared, so controls already drawn
// within the box survive. In a box of 20 columns the caption gets 16 cells, which leaves room for
// a blank on either side of it and both corners.
void DrawGroupBox(const Window& window, const CellRect& r) {
  Frame(r, A_NORMAL);
  if (window.text.empty()) return;
  PutText(r.top, r.left + 1, " ", 1, A_NORMAL);
  int used = PutCaption(r.top, r.left + 2, window.text, r.cols - 4, A_NORMAL, window.enabled);
  PutText(r.top, r.left + 2 + used, " ", 1, A_NORMAL);
}

// The first item shown comes from state.top, which DrawAll has already adjusted through
// KeepSelectionInView. The border rule here must match the one in VisibleItems, or the selection
// could be scrolled to a row that is not drawn.
void DrawList(const Window& window, const CellRect& r, bool focused, Cursor& cursor) {
  const bool bordered = (window.style & WS_BORDER) != 0 && r.rows > 2;
  if (bordered) Frame(r, focused ? A_BOLD : A_NORMAL);
  CellRect inner = bordered ? Inside(r) : r;
  const ControlState& state = StateOf(window);
  const int count = static_cast<int>(window.items.size());
  for (int line = 0; line < inner.rows; ++line) {
    int index = state.top + line;
    if (index >= count) break;
    bool selected = index == window.selected;
    std::string text = ExpandTabs(window.items[static_cast<size_t>(index)].text, window.tabStops);
    // Padding to the full width makes the selected item a solid bar; a longer text is cut here.
    text.resize(static_cast<size_t>(inner.cols), ' ');
    PutText(inner.top + line, inner.left, text, inner.cols,
            selected ? A_REVERSE | (focused ? A_BOLD : 0) : window.enabled ? A_NORMAL : A_DIM);
  }
  // Marks on the frame tell that more items lie above or below.
  int right = inner.left + inner.cols;
  if (state.top > 0) PutChar(inner.top, right, ACS_UARROW);
  if (state.top + inner.rows < count) PutChar(inner.top + inner.rows - 1, right, ACS_DARROW);
  if (focused) {
    // With nothing selected the index is below state.top, and the cursor rests on the first row.
    int line = window.selected >= state.top ? window.selected - state.top : 0;
    cursor = Cursor{inner.top + std::min(line, std::max(0, inner.rows - 1)), inner.left};
  }
}

// Three cells go to the brackets and the arrow: a box of 20 columns shows 17 cells of text, then
// the arrow, then "]". Without a selection the field is blank.
void DrawDropDown(const Window& window, const CellRect& r, bool focused, Cursor& cursor) {
  attr_t attr = window.enabled ? A_NORMAL : A_DIM;
  std::string text = window.selected >= 0 ? window.items[static_cast<size_t>(window.selected)].text : "";
  int width = std::max(1, r.cols - 3);
  text.resize(static_cast<size_t>(width), ' ');
  PutText(r.top, r.left, "[", 1, attr);
  PutText(r.top, r.left + 1, text, width, attr | (focused ? A_REVERSE : 0));
  PutChar(r.top, r.left + 1 + width, ACS_DARROW | attr);
  PutText(r.top, r.left + 2 + width, "]", 1, attr);
  if (focused) cursor = Cursor{r.top, r.left + 1};
}

void DrawSingleLineEdit(const Window& window, const CellRect& r, bool focused, Cursor& cursor) {
  attr_t attr = window.enabled ? A_NORMAL : A_DIM;
  const ControlState& state = StateOf(window);
  int width = std::max(1, r.cols - 2);
  // The remembered caret may lie past the end when the text has become shorter. In a field 10
  // cells wide, a caret at 9 shows the text from its start; a caret at 12 shows it from byte 3 and
  // puts the cursor in the last cell.
  size_t caret = std::min(state.caret, window.text.size());
  // The text scrolls sideways so the caret stays in the box.
  size_t first = caret >= static_cast<size_t>(width) ? caret - static_cast<size_t>(width) + 1 : 0;
  std::string shown = window.text.substr(first);
  shown.resize(static_cast<size_t>(width), ' ');
  PutText(r.top, r.left, "[", 1, attr);
  PutText(r.top, r.left + 1, shown, width, attr | A_UNDERLINE);
  // Selected text shows reversed, the rest of the field stays plain.
  if (focused && state.selectAll) {
    PutText(r.top, r.left + 1, window.text.substr(first), width, attr | A_UNDERLINE | A_REVERSE);
  }
  PutText(r.top, r.left + 1 + width, "]", 1, attr);
  if (focused) cursor = Cursor{r.top, r.left + 1 + static_cast<int>(caret - first)};
}

void DrawMultiLineEdit(const Window& window, const CellRect& r, bool focused, Cursor& cursor) {
  const bool bordered = (window.style & WS_BORDER) != 0 && r.rows > 2;
  if (bordered) Frame(r, focused ? A_BOLD : A_NORMAL);
  CellRect inner = bordered ? Inside(r) : r;
  ControlState& state = StateOf(window);
  auto lines = WrapText(window.text, inner.cols, true);
  size_t caret = std::min(state.caret, window.text.size());
  int caretLine = 0;
  // The last line that starts at or before the caret holds it, so a caret on a blank where the
  // text was wrapped belongs to the line above.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (caret >= lines[i].start) caretLine = static_cast<int>(i);
  }
  state.top = std::clamp(state.top, std::max(0, caretLine - inner.rows + 1), caretLine);
  for (int row = 0; row < inner.rows; ++row) {
    size_t index = static_cast<size_t>(state.top + row);
    std::string text = index < lines.size() ? window.text.substr(lines[index].start, lines[index].length) : "";
    if (!text.empty() && text.back() == '\r') text.pop_back();
    text.resize(static_cast<size_t>(inner.cols), ' ');
    PutText(inner.top + row, inner.left, text, inner.cols, window.enabled ? A_NORMAL : A_DIM);
  }
  if (focused) {
    int col = static_cast<int>(caret - lines[static_cast<size_t>(caretLine)].start);
    // A caret behind a line that fills the whole width would fall outside the box, so it stays on
    // the last cell.
    cursor = Cursor{inner.top + caretLine - state.top, inner.left + std::min(col, inner.cols - 1)};
  }
}

// The arrows take the two end cells and the track lies between them. The thumb is counted from the
// start of the track, hence the extra 1 for the left arrow.
void DrawScrollBar(const Window& window, const CellRect& r, bool focused, Cursor& cursor) {
  attr_t attr = window.enabled ? A_NORMAL : A_DIM;
  const int track = std::max(1, r.cols - 2);
  const int thumb = ThumbCell(window, r.cols);
  PutChar(r.top, r.left, ACS_LARROW | attr | (focused ? A_REVERSE : 0));
  for (int i = 0; i < track; ++i) PutChar(r.top, r.left + 1 + i, (i == thumb ? ACS_BLOCK : ACS_CKBOARD) | attr);
  PutChar(r.top, r.left + 1 + track, ACS_RARROW | attr | (focused ? A_REVERSE : 0));
  if (focused) cursor = Cursor{r.top, r.left + 1 + thumb};
}

// The frame lies one cell outside the client area. Filling it first hides the dialogs drawn
// earlier beneath this one; the controls then go on top in their stored order.
void DrawDialog(Dialog& dialog, bool onTop, Cursor& cursor) {
  CellRect client = ClientOnScreen(dialog);
  CellRect frame{client.top - 1, client.left - 1, client.rows + 2, client.cols + 2};
  Fill(frame, A_NORMAL);
  Frame(frame, onTop ? A_BOLD : A_NORMAL);
  const std::string title = " " + dialog.self.text + " ";
  // A title of 6 cells with its blanks starts 17 cells into a frame of 40. The minimum of 1 keeps
  // a long title off the corner.
  int titleCol = frame.left + std::max(1, (frame.cols - static_cast<int>(title.size())) / 2);
  PutText(frame.top, titleCol, title, frame.cols - 2, A_BOLD);

  Window* defaultButton = DefaultButton(dialog);
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    const Window& window = *dialog.controls[i];
    CellRect r = ControlOnScreen(dialog, i);
    // Only the top dialog can have a focused control, so the dialogs below neither highlight one
    // nor move the cursor.
    bool focused = onTop && dialog.focus == &window;
    switch (window.kind) {
      case ControlKind::PushButton: DrawPushButton(window, r, focused, &window == defaultButton, cursor); break;
      case ControlKind::CheckBox: DrawCheckBox(window, r, client.left + client.cols, focused, cursor); break;
      case ControlKind::GroupBox: DrawGroupBox(window, r); break;
      case ControlKind::Edit:
        if (IsMultiLine(window)) DrawMultiLineEdit(window, r, focused, cursor);
        else DrawSingleLineEdit(window, r, focused, cursor);
        break;
      case ControlKind::ListBox: DrawList(window, r, focused, cursor); break;
      case ControlKind::DropDownList: DrawDropDown(window, r, focused, cursor); break;
      case ControlKind::HorzScrollBar: DrawScrollBar(window, r, focused, cursor); break;
      case ControlKind::Static: DrawStatic(window, r, client); break;
      case ControlKind::EtchedLine:
        for (int col = 0; col < r.cols; ++col) PutChar(r.top, r.left + col, ACS_HLINE);
        break;
    }
  }
  // When no control has claimed the cursor, it goes to the first letter of the title, just past
  // the leading blank.
  if (onTop && cursor.row < 0) cursor = Cursor{frame.top, titleCol + 1};
}

}  // namespace

const DialogLayout& LayoutOf(const Dialog& dialog) {
  // Laid out again only when the screen's size changes.
  struct Cached {
    int rows = -1, cols = -1;
    DialogLayout layout;
  };
  // Dialogs made from the same template share one entry. Entries are not removed, so a template
  // must keep its contents for as long as its address is in use. The returned reference stays
  // valid as the map grows, but a new screen size overwrites the layout behind it.
  static std::map<const DialogTemplate*, Cached> cache;
  Cached& entry = cache[dialog.source];
  if (entry.rows != LINES || entry.cols != COLS) {
    entry.layout = LayOut(*dialog.source, LINES, COLS);
    entry.rows = LINES;
    entry.cols = COLS;
  }
  return entry.layout;
}

CellRect ClientOnScreen(const Dialog& dialog) { return LayoutOf(dialog).client; }

// The layout's controls run parallel to dialog.controls, so one index serves both.
CellRect ControlOnScreen(const Dialog& dialog, size_t index) { return LayoutOf(dialog).controls[index]; }

// A push button with the focus takes over as the default; otherwise it is the first one styled so,
// or null when there is none.
Window* DefaultButton(Dialog& dialog) {
  if (dialog.focus != nullptr && dialog.focus->kind == ControlKind::PushButton) return dialog.focus;
  for (auto& control : dialog.controls) {
    // The low four bits hold the button type as a number, so they are compared whole: testing a
    // single bit would match other types too.
    if (control->kind == ControlKind::PushButton && (control->style & 0xF) == BS_DEFPUSHBUTTON) {
      return control.get();
    }
  }
  return nullptr;
}

// A bordered list of 10 rows shows 8 items. The result is at least 1, so scrolling by it always
// has a row to work with.
int VisibleItems(const Dialog& dialog, size_t index) {
  CellRect r = ControlOnScreen(dialog, index);
  const Window& window = *dialog.controls[index];
  bool bordered = (window.style & WS_BORDER) != 0 && r.rows > 2;
  return std::max(1, bordered ? r.rows - 2 : r.rows);
}

// Moves every static text of several rows at once, backward for negative pages. With 12 lines in 5
// rows, a page is 4 lines: the top goes from 0 to 4, then to 7, where the last line is in view.
void ScrollTexts(const Dialog& dialog, int pages) {
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    const Window& window = *dialog.controls[i];
    CellRect r = ControlOnScreen(dialog, i);
    if (window.kind != ControlKind::Static || r.rows <= 1) continue;
    ControlState& state = StateOf(window);
    // A page keeps one line of the last for context.
    const int count = static_cast<int>(TextLines(window, r).size());
    state.top = std::clamp(state.top + pages * std::max(1, r.rows - 1), 0, std::max(0, count - r.rows));
  }
}

// Limits the scroll position first, so that a list that lost items leaves no needless empty rows,
// then moves it just enough to show the selection. With 8 rows from the top, selecting item 10
// makes item 3 the first. A selection of -1 leaves the position alone.
void KeepSelectionInView(const Dialog& dialog, size_t index) {
  const Window& window = *dialog.controls[index];
  ControlState& state = StateOf(window);
  int rows = VisibleItems(dialog, index);
  int count = static_cast<int>(window.items.size());
  state.top = std::clamp(state.top, 0, std::max(0, count - rows));
  if (window.selected >= 0 && window.selected < state.top) state.top = window.selected;
  if (window.selected >= state.top + rows) state.top = window.selected - rows + 1;
}

// Builds the whole picture anew in curses' own window; the terminal shows it only once that window
// is refreshed. The last running dialog is the one on top.
void DrawAll(const std::string& status) {
  erase();
  auto& running = RunningDialogs();
  Cursor cursor;
  for (size_t i = 0; i < running.size(); ++i) {
    Dialog& dialog = *running[i];
    bool onTop = i + 1 == running.size();
    // This has to come before DrawDialog, because DrawList takes the scroll position as it finds
    // it.
    for (size_t c = 0; c < dialog.controls.size(); ++c) {
      if (dialog.controls[c]->kind == ControlKind::ListBox) KeepSelectionInView(dialog, c);
    }
    DrawDialog(dialog, onTop, cursor);
  }
  // A status from the caller takes precedence over the hint about the terminal's size.
  std::string note = status;
  if (note.empty() && !running.empty()) {
    // A screen smaller than the dialog clips it; the person is told what would fit.
    const DialogLayout& layout = LayoutOf(*running.back());
    if (layout.fullRows > LINES || layout.fullCols > COLS) {
      note = "Enlarge the terminal to " + std::to_string(layout.fullCols) + "x" + std::to_string(layout.fullRows) +
             " to see the whole dialog";
    }
  }
  if (!note.empty()) PutText(LINES - 1, 0, note, COLS, A_REVERSE);
  // This comes last because each character written moves the curses cursor along with it.
  if (cursor.row >= 0) move(cursor.row, std::max(0, std::min(cursor.col, COLS - 1)));
}

}  // namespace platform::terminal_front
