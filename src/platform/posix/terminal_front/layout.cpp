// Layout rules of the terminal front: dialog units to character cells, mnemonics of
// captions, tab expansion of list items and line breaking of long texts.
#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

#include "platform/posix/terminal_front/terminal_parts.h"

namespace platform::terminal_front {
namespace {

// A list box without tab stops of its own stops every 32 dialog units (8 cells).
constexpr int kDefaultTabUnits = 32;

}  // namespace

namespace {

// Tops closer than this share a row: a label set 2 units lower than its edit box to
// centre its text still stands beside it.
constexpr int kSameLineUnits = 3;
// A control may reach this far into the next one and still count as above it: templates
// often let a label's box touch the control under it.
constexpr int kTouchUnits = 2;
// A closed drop-down list is as high as an edit box; its template height is that of the
// opened list.
constexpr int kClosedDropDownUnits = 12;
// A list box keeps at least three items between its frame lines, an edit box three
// lines, a text two, however small the screen.
constexpr int kMinListRows = 5;
constexpr int kMinEditRows = 4;
constexpr int kMinTextRows = 2;

// How a control grows when the screen has rows to spare: lists take all they can get,
// multi-line edits grow back to their template size, texts to twice theirs.
enum class Growth { None, List, Edit, Text };

int TemplateRows(const DialogControlTemplate& control) {
  return std::max(1, RowOf(control.y + control.cy) - RowOf(control.y));
}

Growth GrowthOf(const DialogControlTemplate& control) {
  switch (control.kind) {
    case ControlKind::ListBox: return Growth::List;
    case ControlKind::Edit: return (control.style & ES_MULTILINE) != 0 ? Growth::Edit : Growth::None;
    case ControlKind::Static: return TemplateRows(control) > 1 ? Growth::Text : Growth::None;
    default: return Growth::None;
  }
}

int MinRows(const DialogControlTemplate& control) {
  switch (GrowthOf(control)) {
    case Growth::List: return std::min(TemplateRows(control), kMinListRows);
    case Growth::Edit: return std::min(TemplateRows(control), kMinEditRows);
    case Growth::Text: return std::min(TemplateRows(control), kMinTextRows);
    case Growth::None: break;
  }
  return 1;
}

int MaxRows(const DialogControlTemplate& control, int clientRows) {
  switch (GrowthOf(control)) {
    case Growth::List: return std::max(MinRows(control), clientRows);
    case Growth::Edit: return TemplateRows(control);
    case Growth::Text: return 2 * TemplateRows(control);
    case Growth::None: break;
  }
  return 1;
}

int HeightUnits(const DialogControlTemplate& control) {
  return control.kind == ControlKind::DropDownList ? std::min<int>(control.cy, kClosedDropDownUnits) : control.cy;
}

// The columns a control draws on: a check box's or a label's caption may run past its
// box, since cells are coarser than the font the template was laid out for.
std::pair<int, int> DrawnColumns(const DialogControlTemplate& control) {
  const int left = ColumnOf(control.x);
  int right = std::max(left + 1, ColumnOf(control.x + control.cx));
  const int caption = control.caption != nullptr ? static_cast<int>(ShownCaption(control.caption).size()) : 0;
  if (control.kind == ControlKind::CheckBox) right = std::max(right, left + 4 + caption);
  if (control.kind == ControlKind::Static && GrowthOf(control) == Growth::None) right = std::max(right, left + caption);
  return {left, right};
}

bool ColumnsMeet(const DialogControlTemplate& a, const DialogControlTemplate& b) {
  auto [aLeft, aRight] = DrawnColumns(a);
  auto [bLeft, bRight] = DrawnColumns(b);
  return aLeft < bRight && bLeft < aRight;
}

bool Encloses(const DialogControlTemplate& group, const DialogControlTemplate& control) {
  return group.kind == ControlKind::GroupBox && &group != &control && control.x >= group.x &&
         control.x + control.cx <= group.x + group.cx && control.y > group.y && control.y < group.y + group.cy;
}

// Rows for every control, given the rows each one takes (a group box's follow from what
// it encloses). Controls keep the order of the template from top to bottom: one that
// the template puts wholly above another, or above it in the same columns, ends on an
// earlier row; tops on nearly the same height share a row. An etched line passes behind
// the controls beside it, and a label set on it shares its row.
struct Rows {
  std::vector<int> top, last;
  int client = 0;
};

Rows PlaceRows(const DialogTemplate& dialog, const std::vector<int>& heights) {
  const size_t count = dialog.controlCount;
  const DialogControlTemplate* controls = dialog.controls;
  Rows rows;
  rows.top.assign(count, 0);
  rows.last.assign(count, 0);
  std::vector<bool> placed(count, false);
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return controls[a].y < controls[b].y; });

  // A group box ends on the row after the last of what it encloses.
  std::function<int(size_t)> lastRow = [&](size_t p) {
    if (controls[p].kind != ControlKind::GroupBox) return rows.top[p] + heights[p] - 1;
    int last = rows.top[p] + 1;
    for (size_t q = 0; q < count; ++q) {
      if (placed[q] && Encloses(controls[p], controls[q])) last = std::max(last, lastRow(q) + 1);
    }
    return last;
  };
  auto firstRowAfter = [&](size_t p, size_t c) {
    const DialogControlTemplate& above = controls[p];
    const DialogControlTemplate& control = controls[c];
    if (Encloses(above, control)) return rows.top[p] + 1;
    const bool onLine = above.kind == ControlKind::EtchedLine || control.kind == ControlKind::EtchedLine;
    if (above.kind == ControlKind::EtchedLine && control.kind == ControlKind::Static &&
        control.y - above.y < kUnitsPerRow) {
      return 0;  // a label on the line
    }
    if (above.y + HeightUnits(above) <= control.y + kTouchUnits) return lastRow(p) + 1;
    if (!onLine && ColumnsMeet(above, control)) return lastRow(p) + 1;
    return 0;
  };

  int bottomUnits = 0;
  for (size_t first = 0; first < count;) {
    // One line: the controls whose tops lie within a few units of the first one's, none
    // of them inside a group box of the same line.
    size_t end = first + 1;
    while (end < count && controls[order[end]].y - controls[order[first]].y <= kSameLineUnits) {
      bool enclosed = false;
      for (size_t k = first; k < end; ++k) enclosed = enclosed || Encloses(controls[order[k]], controls[order[end]]);
      if (enclosed) break;
      ++end;
    }
    int row = 0;
    for (size_t k = first; k < end; ++k) {
      const size_t c = order[k];
      // A control set off from the dialog's top edge keeps a blank row above it.
      if (controls[c].y >= kUnitsPerRow / 2) row = std::max(row, 1);
      for (size_t p = 0; p < count; ++p) {
        if (placed[p]) row = std::max(row, firstRowAfter(p, c));
      }
    }
    for (size_t k = first; k < end; ++k) {
      rows.top[order[k]] = row;
      placed[order[k]] = true;
      bottomUnits = std::max(bottomUnits, controls[order[k]].y + HeightUnits(controls[order[k]]));
    }
    first = end;
  }
  int lastUsed = 0;
  for (size_t i = 0; i < count; ++i) {
    rows.last[i] = lastRow(i);
    lastUsed = std::max(lastUsed, rows.last[i]);
  }
  // A margin below as well, where the template leaves one.
  rows.client = lastUsed + 1 + (dialog.cy - bottomUnits >= kUnitsPerRow / 2 ? 1 : 0);
  return rows;
}

}  // namespace

CellRect ControlCells(const DialogControlTemplate& control) {
  CellRect cells;
  cells.top = RowOf(control.y);
  cells.left = ColumnOf(control.x);
  cells.rows = std::max(1, RowOf(control.y + control.cy) - cells.top);
  // A drop-down list's height in the template is that of its opened list; closed, it
  // is one row.
  if (control.kind == ControlKind::DropDownList) cells.rows = 1;
  cells.cols = std::max(1, ColumnOf(control.x + control.cx) - cells.left);
  return cells;
}

DialogLayout LayOut(const DialogTemplate& dialog, int screenRows, int screenCols) {
  const size_t count = dialog.controlCount;
  std::vector<int> heights(count);
  for (size_t i = 0; i < count; ++i) heights[i] = MinRows(dialog.controls[i]);
  Rows rows = PlaceRows(dialog, heights);
  DialogLayout layout;
  layout.fullRows = rows.client + 2;
  layout.fullCols = ColumnOf(dialog.cx) + 2;

  // Rows the screen has beyond the most compact layout go, one at a time and in turn,
  // to the controls that can use them, as long as the dialog still fits.
  const int roomRows = screenRows - 2;
  for (bool grew = true; grew && rows.client < roomRows;) {
    grew = false;
    for (size_t i = 0; i < count; ++i) {
      if (heights[i] >= MaxRows(dialog.controls[i], roomRows)) continue;
      ++heights[i];
      Rows taller = PlaceRows(dialog, heights);
      if (taller.client <= roomRows) {
        rows = std::move(taller);
        grew = true;
      } else {
        --heights[i];
      }
    }
  }

  const int clientCols = ColumnOf(dialog.cx);
  layout.frame = CellRect{0, 0, rows.client + 2, clientCols + 2};
  layout.frame.top = std::max(0, (screenRows - layout.frame.rows) / 2);
  layout.frame.left = std::max(0, (screenCols - layout.frame.cols) / 2);
  layout.client = CellRect{layout.frame.top + 1, layout.frame.left + 1, rows.client, clientCols};
  for (size_t i = 0; i < count; ++i) {
    const DialogControlTemplate& control = dialog.controls[i];
    CellRect cells = ControlCells(control);
    cells.top = layout.client.top + rows.top[i];
    cells.rows = rows.last[i] - rows.top[i] + 1;
    cells.left += layout.client.left;
    layout.controls.push_back(cells);
  }
  // An etched line stops short of a control that shares its row further right.
  for (size_t i = 0; i < count; ++i) {
    if (dialog.controls[i].kind != ControlKind::EtchedLine) continue;
    CellRect& line = layout.controls[i];
    for (size_t j = 0; j < count; ++j) {
      const CellRect& other = layout.controls[j];
      const bool beside = other.top <= line.top && line.top < other.top + other.rows && other.left > line.left;
      if (j != i && beside && dialog.controls[j].kind != ControlKind::Static) {
        line.cols = std::min(line.cols, other.left - 1 - line.left);
      }
    }
  }
  return layout;
}

char MnemonicOf(const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;  // "&&" stands for a plain ampersand
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

std::string ShownCaption(const std::string& caption) {
  std::string shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

std::string ExpandTabs(const std::string& text, const std::vector<int>& tabStopUnits) {
  std::string out;
  size_t tab = 0;
  for (char c : text) {
    if (c != '\t') {
      out += c;
      continue;
    }
    // The n-th tab goes to the n-th stop, so the columns stay under their headings; a
    // column that has run up to its stop (cells are coarser than the font the stops
    // were set for) is followed by one blank instead. Without stops, every default stop
    // counts; past the last stop a tab is a blank.
    const int column = static_cast<int>(out.size());
    int target = column + 1;
    if (tab < tabStopUnits.size()) {
      target = std::max(target, ColumnOf(tabStopUnits[tab]));
    } else if (tabStopUnits.empty()) {
      const int every = ColumnOf(kDefaultTabUnits);
      target = (column / every + 1) * every;
    }
    ++tab;
    out.append(static_cast<size_t>(target - column), ' ');
  }
  return out;
}

int ThumbCell(const Window& bar, int cols) {
  const int track = std::max(1, cols - 2);
  const int low = std::min(bar.scrollMin, bar.scrollMax), high = std::max(bar.scrollMin, bar.scrollMax);
  if (high <= low) return 0;
  const int position = std::clamp(bar.scrollPos, low, high);
  return static_cast<int>(static_cast<long long>(position - low) * (track - 1) / (high - low));
}

std::vector<TextLine> WrapText(const std::string& text, int width, bool atBlanks) {
  std::vector<TextLine> lines;
  const size_t limit = static_cast<size_t>(std::max(1, width));
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    size_t hardEnd = end == std::string::npos ? text.size() : end;
    size_t contentEnd = hardEnd;
    if (contentEnd > start && text[contentEnd - 1] == '\r') --contentEnd;
    // The paragraph [start, contentEnd) in pieces of at most limit bytes.
    size_t piece = start;
    do {
      size_t length = std::min(limit, contentEnd - piece);
      if (atBlanks && piece + length < contentEnd) {
        if (text[piece + length] != ' ') {
          size_t blank = text.rfind(' ', piece + length - 1);
          if (blank != std::string::npos && blank > piece) length = blank - piece + 1;
        }
        // The blanks at a break stay at the end of the line, where they are not seen.
        while (piece + length < contentEnd && text[piece + length] == ' ') ++length;
      }
      lines.push_back(TextLine{piece, length});
      piece += length;
    } while (piece < contentEnd);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace platform::terminal_front
