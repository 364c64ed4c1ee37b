// The dialogs under Wine's real window manager: resources 101 and 103 in the DLL hold
// exactly the template data the native runtime uses; the options dialog, driven by a
// second thread through window messages as a user would drive it, puts every control
// where the template says, returns the chosen word, leaves the settings file that Wine's
// private-profile calls wrote, warns through a real message box, runs the Add Preset
// dialog, asks the help viewer, and serves a save without a word; and, on request, a
// screenshot of it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dialog/dialog_templates.h"
#include "frame/options_word.h"
#include "support/mp3_frames.h"
#include "win_host.h"

namespace platform {
// The templates are only read here; the DLL has them as resources.
void DialogRegisterTemplates(const DialogTemplate* const*, uint32_t) {}
}  // namespace platform

namespace {

using platform::ControlKind;
using platform::DialogTemplate;
using winhost::Plugin;

constexpr DWORD kChildVisible = WS_CHILD | WS_VISIBLE;
const char* const kOptionsTitle = "MPEG-1 Layer 3 Encoder Options";

// The predefined window class of a control kind: its name and its atom in a template.
struct WindowClass {
  const char* name;
  WORD atom;
};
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
  return {"", 0};
}

// Reads a DLGTEMPLATE resource (the classic form a DIALOG statement makes).
class TemplateReader {
 public:
  explicit TemplateReader(const unsigned char* at) : at_(at) {}
  DWORD Dword() { DWORD v; std::memcpy(&v, at_, 4); at_ += 4; return v; }
  WORD Word() { WORD v; std::memcpy(&v, at_, 2); at_ += 2; return v; }
  int16_t Short() { return static_cast<int16_t>(Word()); }
  // A name or ordinal field: 0xFFFF and a number, or a wide string (empty for 0x0000).
  std::string NameOrOrdinal(WORD* ordinal) {
    *ordinal = 0;
    WORD first;
    std::memcpy(&first, at_, 2);
    if (first == 0xFFFF) {
      at_ += 2;
      *ordinal = Word();
      return std::string();
    }
    return String();
  }
  std::string String() {
    std::string text;
    for (WORD c = Word(); c != 0; c = Word()) text += static_cast<char>(c);  // captions are ASCII
    return text;
  }
  void AlignDword(const unsigned char* base) {
    while ((at_ - base) % 4 != 0) ++at_;
  }
  const unsigned char* at() const { return at_; }

 private:
  const unsigned char* at_;
};

void ExpectResourceMatches(HMODULE module, const DialogTemplate& data) {
  SCOPED_TRACE("dialog " + std::to_string(data.id));
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(data.id), MAKEINTRESOURCEA(5));  // RT_DIALOG
  ASSERT_NE(found, nullptr);
  auto* base = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  ASSERT_NE(base, nullptr);
  TemplateReader in(base);
  EXPECT_EQ(in.Dword(), data.style);
  EXPECT_EQ(in.Dword(), 0u);  // extended style
  WORD count = in.Word();
  ASSERT_EQ(count, data.controlCount);
  in.Short();
  in.Short();
  EXPECT_EQ(in.Short(), data.cx);
  EXPECT_EQ(in.Short(), data.cy);
  WORD ordinal;
  EXPECT_EQ(in.NameOrOrdinal(&ordinal), "");  // no menu
  EXPECT_EQ(in.NameOrOrdinal(&ordinal), "");  // the standard dialog class
  EXPECT_EQ(in.String(), data.title);
  ASSERT_NE(data.style & DS_SETFONT, 0u);
  EXPECT_EQ(in.Short(), data.fontPoints);
  EXPECT_EQ(in.String(), data.fontName);
  for (uint32_t i = 0; i < count; ++i) {
    const platform::DialogControlTemplate& control = data.controls[i];
    SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(control.id));
    in.AlignDword(base);
    EXPECT_EQ(in.Dword(), control.style | kChildVisible);
    EXPECT_EQ(in.Dword(), 0u);
    EXPECT_EQ(in.Short(), control.x);
    EXPECT_EQ(in.Short(), control.y);
    EXPECT_EQ(in.Short(), control.cx);
    EXPECT_EQ(in.Short(), control.cy);
    EXPECT_EQ(in.Word(), static_cast<WORD>(control.id));
    WindowClass expected = ClassOf(control.kind);
    std::string className = in.NameOrOrdinal(&ordinal);
    if (ordinal != 0) {
      EXPECT_EQ(ordinal, expected.atom);
    } else {
      EXPECT_EQ(lstrcmpiA(className.c_str(), expected.name), 0) << className;
    }
    EXPECT_EQ(in.NameOrOrdinal(&ordinal), control.caption != nullptr ? control.caption : "");
    WORD extraBytes = in.Word();
    EXPECT_EQ(extraBytes, 0);
  }
}

TEST(DialogResources, AreMadeFromTheTemplateData) {
  Plugin plugin;
  ASSERT_NE(plugin.module, nullptr);
  ExpectResourceMatches(plugin.module, dialog::kOptionsDialogTemplate);
  ExpectResourceMatches(plugin.module, dialog::kAddPresetDialogTemplate);
}

std::string SettingsFilePath() {
  char folder[MAX_PATH] = {};
  GetWindowsDirectoryA(folder, MAX_PATH);
  return std::string(folder) + "\\varomp3.ini";
}

// The "key=value" lines of one section, in file order.
std::vector<std::pair<std::string, std::string>> SectionLines(const std::string& file,
                                                               const std::string& section) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<unsigned char> bytes = testing_support::ReadFileBytes(file);
  std::string text(bytes.begin(), bytes.end());
  bool inside = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (!line.empty() && line[0] == '[') {
      inside = lstrcmpiA(line.c_str(), ("[" + section + "]").c_str()) == 0;
    } else if (inside && line.find('=') != std::string::npos) {
      size_t equals = line.find('=');
      lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  return lines;
}

// What the driving thread saw and did, read by the test after the dialog has ended.
struct DriveReport {
  bool found = false;
  std::vector<std::string> failures;
  uint32_t chosenRowWord = 0;
  int rowCount = 0;
};

HWND WaitForDialog(const char* title, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    HWND dialog = FindWindowA(MAKEINTRESOURCEA(32770), title);
    if (dialog != nullptr && IsWindowVisible(dialog)) return dialog;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

std::string ItemText(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

void Command(HWND dialog, int id, WORD notification) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, notification),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

HWND WaitForDialogGone(HWND dialog, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs && IsWindow(dialog); waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return IsWindow(dialog) ? dialog : nullptr;
}

// Every control, in template order, is a child of the dialog of the template's window
// class, caption and place (in dialog units mapped through the dialog's own font).
void CheckPlacement(HWND dialog, const DialogTemplate& data, DriveReport& report) {
  HWND child = GetWindow(dialog, GW_CHILD);
  for (uint32_t i = 0; i < data.controlCount; ++i, child = GetWindow(child, GW_HWNDNEXT)) {
    const platform::DialogControlTemplate& control = data.controls[i];
    std::string where = "control " + std::to_string(i) + " (id " + std::to_string(control.id) + ")";
    if (child == nullptr) {
      report.failures.push_back(where + " is missing");
      return;
    }
    char className[64] = {};
    GetClassNameA(child, className, sizeof(className));
    if (lstrcmpiA(className, ClassOf(control.kind).name) != 0) {
      report.failures.push_back(where + " has class " + className);
    }
    if (GetDlgCtrlID(child) != (control.id == IDC_STATIC ? 0xFFFF : control.id) &&
        GetDlgCtrlID(child) != control.id) {
      report.failures.push_back(where + " has id " + std::to_string(GetDlgCtrlID(child)));
    }
    // The dialog manager maps place and size each on its own (as MapDialogRect maps each
    // of a rectangle's four numbers).
    RECT expected{control.x, control.y, control.cx, control.cy};
    MapDialogRect(dialog, &expected);
    RECT actual;
    GetWindowRect(child, &actual);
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

// Runs call() on this thread, which shows the options dialog, while drive() works the
// dialog from another thread; returns what call() returned.
template <typename Call, typename Drive>
auto WhileDriving(Call call, DriveReport& report, Drive drive) {
  std::thread driver([&] {
    HWND dialog = WaitForDialog(kOptionsTitle, 30000);
    report.found = dialog != nullptr;
    if (dialog == nullptr) return;
    drive(dialog);
    // Whatever happened, the dialog does not outlive the driver.
    if (IsWindow(dialog)) PostMessageA(dialog, WM_CLOSE, 0, 0);
  });
  auto result = call();
  driver.join();
  return result;
}

template <typename Drive>
uint32_t RunOptionsDialog(Plugin& plugin, int32_t rateHz, int32_t channels, uint32_t word,
                          DriveReport& report, Drive drive) {
  return WhileDriving(
      [&] { return plugin.filterGetOptions(nullptr, plugin.module, rateHz, channels, 16, word); },
      report, drive);
}

// The user picks the first row of kbps at rateHz, as a click on it would; its word, or 0.
uint32_t ChooseRow(HWND dialog, uint32_t kbps, uint32_t rateHz, DriveReport& report) {
  HWND list = GetDlgItem(dialog, dialog::kIdFormatList);
  report.rowCount = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int row = 0; row < report.rowCount; ++row) {
    uint32_t word = static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, row, 0));
    if (options::Get(word, options::Bitrate) * 2 == kbps && options::OptionsGetSampleRate(word) == rateHz) {
      SendMessageA(list, LB_SETCURSEL, row, 0);
      Command(dialog, dialog::kIdFormatList, LBN_SELCHANGE);
      return word;
    }
  }
  report.failures.push_back("no " + std::to_string(kbps) + " Kbps row at " + std::to_string(rateHz) + " Hz");
  return 0;
}

class OptionsDialogUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileA(SettingsFilePath().c_str());
    ASSERT_NE(plugin_.filterGetOptions, nullptr);
  }
  void TearDown() override { DeleteFileA(SettingsFilePath().c_str()); }
  Plugin plugin_;
};

TEST_F(OptionsDialogUnderWine, ChoosingARowAndOkReturnsTheWordAndWritesTheSettings) {
  DriveReport report;
  uint32_t result = RunOptionsDialog(plugin_, 44100, 2, 0, report, [&](HWND dialog) {
    CheckPlacement(dialog, dialog::kOptionsDialogTemplate, report);
    if (ItemText(dialog, dialog::kIdTargetBitrate) != "128") {
      report.failures.push_back("target bitrate starts at " + ItemText(dialog, dialog::kIdTargetBitrate));
    }
    report.chosenRowWord = ChooseRow(dialog, 192, 44100, report);
    if (report.chosenRowWord == 0) return;
    if (ItemText(dialog, dialog::kIdTargetBitrate) != "192") {
      report.failures.push_back("the row wrote " + ItemText(dialog, dialog::kIdTargetBitrate) + " Kbps");
    }
    // Then clears "Write CRC Checksums" and presses OK.
    CheckDlgButton(dialog, dialog::kIdCrc, BST_UNCHECKED);
    Command(dialog, dialog::kIdCrc, BN_CLICKED);
    Command(dialog, IDOK, BN_CLICKED);
  });
  ASSERT_TRUE(report.found) << "the options dialog did not appear";
  for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
  EXPECT_GT(report.rowCount, 0);
  ASSERT_NE(report.chosenRowWord, 0u);

  const uint32_t controls = options::Set(options::DefaultOptionsWord, options::CRC, 0);
  const uint32_t expected = (report.chosenRowWord & options::FormatFieldsMask) |
                            (controls & options::OptionFieldsMask);
  EXPECT_EQ(result, expected);

  using Lines = std::vector<std::pair<std::string, std::string>>;
  auto number = [](uint32_t value) { return std::to_string(value); };
  Lines expectedLines;
  if (options::Get(result, options::TwoChannels) != 0) {
    expectedLines.emplace_back("StereoMode", number(options::Get(result, options::StereoMode)));
  }
  expectedLines.insert(expectedLines.end(), {
      {"ShowPrefOnly", "1"}, {"Huffman", number(options::Get(result, options::Huffman))},
      {"Quality", "3"}, {"Padding", "0"}, {"Emphasis", "0"}, {"CRC", "0"}, {"OriginalBit", "0"},
      {"CopyrightBit", "0"}, {"PrivateBit", "0"}, {"NoIntStereoQ", "1"}, {"NoDownmixQ", "1"},
      {"SampleRate", "44100"}});
  EXPECT_EQ(SectionLines(SettingsFilePath(), "MP3 Filter"), expectedLines);
}

TEST_F(OptionsDialogUnderWine, ASaveWithoutAWordAsksThroughTheOptionsDialog) {
  // The save runs the dialog of the module whose handle the DLL kept from DllMain, with
  // the procedure found at ordinal 20 of it.
  winhost::TempFolder folder;
  const std::string path = folder.File("asked.mp3");
  DriveReport report;
  std::string saved = WhileDriving(
      [&] { return winhost::Save(plugin_, path, winhost::MakeTone(44100, 2, 1.0), 0, {}); }, report,
      [&](HWND dialog) {
        report.chosenRowWord = ChooseRow(dialog, 192, 44100, report);
        Command(dialog, IDOK, BN_CLICKED);
      });
  ASSERT_TRUE(report.found);
  for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
  ASSERT_EQ(saved, "");
  testing_support::Mp3Walk walk = testing_support::WalkMp3Frames(testing_support::ReadFileBytes(path));
  ASSERT_FALSE(walk.frames.empty());
  for (const auto& frame : walk.frames) ASSERT_EQ(frame.bitrateKbps, 192);
}

TEST_F(OptionsDialogUnderWine, ClosingTheDialogReturnsZeroAndStoresNoOptions) {
  DriveReport report;
  uint32_t result = RunOptionsDialog(plugin_, 22050, 1, 0, report, [&](HWND dialog) {
    // A one-channel source: both stereo check boxes stay disabled.
    if (IsWindowEnabled(GetDlgItem(dialog, dialog::kIdConvertToMono)) ||
        IsWindowEnabled(GetDlgItem(dialog, dialog::kIdNoIntensityStereo))) {
      report.failures.push_back("a stereo check box is enabled for a mono source");
    }
    SendMessageA(dialog, WM_CLOSE, 0, 0);
  });
  ASSERT_TRUE(report.found);
  for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(SectionLines(SettingsFilePath(), "MP3 Filter").empty());
}

TEST_F(OptionsDialogUnderWine, OkWithoutARowShowsTheWarningBoxAndKeepsTheDialogOpen) {
  DriveReport report;
  std::string boxText;
  bool stillOpen = false;
  uint32_t result = RunOptionsDialog(plugin_, 44100, 2, 0, report, [&](HWND dialog) {
    SendDlgItemMessageA(dialog, dialog::kIdFormatList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // OK runs the message box from inside its handler, so it is posted.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    HWND box = WaitForDialog("No encoding format chosen", 30000);
    if (box == nullptr) {
      report.failures.push_back("no message box appeared");
      return;
    }
    boxText = ItemText(box, 0xFFFF);  // the text of a message box is its static 65535
    Command(box, IDOK, BN_CLICKED);
    WaitForDialogGone(box, 10000);
    stillOpen = IsWindowVisible(dialog) != FALSE;
    SendMessageA(dialog, WM_CLOSE, 0, 0);
  });
  ASSERT_TRUE(report.found);
  for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
  EXPECT_EQ(boxText, "You must choose a format from the list");
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(SectionLines(SettingsFilePath(), "MP3 Filter").empty());
}

TEST_F(OptionsDialogUnderWine, AddNewRunsTheAddPresetDialogAndStoresThePreset) {
  DriveReport report;
  std::string name, description;
  uint32_t result = RunOptionsDialog(plugin_, 44100, 2, 0, report, [&](HWND dialog) {
    HWND list = GetDlgItem(dialog, dialog::kIdFormatList);
    int row = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (row < 0) {
      report.failures.push_back("no row is suggested");
      return;
    }
    report.chosenRowWord = static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, row, 0));
    // "Add New..." runs dialog 103 modally from inside the handler, so it is posted.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(dialog::kIdAddPreset, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, dialog::kIdAddPreset)));
    HWND add = WaitForDialog("Add Preset", 30000);
    if (add == nullptr) {
      report.failures.push_back("the Add Preset dialog did not appear");
      return;
    }
    CheckPlacement(add, dialog::kAddPresetDialogTemplate, report);
    name = ItemText(add, dialog::kIdPresetName);
    description = ItemText(add, dialog::kIdPresetDescription);
    SetDlgItemTextA(add, dialog::kIdPresetName, "Wine Preset");
    SetDlgItemTextA(add, dialog::kIdPresetDescription, "Line one\r\nLine two");
    Command(add, IDOK, BN_CLICKED);
    if (WaitForDialogGone(add, 10000) != nullptr) {
      report.failures.push_back("the Add Preset dialog stayed open after OK");
      return;
    }
    // The new preset is in the list, under the lowest free number behind the thirteen
    // defaults, and selected.
    HWND presets = GetDlgItem(dialog, dialog::kIdPresetList);
    int entry = static_cast<int>(SendMessageA(presets, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>("Wine Preset")));
    if (entry < 0 || SendMessageA(presets, CB_GETITEMDATA, entry, 0) != 14 ||
        SendMessageA(presets, CB_GETCURSEL, 0, 0) != entry) {
      report.failures.push_back("the new preset is not selected as number 14 in the list");
    }
    SendMessageA(dialog, WM_CLOSE, 0, 0);
  });
  ASSERT_TRUE(report.found);
  for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(name, "Untitled");
  EXPECT_EQ(description, "128 Kbps");

  // Stored as the word, the separator 0xA7, the name, 0xA7 and the description with each
  // line break byte escaped behind 0xB7; written by Wine in the ANSI code page.
  const uint32_t word = (report.chosenRowWord & options::FormatFieldsMask) |
                        (options::DefaultOptionsWord & options::OptionFieldsMask);
  const std::string expected = std::to_string(word) + "\xA7Wine Preset\xA7Line one\xB7N\xB7KLine two";
  std::string stored;
  for (const auto& line : SectionLines(SettingsFilePath(), "Presets")) {
    if (line.first == "Item14") stored = line.second;
  }
  EXPECT_EQ(stored, expected);
}

// A stand-in for the help viewer: WinHelp hands its request to the window of class
// MS_WINHELP, as a WINHELP record (size, command, data, reserved, then the offsets of the
// file name and of the data) in a registered message or WM_COPYDATA.
struct HelpRequest {
  UINT command = 0;
  std::string file;
  std::string keyword;
  int count = 0;
};
HelpRequest g_helpRequest;

void TakeHelpRecord(const unsigned char* record) {
  WORD command, ofsFilename, ofsData;
  std::memcpy(&command, record + 2, 2);
  std::memcpy(&ofsFilename, record + 12, 2);
  std::memcpy(&ofsData, record + 14, 2);
  ++g_helpRequest.count;
  g_helpRequest.command = command;
  if (ofsFilename != 0) g_helpRequest.file = reinterpret_cast<const char*>(record + ofsFilename);
  if (ofsData != 0) g_helpRequest.keyword = reinterpret_cast<const char*>(record + ofsData);
}

LRESULT CALLBACK HelpViewerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static const UINT kWinHelpMessage = RegisterWindowMessageA("WM_WINHELP");
  if (message == kWinHelpMessage && lParam != 0) {
    TakeHelpRecord(reinterpret_cast<const unsigned char*>(lParam));
    return TRUE;
  }
  if (message == WM_COPYDATA && lParam != 0) {
    TakeHelpRecord(static_cast<const unsigned char*>(reinterpret_cast<COPYDATASTRUCT*>(lParam)->lpData));
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(OptionsDialogUnderWine, F1AsksTheHelpViewerForVrlHlpBesideThePlugin) {
  WNDCLASSA viewerClass{};
  viewerClass.lpfnWndProc = HelpViewerProcedure;
  viewerClass.hInstance = GetModuleHandleA(nullptr);
  viewerClass.lpszClassName = "MS_WINHELP";
  ASSERT_NE(RegisterClassA(&viewerClass), 0);
  HWND viewer = CreateWindowA("MS_WINHELP", "help viewer", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                              nullptr, viewerClass.hInstance, nullptr);
  ASSERT_NE(viewer, nullptr);
  g_helpRequest = HelpRequest{};

  DriveReport report;
  RunOptionsDialog(plugin_, 44100, 2, 0, report, [&](HWND dialog) {
    // F1, as the window manager reports it for the control that has the focus.
    HELPINFO f1{};
    f1.cbSize = sizeof(f1);
    f1.iContextType = HELPINFO_WINDOW;
    f1.iCtrlId = dialog::kIdFormatList;
    f1.hItemHandle = GetDlgItem(dialog, dialog::kIdFormatList);
    SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&f1));
    SendMessageA(dialog, WM_CLOSE, 0, 0);
  });
  DestroyWindow(viewer);
  UnregisterClassA("MS_WINHELP", viewerClass.hInstance);
  ASSERT_TRUE(report.found);
  EXPECT_EQ(g_helpRequest.count, 1);
  EXPECT_EQ(g_helpRequest.command, static_cast<UINT>(HELP_KEY));
  EXPECT_EQ(lstrcmpiA(g_helpRequest.file.c_str(), (winhost::ProgramFolder() + "vrl.hlp").c_str()), 0)
      << g_helpRequest.file;
  EXPECT_EQ(g_helpRequest.keyword, "Main");
}

// Writes a window's image as a 24-bit BMP file.
bool WriteWindowBitmap(HWND window, const char* path) {
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, old);

  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;  // bottom-up rows, as BMP files keep them
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const DWORD rowBytes = (width * 3 + 3) & ~3u;
  std::vector<unsigned char> pixels(rowBytes * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(file) + sizeof(header);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::vector<unsigned char> bytes(file.bfSize);
  std::memcpy(bytes.data(), &file, sizeof(file));
  std::memcpy(bytes.data() + sizeof(file), &header, sizeof(header));
  std::memcpy(bytes.data() + file.bfOffBits, pixels.data(), pixels.size());
  return winhost::WriteBytes(path, bytes);
}

// Not a check: scripts/screenshot-windows sets VRL_SCREENSHOT_BMP to have the dialog, as
// it opens for a CD-quality stereo source, written to that file.
TEST_F(OptionsDialogUnderWine, Screenshot) {
  const char* target = std::getenv("VRL_SCREENSHOT_BMP");
  if (target == nullptr || *target == '\0') GTEST_SKIP() << "VRL_SCREENSHOT_BMP is not set";
  DriveReport report;
  bool written = false;
  RunOptionsDialog(plugin_, 44100, 2, 0, report, [&](HWND dialog) {
    SetForegroundWindow(dialog);
    // Without a window manager nothing activates the window; its title bar is drawn as
    // the active one, as a user sees it.
    SendMessageA(dialog, WM_NCACTIVATE, TRUE, 0);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // let X draw it
    written = WriteWindowBitmap(dialog, target);
    SendMessageA(dialog, WM_CLOSE, 0, 0);
  });
  ASSERT_TRUE(report.found);
  EXPECT_TRUE(written) << target;
}

}  // namespace
