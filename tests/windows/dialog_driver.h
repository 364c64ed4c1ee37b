// Driving the plug-in's dialogs under Wine from a second thread, as a user would through
// the window manager: finding the dialog, sending the messages its controls would send,
// checking its controls against the template data, reading the settings file Wine wrote,
// and picturing a window.
#pragma once
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dialog/dialog_templates.h"
#include "win_host.h"

namespace windialog {

constexpr const char* kOptionsTitle = "MPEG-1 Layer 3 Encoder Options";

// The predefined window class of a control kind: its name and its atom in a template.
struct WindowClass {
  const char* name;
  WORD atom;
};
WindowClass ClassOf(platform::ControlKind kind);

// varomp3.ini in Wine's Windows folder, where a bare settings-file name goes.
std::string SettingsFilePath();
// The "key=value" lines of one section, in file order.
std::vector<std::pair<std::string, std::string>> SectionLines(const std::string& file,
                                                               const std::string& section);

// What the driving thread saw and did, read by the test after the dialog has ended.
struct DriveReport {
  bool found = false;
  std::vector<std::string> failures;
  uint32_t chosenRowWord = 0;
  int rowCount = 0;
};

// The visible dialog of that title, or null after timeoutMs.
HWND WaitForDialog(const char* title, int timeoutMs);
// Null once the window is gone, the window itself when it stays past timeoutMs.
HWND WaitForDialogGone(HWND dialog, int timeoutMs);
std::string ItemText(HWND dialog, int id);
// WM_COMMAND from control id with that notification, as the control sends it.
void Command(HWND dialog, int id, WORD notification);
// Every control, in template order, is a child of the dialog of the template's window
// class and id, at the template's place and size; what differs goes to report.
void CheckPlacement(HWND dialog, const platform::DialogTemplate& data, DriveReport& report);
// The user picks the first row of kbps at rateHz, as a click on it would; its word, or 0.
uint32_t ChooseRow(HWND dialog, uint32_t kbps, uint32_t rateHz, DriveReport& report);
// Writes a window's image, as the screen shows it, as a 24-bit BMP file.
bool WriteWindowBitmap(HWND window, const char* path);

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
uint32_t RunOptionsDialog(winhost::Plugin& plugin, int32_t rateHz, int32_t channels, uint32_t word,
                          DriveReport& report, Drive drive) {
  return WhileDriving(
      [&] { return plugin.filterGetOptions(nullptr, plugin.module, rateHz, channels, 16, word); },
      report, drive);
}

}  // namespace windialog
