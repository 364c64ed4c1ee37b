// Layout rules of the terminal front: dialog units to character cells, mnemonics of
// captions, tab expansion of list items and line breaking of long texts.
#include <algorithm>
#include <cctype>

#include "platform/posix/dialog_terminal.h"

namespace platform::headless::terminal {
namespace {

// A list box without tab stops of its own stops every 32 dialog units (8 cells).
constexpr int kDefaultTabUnits = 32;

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

CellRect ClientCells(const DialogTemplate& dialog) {
  return CellRect{0, 0, RowOf(dialog.cy) + 1, ColumnOf(dialog.cx)};
}

CellRect FrameCells(const DialogTemplate& dialog, int screenRows, int screenCols) {
  CellRect client = ClientCells(dialog);
  CellRect frame{0, 0, client.rows + 2, client.cols + 2};
  frame.top = std::max(0, (screenRows - frame.rows) / 2);
  frame.left = std::max(0, (screenCols - frame.cols) / 2);
  return frame;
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

}  // namespace platform::headless::terminal
