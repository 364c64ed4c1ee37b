// The options dialog as a host runs it: FilterGetOptions from the loaded plug-in, driven
// by a script, judged by the runtime's log, the returned word and the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "dialog/options_dialog.h"
#include "plugin_dialog.h"

namespace dialog_tests {
namespace {

using OptionsDialog = PluginDialog;

// Plays the options dialog from the outside. A dialog test writes a settings file if it needs one,
// builds a ScriptedRun with the steps, and only then calls Run, which returns the options word
// after OK and 0 after a cancel or close. The checks then read the log: dumps list the controls by
// their numeric ids as text keys, and the end of a scripted run adds one dump of its own, which
// LastDump and the dump counts rely on. The settings file shows what OK stored. The last test
// needs no dialog and checks a path helper alone.
TEST_F(OptionsDialog, WithoutSettingsStartsFromTheDefaultWordAndOkStoresIt) {
  ScriptedRun run({"dump", "click 1"});
  // The top byte, 0x40, is 64 units of 2 Kbps, which is the 128 that control 1020 shows below.
  EXPECT_EQ(Run(44100, 2), 0x40a6d103u);
  std::vector<Json> log = run.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0]["event"].text, "open");
  EXPECT_EQ(log[0]["dialog"].number, 101);
  EXPECT_EQ(log[0]["title"].text, "MPEG-1 Layer 3 Encoder Options");
  // Copied, not bound by reference: the vector from EventsOf is gone at the end of this statement.
  // The index is unchecked, so the script must ask for a dump.
  const Json dump = EventsOf(log, "dump")[0];
  const Json& controls = dump["controls"];
  EXPECT_EQ(dump["focus"].number, 1032) << "the first tab stop";
  EXPECT_EQ(controls["1020"]["text"].text, "128");
  EXPECT_EQ(controls["1016"]["text"].text, "3");
  EXPECT_EQ(controls["1017"]["pos"].number, 3);
  EXPECT_EQ(controls["1017"]["max"].number, 9);
  EXPECT_TRUE(controls["1018"]["checked"].boolean);
  EXPECT_TRUE(controls["1018"]["enabled"].boolean);
  EXPECT_FALSE(controls["1019"]["checked"].boolean);
  EXPECT_TRUE(controls["1022"]["checked"].boolean);
  EXPECT_TRUE(controls["1006"]["checked"].boolean);
  for (const char* id : {"1007", "1008", "1009"}) EXPECT_FALSE(controls[id]["checked"].boolean) << id;
  EXPECT_EQ(RowTexts(controls["1010"]), (std::vector<std::string>{"ISO Padding", "No Padding", "Always Pad"}));
  EXPECT_EQ(RowTexts(controls["1011"]), (std::vector<std::string>{"No Emphasis", "50/15 microsec", "CCITT J.17"}));
  EXPECT_EQ(controls["1010"]["selected"].number, 0);
  EXPECT_EQ(controls["1011"]["selected"].number, 0);
  EXPECT_EQ(controls["1005"]["text"].text, "Suggest: 128 Kbps, 44100 Hz, MS Stereo");
  EXPECT_EQ(controls["1004"]["items"].array.size(), 14u);
  EXPECT_EQ(controls["1004"]["selected"].number, 8);
  // Row 8 is the selected one, and its data is the same word that OK returns.
  EXPECT_EQ(controls["1004"]["items"][8]["data"].number, 0x40a6d103);
  EXPECT_EQ(controls["1032"]["items"].array.size(), 13u) << "the default presets";

  // The defaults were written at start; OK adds the confirmed settings behind them.
  const std::string expected =
      "\r\n[MP3 Filter]\r\nStereoMode=1\r\nShowPrefOnly=1\r\nHuffman=0\r\nQuality=3\r\nPadding=0\r\n"
      "Emphasis=0\r\nCRC=1\r\nOriginalBit=0\r\nCopyrightBit=0\r\nPrivateBit=0\r\nNoIntStereoQ=1\r\n"
      "NoDownmixQ=1\r\nSampleRate=44100\r\n";
  const std::string settings = Settings();
  // With 0 as the start, rfind can match only at the very front, so the presets section has to
  // come first in the file.
  EXPECT_EQ(settings.rfind("[Presets]\r\n", 0), 0u) << settings;
  // Guards the subtraction below, which would wrap round for a file shorter than the expected
  // tail.
  ASSERT_GE(settings.size(), expected.size());
  EXPECT_EQ(settings.substr(settings.size() - expected.size()), expected);
  std::vector<Json> ends = EventsOf(log, "end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["result"].number, 0x40a6d103);
}

// A mono source at 22050 Hz still gets 128 Kbps and quality 3: without a file, these start values
// do not depend on the source.
TEST_F(OptionsDialog, WithoutSettingsAnySourceStartsFromTheDefaultWord) {
  ScriptedRun run({"close"});
  EXPECT_EQ(Run(22050, 1), 0u);
  const Json controls = run.LastDump()["controls"];
  EXPECT_EQ(controls["1020"]["text"].text, "128");
  EXPECT_EQ(controls["1016"]["text"].text, "3");
  EXPECT_TRUE(controls["1018"]["checked"].boolean);
  EXPECT_TRUE(controls["1022"]["checked"].boolean);
  EXPECT_TRUE(controls["1006"]["checked"].boolean);
}

TEST_F(OptionsDialog, SavedSettingsFillTheStartWordUnlessTheHostGivesOne) {
  WriteSettings("[MP3 Filter]\r\nStereoMode=0\r\nQuality=5\r\nNoIntStereoQ=0\r\nCRC=0\r\nPadding=2\r\n"
                "Emphasis=1\r\nPrivateBit=1\r\nShowPrefOnly=0\r\nSampleRate=22050\r\n");
  {
    ScriptedRun run({"close"});
    // Run passes 0 for the word unless told otherwise, and 0 makes the dialog start from the saved
    // settings.
    EXPECT_EQ(Run(96000, 2), 0u);
    const Json controls = run.LastDump()["controls"];
    EXPECT_EQ(controls["1016"]["text"].text, "5");
    EXPECT_EQ(controls["1017"]["pos"].number, 5);
    EXPECT_FALSE(controls["1018"]["checked"].boolean);
    EXPECT_FALSE(controls["1006"]["checked"].boolean);
    EXPECT_TRUE(controls["1007"]["checked"].boolean);
    EXPECT_EQ(controls["1010"]["selected"].number, 2);
    EXPECT_EQ(controls["1011"]["selected"].number, 1);
    EXPECT_TRUE(controls["1022"]["checked"].boolean) << "the start word's ShowPrefOnly stays";
  }
  {
    // The host's word is used as it is: nothing is read.
    ScriptedRun run({"close"});
    EXPECT_EQ(Run(44100, 2, 0x40a6d103u), 0u);
    const Json controls = run.LastDump()["controls"];
    EXPECT_EQ(controls["1016"]["text"].text, "3");
    EXPECT_TRUE(controls["1018"]["checked"].boolean);
  }
}

TEST_F(OptionsDialog, OneChannelSourceKeepsTheChannelBoxesDisabled) {
  // 1019 is clicked between two clicks on 1022, so the boxes are looked at after the
  // preferred-only filter has been switched and switched back. Both the dump asked for and the one
  // at the end are checked.
  ScriptedRun run({"click 1022", "click 1019", "click 1022", "dump", "click 1"});
  uint32_t word = Run(22050, 1);
  for (const Json& dump : Dumps(run)) {
    const Json& controls = dump["controls"];
    EXPECT_FALSE(controls["1019"]["enabled"].boolean);
    EXPECT_FALSE(controls["1018"]["enabled"].boolean);
    // Without rows the loop below would pass without testing anything.
    ASSERT_FALSE(controls["1004"]["items"].array.empty());
    for (const std::string& text : RowTexts(controls["1004"])) {
      // The tabs on both sides make this match a whole column, not a part of some other text.
      EXPECT_NE(text.find("\tMono\t"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(options::Get(word, options::TwoChannels), 0u);
  EXPECT_EQ(Settings().find("StereoMode"), std::string::npos) << "a mono format stores no stereo mode";
}

TEST_F(OptionsDialog, ConvertToMonoSwitchesTheListAndTheIntensityBox) {
  // dumps[0] is taken after the first click, dumps[1] after the second, which undoes it, and
  // dumps[2] comes from the close.
  ScriptedRun run({"click 1019", "dump", "click 1019", "dump", "close"});
  EXPECT_EQ(Run(44100, 2), 0u);
  std::vector<Json> dumps = Dumps(run);
  ASSERT_EQ(dumps.size(), 3u);
  const Json& mono = dumps[0]["controls"];
  EXPECT_TRUE(mono["1019"]["checked"].boolean);
  EXPECT_FALSE(mono["1018"]["enabled"].boolean);
  std::vector<std::string> monoRows = RowTexts(mono["1004"]);
  ASSERT_EQ(monoRows.size(), 8u);
  for (const std::string& text : monoRows) EXPECT_NE(text.find("\tMono\t"), std::string::npos) << text;
  // The ratio is taken against the two-channel source: 44100 Hz x 2 channels x 16 bits is 1411.2
  // Kbps, and divided by 160 that is 8.8. One channel alone would give 4.4.
  EXPECT_EQ(monoRows.back(), "160 Kbps\t44100 Hz\tMono\tNo\t8.8 : 1\t*");
  EXPECT_EQ(mono["1005"]["text"].text, "Suggest: 128 Kbps, 44100 Hz, Mono");
  EXPECT_EQ(mono["1004"]["selected"].number, 6);

  const Json& stereo = dumps[1]["controls"];
  EXPECT_TRUE(stereo["1018"]["enabled"].boolean);
  EXPECT_EQ(stereo["1004"]["items"].array.size(), 14u);
  for (const std::string& text : RowTexts(stereo["1004"])) EXPECT_EQ(text.find("\tMono\t"), std::string::npos);
}

TEST_F(OptionsDialog, QualityTextMovesTheScrollBarAndTheBarWritesTheText) {
  ScriptedRun run({"type 1016 12", "dump", "type 1016 -3", "dump", "scroll 1017 LINEDOWN", "dump",
                   "scroll 1017 THUMBTRACK 7", "scroll 1017 PAGEDOWN", "scroll 1017 ENDSCROLL", "dump",
                   "scroll 1017 LINEUP", "scroll 1017 PAGEUP", "dump", "close"});
  EXPECT_EQ(Run(44100, 2), 0u);
  std::vector<Json> dumps = Dumps(run);
  ASSERT_EQ(dumps.size(), 6u);
  // Gathers the distinct values of the HQ column, so a set of one value says that the rows agree;
  // an empty list gives an empty set and fails the comparison too.
  auto hqColumn = [](const Json& controls) {
    std::set<std::string> values;
    for (const std::string& text : RowTexts(controls["1004"])) {
      values.insert(text.find("\tYes\t") != std::string::npos ? "Yes" : "No");
    }
    return values;
  };
  const Json& twelve = dumps[0]["controls"];
  EXPECT_EQ(twelve["1016"]["text"].text, "12") << "the text stays until the bar moves";
  // The bar clamps the typed number to its range of 0 to 9: 12 gives 9 here and -3 gives 0 below,
  // and the list's HQ column follows the clamped value.
  EXPECT_EQ(twelve["1017"]["pos"].number, 9);
  EXPECT_EQ(hqColumn(twelve), (std::set<std::string>{"Yes"})) << "quality 9 always codes HQ";
  const Json& negative = dumps[1]["controls"];
  EXPECT_EQ(negative["1016"]["text"].text, "-3");
  EXPECT_EQ(negative["1017"]["pos"].number, 0);
  EXPECT_EQ(hqColumn(negative), (std::set<std::string>{"No"})) << "quality 0 never does";
  // LINEDOWN starts from the bar's 0, not from the typed -3, and writes its result over the text.
  EXPECT_EQ(dumps[2]["controls"]["1016"]["text"].text, "1");
  EXPECT_EQ(dumps[2]["controls"]["1017"]["pos"].number, 1);
  EXPECT_EQ(dumps[2]["controls"]["1024"]["text"].text, dialog::ExplanationText(1017));
  EXPECT_EQ(dumps[2]["focus"].number, 1017);
  EXPECT_EQ(dumps[3]["controls"]["1016"]["text"].text, "8") << "7, then a page of (9 - 0) / 5";
  EXPECT_EQ(dumps[3]["controls"]["1017"]["pos"].number, 8);
  // From 8, LINEUP gives 7 and PAGEUP takes off a page of 1, leaving 6.
  EXPECT_EQ(dumps[4]["controls"]["1016"]["text"].text, "6");
}

TEST_F(OptionsDialog, ChoosingARowSetsTheTargetAndLeavingTheTargetRebuilds) {
  // 1020 gets the focus before 1006 because the rebuild hangs on leaving the target, not on
  // choosing a row. The dumps follow the script: 0 after the choice, 1 after leaving, 2 after
  // typing 100, 3 after leaving again, 4 after the refused OK, 5 after 600 and 6 at the close.
  ScriptedRun run({"select 1004 =192", "dump", "focus 1020", "focus 1006", "dump",
                   "type 1020 100", "dump", "focus 1006", "dump", "click 1", "dump",
                   "type 1020 600", "focus 1006", "dump", "close"});
  EXPECT_EQ(Run(44100, 2), 0u);
  std::vector<Json> dumps = Dumps(run);
  ASSERT_EQ(dumps.size(), 7u);
  const Json& chosen = dumps[0]["controls"];
  EXPECT_EQ(chosen["1020"]["text"].text, "192");
  EXPECT_EQ(chosen["1004"]["selected"].number, 10);
  EXPECT_EQ(chosen["1005"]["text"].text, "Suggest: 128 Kbps, 44100 Hz, MS Stereo") << "no rebuild";
  EXPECT_EQ(chosen["1024"]["text"].text, dialog::ExplanationText(1004));

  const Json& left = dumps[1]["controls"];
  EXPECT_EQ(left["1005"]["text"].text, "Suggest: 192 Kbps, 44100 Hz, Stereo");
  EXPECT_EQ(left["1004"]["selected"].number, 10);
  EXPECT_EQ(left["1024"]["text"].text, dialog::ExplanationText(1006));

  EXPECT_EQ(dumps[2]["controls"]["1005"]["text"].text, "Suggest: 192 Kbps, 44100 Hz, Stereo")
      << "typing alone rebuilds nothing";
  const Json& hundred = dumps[3]["controls"];
  EXPECT_EQ(hundred["1005"]["text"].text, "Suggest: 96 Kbps, 44100 Hz, MS Stereo");
  // -1 means that no row is selected, the state that the refused OK below depends on.
  EXPECT_EQ(hundred["1004"]["selected"].number, -1) << "96 Kbps is not a preferred row";

  // OK without a row: the warning, and the dialog stays open with nothing stored.
  std::vector<Json> boxes = EventsOf(run.Log(), "message_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["text"].text, "You must choose a format from the list");
  EXPECT_EQ(boxes[0]["caption"].text, "No encoding format chosen");
  EXPECT_EQ(boxes[0]["icon"].text, "warning");
  EXPECT_EQ(boxes[0]["buttons"].text, "ok");
  EXPECT_EQ(boxes[0]["answer"].text, "ok");
  EXPECT_EQ(Settings().find("[MP3 Filter]"), std::string::npos);

  // A target beyond what the word holds counts as the highest (510), not as a wrapped-round
  // one (600 / 2 modulo 256 = 44 units would be 88 Kbps).
  EXPECT_EQ(dumps[5]["controls"]["1005"]["text"].text, "Suggest: 320 Kbps, 44100 Hz, Stereo");
}

// A mono row has no stereo mode to store, so the 2 written beforehand must survive OK while other
// keys, such as NoDownmixQ, are written from the new word.
TEST_F(OptionsDialog, OkWithAMonoRowKeepsTheStoredStereoMode) {
  WriteSettings("[MP3 Filter]\r\nStereoMode=2\r\n");
  ScriptedRun run({"click 1019", "click 1"});
  uint32_t word = Run(44100, 2);
  EXPECT_EQ(options::Get(word, options::TwoChannels), 0u);
  EXPECT_EQ(options::Get(word, options::NoDownmixQ), 0u);
  EXPECT_EQ(options::BitrateKbps(word), 128u);
  std::string settings = Settings();
  EXPECT_NE(settings.find("StereoMode=2\r\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("NoDownmixQ=0\r\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("SampleRate=44100\r\n"), std::string::npos) << settings;
}

TEST_F(OptionsDialog, OkTakesTheFormatFromTheRowAndTheRestFromTheControls) {
  ScriptedRun run({"type 1016 7", "click 1007", "select 1011 2", "select 1004 = 40", "click 1"});
  uint32_t word = Run(44100, 2);
  // The row: 40 Kbps, 22050 Hz, MS, HQ; quality 7 lists every rate of the row's range,
  // and "= 40" finds the first 40 Kbps row (a changed quality rebuilds the list, so the
  // row is chosen last).
  EXPECT_EQ(options::BitrateKbps(word), 40u);
  EXPECT_EQ(options::Get(word, options::TwoChannels), 1u);
  EXPECT_EQ(options::Get(word, options::Quality), 7u);
  EXPECT_EQ(options::Get(word, options::PrivateBit), 1u);
  EXPECT_EQ(options::Get(word, options::Emphasis), 2u);
  EXPECT_EQ(options::Get(word, options::FromStream), 0u);
  std::vector<Json> ends = EventsOf(run.Log(), "end");
  ASSERT_EQ(ends.size(), 1u);
  // The log's number is a long long; cutting it to 32 bits makes the comparison hold whether the
  // word was logged as signed or unsigned.
  EXPECT_EQ(static_cast<uint32_t>(ends[0]["result"].number), word);
  const Json controls = run.LastDump()["controls"];
  // The selected index picks the row's own word out of the dump made as the dialog ended. The mask
  // below then limits the comparison to the format fields, since the rest comes from the controls.
  uint32_t rowData = static_cast<uint32_t>(controls["1004"]["items"][controls["1004"]["selected"].number]["data"].number);
  EXPECT_EQ(word & options::FormatFieldsMask, rowData & options::FormatFieldsMask);
}

TEST_F(OptionsDialog, HelpOpensTheHelpFileBesideThePlugin) {
  // The key and the button are two ways to the same help call, so two events are expected.
  ScriptedRun run({"key F1", "click 1030", "close"});
  EXPECT_EQ(Run(44100, 2), 0u);
  std::vector<Json> helps = EventsOf(run.Log(), "help");
  ASSERT_EQ(helps.size(), 2u);
  // Made absolute because the logged path is compared as plain text, and a relative plug-in path
  // would not match it.
  std::string expected = (std::filesystem::absolute(VRL_PLUGIN_PATH).parent_path() / "vrl.hlp").string();
  for (const Json& help : helps) {
    EXPECT_EQ(help["file"].text, expected);
    EXPECT_EQ(help["command"].text, "HELP_KEY");
    EXPECT_EQ(help["keyword"].text, "Main");
  }
  EXPECT_EQ(run.LastDump()["controls"]["1024"]["text"].text, dialog::ExplanationText(1030));
}

TEST_F(OptionsDialog, CancelAndCloseGiveZeroAndStoreNothing) {
  for (const char* action : {"click 2", "close"}) {
    // The click on 1022 makes a change that has to be discarded. The script lives inside the loop,
    // so none is left when Run is called after it; moving it out would give that last run a
    // driver.
    ScriptedRun run({"click 1022", action});
    EXPECT_EQ(Run(44100, 2), 0u) << action;
    std::vector<Json> ends = EventsOf(run.Log(), "end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["result"].number, 0);
  }
  EXPECT_EQ(Settings().find("[MP3 Filter]"), std::string::npos) << "only the default presets";
  // Without any driver the dialog closes at once.
  EXPECT_EQ(Run(44100, 2), 0u);
}

TEST_F(OptionsDialog, EveryControlExplainsItselfWhenItGetsTheFocus) {
  // Each id yields one focus step and one dump, so dumps[i] belongs to ids[i], and the close adds
  // one more: 17 ids give 18 dumps. dumps[14] below is therefore control 1020; an id inserted
  // before it would shift that index.
  const int ids[] = {1, 2, 3, 4, 1004, 1006, 1007, 1008, 1009, 1010, 1011, 1016, 1018, 1019, 1020, 1022, 1030};
  std::vector<std::string> script;
  for (int id : ids) {
    script.push_back("focus " + std::to_string(id));
    script.push_back("dump");
  }
  script.push_back("close");
  ScriptedRun run(script);
  EXPECT_EQ(Run(44100, 2), 0u);
  std::vector<Json> dumps = Dumps(run);
  ASSERT_EQ(dumps.size(), std::size(ids) + 1);
  for (size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(dumps[i]["focus"].number, ids[i]);
    std::string text = dumps[i]["controls"]["1024"]["text"].text;
    EXPECT_EQ(text, dialog::ExplanationText(ids[i])) << ids[i];
    // Two equal texts could both be empty, so that is ruled out separately; the two sentences
    // below pin the wording itself.
    EXPECT_FALSE(text.empty()) << ids[i];
  }
  EXPECT_EQ(dumps[0]["controls"]["1024"]["text"].text,
            "Press OK when you have chosen the format you wish to encode with.");
  EXPECT_EQ(dumps[14]["controls"]["1024"]["text"].text,
            "Higher bitrates make larger but higher quality files.  For example, use 32 Kbps or "
            "less for mono speech, or 128 Kbps or more for stereo music.");
}

// What follows the last backslash or slash is replaced, so both path styles work; without a
// separator the bare file name is the result.
TEST(OptionsDialogParts, HelpFileReplacesTheModuleFileName) {
  char path[64];
  dialog::HelpFilePathBeside("C:\\Sound\\Plugins\\vrlMPEG.flt", path, sizeof(path));
  EXPECT_STREQ(path, "C:\\Sound\\Plugins\\vrl.hlp");
  dialog::HelpFilePathBeside("/usr/lib/vrl/vrlMPEG.flt", path, sizeof(path));
  EXPECT_STREQ(path, "/usr/lib/vrl/vrl.hlp");
  dialog::HelpFilePathBeside("", path, sizeof(path));
  EXPECT_STREQ(path, "vrl.hlp");
}

}  // namespace
}  // namespace dialog_tests
