// The options dialog under Wine's real window manager, driven by a second thread through
// window messages as a user would drive it: it puts every control where the template says,
// returns the chosen word, leaves the settings file that Wine's private-profile calls
// wrote, warns through a real message box, runs the Add Preset dialog, asks the help
// viewer, and serves a save without a word; and, on request, a screenshot of it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "dialog_driver.h"
#include "frame/options_word.h"
#include "support/mp3_frames.h"

namespace {

using namespace windialog;
using winhost::Plugin;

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
