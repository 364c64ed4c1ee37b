// The native dialog runtime driven by scripts through a small test dialog: the messages
// the procedure receives, the control state it sees and the log the runtime writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/ui.h"
#include "scripted_run.h"

namespace dialog_tests {
namespace {

using platform::ControlKind;

// The scripts and the expected traces use these numbers directly, as in "type 10 42" or "13
// LBN_SELCHANGE", so changing a value means changing those strings too. They stay clear of IDOK
// (1) and IDCANCEL (2).
enum : int {
  kEdit = 10, kCheck = 11, kButton = 12, kList = 13, kSortedCombo = 14, kPlainCombo = 15,
  kScroll = 16, kText = 17, kNested = 18,
};

constexpr DWORD kTab = WS_TABSTOP;
// BS_NOTIFY makes a button report BN_SETFOCUS and BN_KILLFOCUS. OK and Cancel lack it, so the
// traces show nothing but BN_CLICKED for them. The two drop-down lists differ in CBS_SORT alone,
// which lets one test compare sorted with insertion order.
const platform::DialogControlTemplate kControls[] = {
    {IDC_STATIC, ControlKind::Static, "Label", 0, 0, 0, 40, 8},
    {kEdit, ControlKind::Edit, "", ES_AUTOHSCROLL | WS_BORDER | kTab, 0, 10, 40, 12},
    {kCheck, ControlKind::CheckBox, "Check", BS_AUTOCHECKBOX | BS_NOTIFY | kTab, 0, 24, 40, 10},
    {kButton, ControlKind::PushButton, "Ask", BS_PUSHBUTTON | BS_NOTIFY | kTab, 0, 36, 40, 14},
    {kList, ControlKind::ListBox, nullptr, LBS_SORT | LBS_NOTIFY | LBS_USETABSTOPS | kTab, 0, 52, 80, 60},
    {kSortedCombo, ControlKind::DropDownList, nullptr, CBS_DROPDOWNLIST | CBS_SORT | kTab, 0, 114, 80, 60},
    {kPlainCombo, ControlKind::DropDownList, nullptr, CBS_DROPDOWNLIST | kTab, 0, 128, 80, 60},
    {kScroll, ControlKind::HorzScrollBar, nullptr, SBS_HORZ | kTab, 0, 142, 80, 10},
    {kText, ControlKind::Static, "", SS_LEFT, 0, 154, 80, 8},
    {kNested, ControlKind::PushButton, "Nested", BS_PUSHBUTTON | BS_NOTIFY | kTab, 0, 166, 40, 14},
    {IDOK, ControlKind::PushButton, "OK", BS_DEFPUSHBUTTON | kTab, 100, 0, 40, 14},
    {IDCANCEL, ControlKind::PushButton, "Cancel", BS_PUSHBUTTON | kTab, 100, 16, 40, 14},
};
const platform::DialogTemplate kTestDialog{
    900, "Test Dialog", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 150, 190,
    "MS Sans Serif", 8, kControls, sizeof(kControls) / sizeof(kControls[0])};
// The nested dialog: the same controls under another id.
const platform::DialogTemplate kNestedDialog{
    901, "Nested", kTestDialog.style, 150, 190, "MS Sans Serif", 8, kControls,
    kTestDialog.controlCount};

// Everything the procedure receives, in order. The outer and the nested dialog share the procedure
// and therefore this list, so their messages appear interleaved; SetUp empties it before each
// test.
std::vector<std::string> g_trace;
int g_lastAnswer = 0;

std::string CommandName(WORD id, WORD code) {
  // The edit codes are 0x0100, 0x0200 and 0x0300, so shifting right by 8 gives the index 1, 2 or
  // 3. The table covers nothing beyond EN_CHANGE.
  static const char* const kEditCodes[] = {"", "EN_SETFOCUS", "EN_KILLFOCUS", "EN_CHANGE"};
  std::string name = std::to_string(id) + " ";
  if (id == kEdit) return name + kEditCodes[code >> 8];
  // The id has to be checked before the code, because the same number means different things by
  // control: 4 is LBN_SETFOCUS for a list box but CBN_KILLFOCUS for a combo box.
  if (id == kList) return name + (code == LBN_SELCHANGE ? "LBN_SELCHANGE" : code == LBN_SETFOCUS ? "LBN_SETFOCUS" : code == LBN_KILLFOCUS ? "LBN_KILLFOCUS" : "?");
  if (id == kSortedCombo || id == kPlainCombo) return name + (code == CBN_SELCHANGE ? "CBN_SELCHANGE" : code == CBN_SETFOCUS ? "CBN_SETFOCUS" : code == CBN_KILLFOCUS ? "CBN_KILLFOCUS" : "?");
  return name + (code == BN_CLICKED ? "BN_CLICKED" : code == BN_SETFOCUS ? "BN_SETFOCUS" : code == BN_KILLFOCUS ? "BN_KILLFOCUS" : "?");
}

// Serves both test dialogs. It fills the controls on WM_INITDIALOG, records each command, scroll
// and help message, and ends the dialog with the number typed into the edit field or with 0 on
// Cancel.
INT_PTR CALLBACK TestProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // lParam is the last argument of DialogRunModal: 55 for the outer dialog, 7 for the nested
      // one.
      g_trace.push_back("INIT " + std::to_string(lParam));
      // Limits what is typed later: "12345678901" from a script arrives as "12345678".
      platform::DialogSendItem(dialog, kEdit, EM_LIMITTEXT, 8, 0);
      platform::DialogSetItemText(dialog, kEdit, "start");  // EN_CHANGE arrives at once
      platform::DialogCheckButton(dialog, kCheck, BST_CHECKED);  // and this sends nothing
      // Added out of order so that LBS_SORT has work to do. "Abc" and "ABC" are equal when case is
      // ignored, and the expected rows keep them in the order they were added.
      for (const char* row : {"abd", "10 Kbps", "Abc", " 9 Kbps", "128 Kbps", "ABC"}) {
        platform::DialogSendItem(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
      }
      // Has to follow the adding, because the indexes are those of the sorted rows: 100 goes to "
      // 9 Kbps", not to "abd", which was added first.
      for (int i = 0; i < 3; ++i) platform::DialogSendItem(dialog, kList, LB_SETITEMDATA, i, 100 + i);
      // Selecting by message sends no LBN_SELCHANGE, so the trace has no entry for it, unlike a
      // selection made by the script.
      platform::DialogSendItem(dialog, kList, LB_SETCURSEL, 1, 0);
      for (const char* item : {"Zeta", "alpha", "Beta"}) {
        platform::DialogSendItem(dialog, kSortedCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        platform::DialogSendItem(dialog, kPlainCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      }
      platform::DialogSendItem(dialog, kScroll, SBM_SETRANGE, 0, 9);
      // No branch of this procedure moves the scroll bar afterwards, so the position still reads 3
      // in the dump after the scripted scroll.
      platform::DialogSendItem(dialog, kScroll, SBM_SETPOS, 3, FALSE);
      // Read again in WM_DESTROY, which shows that the value lasts until the dialog is torn down.
      platform::WindowSetUserData(dialog, 4242);
      g_trace.push_back("INIT done");
      // TRUE leaves the first focus to the runtime, which gives it to the edit field; that is why
      // "10 EN_SETFOCUS" follows "INIT done".
      return TRUE;
    }
    case WM_COMMAND: {
      WORD id = LOWORD(wParam), code = HIWORD(wParam);
      g_trace.push_back(CommandName(id, code));
      if (id == IDOK && code == BN_CLICKED) {
        char text[32];
        platform::DialogGetItemText(dialog, kEdit, text, sizeof(text));
        // The typed number becomes the result of DialogRunModal, so "42" gives 42. Text without
        // leading digits, such as the initial "start", gives 0.
        platform::DialogEnd(dialog, static_cast<INT_PTR>(std::strtol(text, nullptr, 10)));
      } else if (id == IDCANCEL && code == BN_CLICKED) {
        platform::DialogEnd(dialog, 0);
      } else if (id == kButton && code == BN_CLICKED) {
        g_lastAnswer = platform::ShowMessageBox(dialog, "Sure?", "Question", MB_YESNO | MB_ICONQUESTION);
      } else if (id == kCheck && code == BN_CLICKED) {
        // The check box has already toggled itself when BN_CLICKED arrives, so its new state
        // decides: unchecked disables the button, checked enables it.
        platform::WindowEnable(platform::DialogItem(dialog, kButton),
                               platform::DialogIsButtonChecked(dialog, kCheck) == BST_CHECKED);
      } else if (id == kNested && code == BN_CLICKED) {
        // Does not return until dialog 901 has ended, so all of that dialog's messages are
        // recorded between "18 BN_CLICKED" and the "nested" entry.
        INT_PTR inner = platform::DialogRunModal(nullptr, 901, dialog, TestProcedure, 7);
        g_trace.push_back("nested " + std::to_string(inner));
      }
      return TRUE;
    }
    case WM_HSCROLL:
      // The position travels in the unsigned high word, so -2 arrives as 65534 and needs the cast
      // to int16_t to become -2 again. The scroll code in the low word is 5 for SB_THUMBTRACK.
      g_trace.push_back("HSCROLL " + std::to_string(LOWORD(wParam)) + " " +
                        std::to_string(static_cast<int16_t>(HIWORD(wParam))) + " from " +
                        std::to_string(platform::DialogItemId(reinterpret_cast<HWND>(lParam))));
      return TRUE;
    case WM_HELP:
      g_trace.push_back("HELP");
      platform::ShowHelp(dialog, "help/test.hlp", HELP_KEY, reinterpret_cast<uintptr_t>("Main"));
      return TRUE;
    case WM_DESTROY:
      g_trace.push_back("DESTROY user data " + std::to_string(platform::WindowGetUserData(dialog)));
      return FALSE;
    default:
      return FALSE;  // WM_CLOSE is left to the default handling: IDCANCEL
  }
}

class DialogRuntime : public ::testing::Test {
 protected:
  // The globals outlive a test, so they are reset here; a leftover trace would break the exact
  // comparisons.
  void SetUp() override {
    const platform::DialogTemplate* templates[] = {&kTestDialog, &kNestedDialog};
    platform::DialogRegisterTemplates(templates, 2);
    g_trace.clear();
    g_lastAnswer = 0;
  }
  INT_PTR Run() { return platform::DialogRunModal(nullptr, 900, nullptr, TestProcedure, 55); }
};

// Takes the row texts in display order, so that sorting can be checked against a plain vector.
std::vector<std::string> Texts(const Json& items) {
  std::vector<std::string> texts;
  for (const Json& item : items.array) texts.push_back(item["text"].text);
  return texts;
}

TEST_F(DialogRuntime, WithoutDriverClosesAtOnceAsByTheCloseBox) {
  // With no script, WM_CLOSE comes right after the start. The procedure leaves it to the default
  // handling, which turns it into a click on Cancel, so the trace shows "2 BN_CLICKED" and the
  // result is 0.
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> expected = {"INIT 55", "10 EN_CHANGE", "INIT done", "10 EN_SETFOCUS",
                                       "2 BN_CLICKED", "DESTROY user data 4242"};
  EXPECT_EQ(g_trace, expected);
}

TEST_F(DialogRuntime, UnknownTemplateOrProcedureCannotRun) {
  // 999 is not among the registered templates, and the second call has a known template but no
  // procedure. Both return -1, which differs from the 0 of a cancelled dialog.
  EXPECT_EQ(platform::DialogRunModal(nullptr, 999, nullptr, TestProcedure, 0), -1);
  EXPECT_EQ(platform::DialogRunModal(nullptr, 900, nullptr, nullptr, 0), -1);
}

TEST_F(DialogRuntime, ScriptedInputArrivesAsAPersonCausesIt) {
  // The first two entries, a comment and an empty line, leave no mark in the trace. "click 11"
  // comes twice because the first one unchecks the box and disables button 12, and "click 12"
  // needs it enabled. "answer yes" stands before the click that raises the question.
  ScriptedRun run({"# comment", "", "type 10 12345678901", "click 11", "focus 13",
                   "select 13 =abc", "select 14 0", "scroll 16 THUMBTRACK -2", "key F1",
                   "click 11", "answer yes", "click 12", "dump", "type 10 42", "click 1"});
  EXPECT_EQ(Run(), 42);
  std::vector<std::string> expected = {
      "INIT 55", "10 EN_CHANGE", "INIT done", "10 EN_SETFOCUS",
      "10 EN_CHANGE",                                  // typed text, cut to the limit of 8
      "10 EN_KILLFOCUS", "11 BN_SETFOCUS", "11 BN_CLICKED",  // unchecks: 12 disabled
      "11 BN_KILLFOCUS", "13 LBN_SETFOCUS",             // focus 13
      "13 LBN_SELCHANGE",                               // already focused: no new set-focus
      "13 LBN_KILLFOCUS", "14 CBN_SETFOCUS", "14 CBN_SELCHANGE",
      "14 CBN_KILLFOCUS", "HSCROLL 5 -2 from 16", "HELP",
      "11 BN_SETFOCUS", "11 BN_CLICKED",                // checks again: 12 enabled
      "11 BN_KILLFOCUS", "12 BN_SETFOCUS", "12 BN_CLICKED",
      "12 BN_KILLFOCUS", "10 EN_SETFOCUS", "10 EN_CHANGE",
      "10 EN_KILLFOCUS", "1 BN_CLICKED", "DESTROY user data 4242"};
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(g_lastAnswer, IDYES);

  std::vector<Json> log = run.Log();
  // Guards the fixed indexes below: open, help, message box and scripted dump are log entries 0 to
  // 3.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0]["event"].text, "open");
  EXPECT_EQ(log[0]["dialog"].number, 900);
  EXPECT_EQ(log[0]["title"].text, "Test Dialog");
  EXPECT_EQ(log[1]["event"].text, "help");
  // The procedure passed the relative path "help/test.hlp"; the log holds it as an absolute one.
  EXPECT_EQ(log[1]["file"].text.front(), '/');
  EXPECT_NE(log[1]["file"].text.find("/help/test.hlp"), std::string::npos);
  EXPECT_EQ(log[1]["command"].text, "HELP_KEY");
  EXPECT_EQ(log[1]["keyword"].text, "Main");
  EXPECT_EQ(log[2]["event"].text, "message_box");
  EXPECT_EQ(log[2]["text"].text, "Sure?");
  EXPECT_EQ(log[2]["caption"].text, "Question");
  EXPECT_EQ(log[2]["icon"].text, "question");
  EXPECT_EQ(log[2]["buttons"].text, "yesno");
  EXPECT_EQ(log[2]["answer"].text, "yes");

  const Json& dump = log[3];
  EXPECT_EQ(dump["event"].text, "dump");
  // The dump was taken after the message box closed and before the last typing, so the focus is on
  // button 12 and the edit field still holds the eight digits.
  EXPECT_EQ(dump["focus"].number, kButton);
  const Json& controls = dump["controls"];
  EXPECT_EQ(controls["10"]["kind"].text, "edit");
  EXPECT_EQ(controls["10"]["text"].text, "12345678");
  EXPECT_EQ(controls["11"]["checked"].boolean, true);
  // Sorted ignoring case, byte by byte: a blank before a digit, digits before letters.
  std::vector<std::string> rows = {" 9 Kbps", "10 Kbps", "128 Kbps", "Abc", "ABC", "abd"};
  EXPECT_EQ(Texts(controls["13"]["items"]), rows);
  // Row 3 is "Abc" and row 4 "ABC". Both match "abc" when case is ignored, and the first one wins.
  EXPECT_EQ(controls["13"]["selected"].number, 3) << "the first row starting with abc";
  EXPECT_EQ(controls["13"]["items"][0]["data"].number, 100);
  EXPECT_EQ(controls["14"]["kind"].text, "combobox");
  EXPECT_EQ(Texts(controls["14"]["items"]), (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
  // "select 14 0" without an equals sign picks by index, here the row "alpha".
  EXPECT_EQ(controls["14"]["selected"].number, 0);
  EXPECT_EQ(Texts(controls["15"]["items"]), (std::vector<std::string>{"Zeta", "alpha", "Beta"}));
  EXPECT_EQ(controls["16"]["kind"].text, "scrollbar");
  EXPECT_EQ(controls["16"]["pos"].number, 3) << "a scroll bar moves only when told";
  EXPECT_EQ(controls["16"]["max"].number, 9);
  EXPECT_FALSE(controls.Has("-1")) << "controls without an id are not dumped";

  std::vector<Json> ends = EventsOf(log, "end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["result"].number, 42);
  // The last entry is the end event, so the dump stands second from the end.
  EXPECT_EQ(log[log.size() - 2]["event"].text, "dump") << "a dump right before the end";
}

TEST_F(DialogRuntime, RefusesInputToDisabledControlsAndAnswersBoxesNeutrally) {
  // 12 is disabled once 11 is unchecked; the click on it is refused.
  ScriptedRun run({"click 11", "click 12", "click 11", "click 12", "close"});
  EXPECT_EQ(Run(), 0);
  std::vector<Json> boxes = EventsOf(run.Log(), "message_box");
  ASSERT_EQ(boxes.size(), 1u);
  // With no "answer" in the script, a yes/no question gets no, so a test has to ask for yes
  // explicitly.
  EXPECT_EQ(boxes[0]["answer"].text, "no");
  EXPECT_EQ(g_lastAnswer, IDNO);
  // Called without an owner after the dialog has ended, the box is still logged, and a box with
  // just an OK button returns IDOK. Byte 0xE9 has to come back from the log unchanged.
  EXPECT_EQ(platform::ShowMessageBox(nullptr, "caf\xe9", "Note", MB_OK | MB_ICONWARNING), IDOK);
  std::vector<Json> after = EventsOf(run.Log(), "message_box");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1]["text"].text, "caf\xe9");
  EXPECT_EQ(after[1]["icon"].text, "warning");
  EXPECT_EQ(after[1]["buttons"].text, "ok");
}

TEST_F(DialogRuntime, NestedDialogTakesTheScriptAndGivesTheFocusBack) {
  // One script feeds both dialogs in turn. "click 18" opens 901, the next two commands end it with
  // 7, and the last two act on the outer dialog again and end it with 9.
  ScriptedRun run({"click 18", "type 10 7", "click 1", "type 10 9", "click 1"});
  EXPECT_EQ(Run(), 9);
  std::vector<Json> opens = EventsOf(run.Log(), "open");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[1]["dialog"].number, 901);
  std::vector<Json> ends = EventsOf(run.Log(), "end");
  ASSERT_EQ(ends.size(), 2u);
  // The dialog opened last ends first, so index 0 is the nested one.
  EXPECT_EQ(ends[0]["dialog"].number, 901);
  EXPECT_EQ(ends[0]["result"].number, 7);
  auto nested = std::find(g_trace.begin(), g_trace.end(), "nested 7");
  // Stops the test if the entry is absent, because the next lines step back from this iterator.
  ASSERT_NE(nested, g_trace.end());
  // The focus returns before DialogRunModal does: the nested DESTROY comes first, then 18 gets the
  // focus, and then the outer procedure records the result.
  EXPECT_EQ(*(nested - 1), "18 BN_SETFOCUS") << "the owner's control gets the focus back";
  EXPECT_EQ(*(nested - 2), "DESTROY user data 4242");
  auto clicked = std::find(g_trace.begin(), g_trace.end(), "18 BN_CLICKED");
  ASSERT_NE(clicked, g_trace.end());
  EXPECT_EQ(*(clicked + 1), "18 BN_KILLFOCUS") << "and loses it to the nested dialog";
}

TEST_F(DialogRuntime, ListMessagesFindAndSelectByPrefix) {
  ScriptedRun run({"close"});
  struct Probe {
    // A static member function can be passed as the plain function pointer that DialogRunModal
    // takes, which keeps this special procedure inside its test.
    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM, LPARAM) {
      if (message == WM_INITDIALOG) {
        // Sorted without regard to case, the rows are "A1", "a2" and "b", numbered 0 to 2.
        for (const char* row : {"b", "a2", "A1"}) {
          platform::DialogSendItem(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        }
        auto send = [dialog](UINT msg, WPARAM w, const char* text) {
          return platform::DialogSendItem(dialog, kList, msg, w, reinterpret_cast<LPARAM>(text));
        };
        // The search begins after the given row and wraps around. From -1, "A" finds row 0; from
        // 0, "a" finds row 1; from 1 it passes "b" and wraps to row 0. "c" gives -1, and so does
        // the selection while nothing is selected. Joined, this is "010-1-1".
        g_trace.push_back(std::to_string(send(LB_FINDSTRING, static_cast<WPARAM>(-1), "A")) +
                          std::to_string(send(LB_FINDSTRING, 0, "a")) +
                          std::to_string(send(LB_FINDSTRING, 1, "a")) +
                          std::to_string(send(LB_FINDSTRING, static_cast<WPARAM>(-1), "c")) +
                          std::to_string(send(LB_GETCURSEL, 0, nullptr)));
        // Selects "b" at row 2 and then deletes row 0. The selection has to stay with its text, so
        // it moves to row 1; with the text "b" and its length 1 this gives "b11".
        platform::DialogSendItem(dialog, kList, LB_SETCURSEL, 2, 0);
        platform::DialogSendItem(dialog, kList, LB_DELETESTRING, 0, 0);
        char text[16] = "";
        LRESULT length = platform::DialogSendItem(dialog, kList, LB_GETTEXT, 1,
                                                  reinterpret_cast<LPARAM>(text));
        g_trace.push_back(std::string(text) + std::to_string(length) +
                          std::to_string(platform::DialogSendItem(dialog, kList, LB_GETCURSEL, 0, 0)));
        return FALSE;  // the procedure sets the focus itself: nobody gets it
      }
      return FALSE;  // not even IDCANCEL: the runtime has to end it
    }
  };
  // The close request turns into IDCANCEL, which this procedure ignores, so the runtime ends the
  // dialog by itself with 0.
  EXPECT_EQ(platform::DialogRunModal(nullptr, 900, nullptr, Probe::Procedure, 0), 0);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"010-1-1", "b11"}));
  // The script has no dump of its own, so this is the one written at the end. Number 0 means that
  // no control had the focus.
  EXPECT_EQ(run.LastDump()["focus"].number, 0);
}

}  // namespace
}  // namespace dialog_tests
