// The dialog driver of the Win32 test host: finding, messaging and checking dialogs, the
// settings file Wine wrote, and window pictures.
#include "dialog_driver.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "frame/options_word.h"
#include "support/mp3_frames.h"

namespace platform {
// The templates are only read by the test host; the DLL has them as resources.
void DialogRegisterTemplates(const DialogTemplate* const*, uint32_t) {}
}  // namespace platform

namespace windialog {

using platform::ControlKind;
using platform::DialogTemplate;

// Several kinds share one window class, such as push buttons, check boxes and group boxes, so a
// matching class does not prove the kind; the style bits tell those apart.
WindowClass ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::GroupBox: return {"Button", 0x0080};
    case ControlKind::Edit: return {"Edit", 0x0081};
    case ControlKind::Static:
    case ControlKind::EtchedLine: return {"Static", 0x0082};
    case ControlKind::ListBox: return {"ListBox", 0x0083};
    case ControlKind::HorzScrollBar: return {"ScrollBar", 0x0084};
    case ControlKind::DropDownList: return {"ComboBox", 0x0085};
  }
  // Reached for a value outside the listed kinds. The empty name equals no real window class, so
  // CheckPlacement reports such a control.
  return {"", 0};
}

std::string SettingsFilePath() {
  char folder[MAX_PATH] = {};
  GetWindowsDirectoryA(folder, MAX_PATH);
  return std::string(folder) + "\\varomp3.ini";
}

// Reads the file's text directly instead of through the profile calls, so that the order of the
// lines and the exact stored values can be compared.
std::vector<std::pair<std::string, std::string>> SectionLines(const std::string& file,
                                                               const std::string& section) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<unsigned char> bytes = testing_support::ReadFileBytes(file);
  std::string text(bytes.begin(), bytes.end());
  bool inside = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line may lack a line feed; it then runs to the end of the text, and the step past
    // it ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (!line.empty() && line[0] == '[') {
      // Each header line decides anew, so the next section's header ends the wanted one. The name
      // is compared without regard to case.
      inside = lstrcmpiA(line.c_str(), ("[" + section + "]").c_str()) == 0;
    } else if (inside && line.find('=') != std::string::npos) {
      // Splits at the first equals sign, so a value may contain further ones: "a=b=c" gives "a"
      // and "b=c".
      size_t equals = line.find('=');
      lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  return lines;
}

HWND WaitForDialog(const char* title, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    // 32770 is the system's class for dialogs, which message boxes use too, so this finds both. A
    // window can exist before it is shown, hence the test for visibility.
    HWND dialog = FindWindowA(MAKEINTRESOURCEA(32770), title);
    if (dialog != nullptr && IsWindowVisible(dialog)) return dialog;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

// Text beyond 255 characters is cut off, and a control that does not exist gives an empty string.
std::string ItemText(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

// SendMessageA returns only when the dialog's handler has finished. A command whose handler opens
// another modal window must therefore be posted, or the driving thread would be stuck here until
// that window closes.
void Command(HWND dialog, int id, WORD notification) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, notification),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

HWND WaitForDialogGone(HWND dialog, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs && IsWindow(dialog); waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Asks once more, so a window that closed during the last wait still counts as gone.
  return IsWindow(dialog) ? dialog : nullptr;
}

void CheckPlacement(HWND dialog, const DialogTemplate& data, DriveReport& report) {
  HWND child = GetWindow(dialog, GW_CHILD);
  for (uint32_t i = 0; i < data.controlCount; ++i, child = GetWindow(child, GW_HWNDNEXT)) {
    const platform::DialogControlTemplate& control = data.controls[i];
    std::string where = "control " + std::to_string(i) + " (id " + std::to_string(control.id) + ")";
    // Without this child there is no next sibling to continue from, so the check ends here; other
    // differences are noted and the walk goes on.
    if (child == nullptr) {
      report.failures.push_back(where + " is missing");
      return;
    }
    char className[64] = {};
    GetClassNameA(child, className, sizeof(className));
    if (lstrcmpiA(className, ClassOf(control.kind).name) != 0) {
      report.failures.push_back(where + " has class " + className);
    }
    // A template keeps the id in 16 bits, so IDC_STATIC, which is -1, can come back as 0xFFFF;
    // both forms are accepted.
    if (GetDlgCtrlID(child) != (control.id == IDC_STATIC ? 0xFFFF : control.id) &&
        GetDlgCtrlID(child) != control.id) {
      report.failures.push_back(where + " has id " + std::to_string(GetDlgCtrlID(child)));
    }
    // The dialog manager maps place and size each on its own (as MapDialogRect maps each
    // of a rectangle's four numbers).
    RECT expected{control.x, control.y, control.cx, control.cy};
    // Turns dialog units into pixels of the dialog's font. The last two numbers went in as a size,
    // so expected.right is a width and not an edge: 50 units at a base width of 6 pixels become 50
    // * 6 / 4 = 75.
    MapDialogRect(dialog, &expected);
    RECT actual;
    GetWindowRect(child, &actual);
    // The window rectangle is in screen coordinates and the template's place is relative to the
    // dialog's client area, so both corners are converted before comparing.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
    // A drop-down list's template height includes its open list, and an etched line
    // sizes itself to its edge: for those only the place is given.
    bool sizeCounts = control.kind != ControlKind::DropDownList && control.kind != ControlKind::EtchedLine;
    bool widthCounts = control.kind != ControlKind::EtchedLine;
    if (actual.left != expected.left || actual.top != expected.top ||
        (widthCounts && actual.right - actual.left != expected.right) ||
        (sizeCounts && actual.bottom - actual.top != expected.bottom)) {
      char text[160];
      std::snprintf(text, sizeof(text), "%s at %ld,%ld size %ldx%ld instead of %ld,%ld size %ldx%ld",
                    where.c_str(), actual.left, actual.top, actual.right - actual.left,
                    actual.bottom - actual.top, expected.left, expected.top, expected.right,
                    expected.bottom);
      report.failures.push_back(text);
    }
  }
}

uint32_t ChooseRow(HWND dialog, uint32_t kbps, uint32_t rateHz, DriveReport& report) {
  HWND list = GetDlgItem(dialog, dialog::kIdFormatList);
  report.rowCount = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int row = 0; row < report.rowCount; ++row) {
    uint32_t word = static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, row, 0));
    // The bitrate field holds half the Kbps, so a row of 192 Kbps has 96 in its word.
    if (options::Get(word, options::Bitrate) * 2 == kbps && options::OptionsGetSampleRate(word) == rateHz) {
      // Setting the selection by message makes the list box send no notification, so LBN_SELCHANGE
      // is sent by hand; without it the dialog would not learn of the new row.
      SendMessageA(list, LB_SETCURSEL, row, 0);
      Command(dialog, dialog::kIdFormatList, LBN_SELCHANGE);
      return word;
    }
  }
  report.failures.push_back("no " + std::to_string(kbps) + " Kbps row at " + std::to_string(rateHz) + " Hz");
  return 0;
}

// Copies the pixels from the screen and not from the window itself, so whatever covers the window
// ends up in the picture.
bool WriteWindowBitmap(HWND window, const char* path) {
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);

  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;  // bottom-up rows, as BMP files keep them
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  // BMP rows are padded to a multiple of four bytes: a width of 101 needs 303 bytes, and (303 + 3)
  // & ~3 gives 304.
  const DWORD rowBytes = (width * 3 + 3) & ~3u;
  std::vector<unsigned char> pixels(rowBytes * height);
  // The bare header can stand in for BITMAPINFO because 24-bit pixels have no colour table to be
  // filled in behind it.
  GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // The pixels follow the two headers directly: 14 + 40 = 54 bytes.
  file.bfOffBits = sizeof(file) + sizeof(header);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::vector<unsigned char> bytes(file.bfSize);
  std::memcpy(bytes.data(), &file, sizeof(file));
  std::memcpy(bytes.data() + sizeof(file), &header, sizeof(header));
  std::memcpy(bytes.data() + file.bfOffBits, pixels.data(), pixels.size());
  return winhost::WriteBytes(path, bytes);
}

}  // namespace windialog
