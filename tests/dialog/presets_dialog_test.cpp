// Presets as the user meets them in the options dialog that a host runs: the defaults on
// first start, choosing, adding (through the Add Preset dialog) and deleting, judged by
// the runtime's log and by the settings file itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialog/options_dialog.h"
#include "dialog/presets.h"
#include "frame/options_word.h"
#include "platform/profile.h"
#include "plugin_dialog.h"
#include "support/outside_programs.h"

namespace dialog_tests {
namespace {

using Presets = PluginDialog;

// One row of the preset list: the text it shows and the preset number kept as the row's item data.
// Comparing both catches a row with the right name tied to the wrong stored preset.
struct Entry {
  std::string name;
  long long number;
  bool operator==(const Entry& other) const { return name == other.name && number == other.number; }
};

// Keeps the rows in list order, so comparing the result with an expected vector checks the sorting
// as well as the contents.
std::vector<Entry> Entries(const Json& controls) {
  std::vector<Entry> entries;
  for (const Json& item : controls["1032"]["items"].array) entries.push_back({item["text"].text, item["data"].number});
  return entries;
}

// The selected entry of the preset list; an empty name and number 0 when none.
Entry Selected(const Json& controls) {
  long long index = controls["1032"]["selected"].number;
  // A negative index means no selection and has to be caught before the cast to size_t, which
  // would turn it into a huge index. Preset numbers start at 1, so 0 cannot be mistaken for a
  // preset.
  if (index < 0) return {"", 0};
  const Json& item = controls["1032"]["items"][static_cast<size_t>(index)];
  return {item["text"].text, item["data"].number};
}

// Text as a script's TEXT argument writes it.
std::string ScriptText(const std::string& bytes) {
  std::string out;
  // The loop variable is unsigned so that a byte such as 0xA7 is formatted as \xA7; a negative
  // char would be widened to int and print as FFFFFFA7. For example, "a" CR LF becomes a\x0D\x0A,
  // which keeps a line break inside one script command.
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      // An escape takes four characters and the closing null, so eight bytes are enough.
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\x%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The dumps of one dialog; the runtime also dumps each dialog right before it ends.
std::vector<Json> DumpsOf(const ScriptedRun& run, int dialogId) {
  // Keeps the dumps in log order. Both dialogs reuse ids such as 1016 and 1020 for different
  // controls, so a dump is only meaningful once its dialog is known.
  std::vector<Json> dumps;
  for (const Json& dump : Dumps(run)) {
    if (dump["dialog"].number == dialogId) dumps.push_back(dump);
  }
  return dumps;
}

// Reads from the settings store and not from the dialog, so a test can compare what was saved with
// what was shown. The tests expect an empty string for a number not in use.
std::string StoredValue(int number) { return dialog::ReadPresetValue(number); }

// A stored value begins with the options word in decimal; strtoul stops at the 0xA7 separator
// after it. The unsigned conversion matters because a word may have bit 31 set. An empty value
// gives 0.
uint32_t StoredWord(int number) { return static_cast<uint32_t>(std::strtoul(StoredValue(number).c_str(), nullptr, 10)); }

// Another INI reader as judge, when the machine has one: Python's configparser reads the
// file as Windows-1252 text and lists "section TAB key TAB value-in-hex" a line.
bool ReadWithPython(std::string& listing) {
  // Without python3 the function returns false, and the caller then leaves out the comparison with
  // the second reader.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) return false;
  // Interpolation is off so that a percent sign stays literal, '=' is the sole delimiter so that a
  // colon splits nothing, and optionxform = str keeps the case of keys, which configparser would
  // otherwise lower. Values are printed in hex so that bytes above 0x7F do not depend on the
  // encoding of Python's output.
  const char* program =
      "import configparser, os\n"
      "c = configparser.ConfigParser(interpolation=None, delimiters=('=',), comment_prefixes=(';',))\n"
      "c.optionxform = str\n"
      "path = os.path.join(os.environ['VRLMPEG_PROFILE_DIR'], 'varomp3.ini')\n"
      "with open(path, encoding='cp1252', newline='') as f: c.read_file(f)\n"
      "for s in c.sections():\n"
      "    for k, v in c[s].items(): print(s + '\\t' + k + '\\t' + v.encode('cp1252').hex())\n";
  int status = -1;
  listing += testing_support::ShellOutput("python3 -c " + testing_support::ShellQuote(program), &status);
  return status == 0;
}

// Lower-case digits, two for each byte, match what Python's bytes.hex() prints, so the two
// listings can be compared as plain strings.
std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", c);
    out += digits;
  }
  return out;
}

// What a plain text editor and any INI reader expect: CR LF lines, each a section header
// or key=value, no control bytes; the platform reads each value as the line holds it,
// and so does a second, independent reader.
void ExpectPlainIniFile(const std::string& bytes) {
  // The empty check has to come first, because size() - 2 would wrap around on an empty string. A
  // failed ASSERT leaves this function but not the test that called it.
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  std::string section;
  std::string listing;
  size_t start = 0;
  while (start < bytes.size()) {
    // As the text is known to end in CR LF, each pass finds a line end. A lone CR or LF does not
    // end a line here; it stays inside the line and fails the control byte check below.
    size_t end = bytes.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = bytes.substr(start, end - start);
    start = end + 2;
    for (unsigned char c : line) ASSERT_GE(c, 0x20) << "control byte in line: " << line;
    if (line.empty()) continue;
    if (line.front() == '[') {
      ASSERT_EQ(line.back(), ']') << line;
      section = line.substr(1, line.size() - 2);
      continue;
    }
    // The first '=' splits the line, so a preset name or description may itself contain one.
    size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    ASSERT_FALSE(section.empty()) << "key outside any section: " << line;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    EXPECT_NE(value.back(), ' ') << "a value a reader would trim: " << line;
    // The 64 spare bytes let a value slightly over the limit be read back whole, so that it fails
    // the length check below instead of being cut to size by this buffer.
    char read[dialog::kPresetValueBytes + 64];
    platform::ProfileGetString(section.c_str(), key.c_str(), "", read, sizeof(read), "varomp3.ini");
    EXPECT_EQ(std::string(read), value) << line;
    // rfind with position 0 tests for a prefix. The size limit applies to the ItemN keys that hold
    // presets, not to Init in the same section.
    if (section == "Presets" && key.rfind("Item", 0) == 0) {
      EXPECT_LE(value.size(), dialog::kPresetValueMaxBytes) << key;
    }
    // Same layout and order as the lines printed by the Python program: file order, tabs between
    // the fields, the value in hex.
    listing += section + "\t" + key + "\t" + Hex(value) + "\n";
  }
  std::string python;
  if (ReadWithPython(python)) {
    EXPECT_EQ(python, listing);
  }
}

// The thirteen defaults in the order the list sorts them, by bytes and not by numeric value: "128"
// comes before "32", and "32 Kbps" before "320 Kbps" because a blank sorts before a digit. The
// number is the position in kDefaultPresets counted from 1. Later tests address rows by index, for
// instance 4 for "192 Kbps Stereo (Fast)" and 8 for "32 Kbps for Voice", so a change of order
// affects them too.
const std::vector<Entry> kDefaultEntries = {
    {"128 Kbps Stereo (Fast / FM Radio)", 1},  {"128 Kbps Stereo (High Quality / FM Radio)", 5},
    {"160 Kbps Stereo (Fast)", 2},             {"160 Kbps Stereo (High Quality)", 6},
    {"192 Kbps Stereo (Fast)", 3},             {"192 Kbps Stereo (High Quality)", 7},
    {"256 Kbps Stereo (Fast / CD)", 4},        {"256 Kbps Stereo (High Quality / CD)", 8},
    {"32 Kbps for Voice", 11},                 {"320 Kbps Stereo (High Quality)", 9},
    {"40 Kbps (AM Radio Quality)", 12},        {"48 Kbps Stereo", 13},
    {"8 Kbps Maximum Compression", 10},
};

TEST_F(Presets, FirstStartWritesTheDefaultsAndListsThemByName) {
  {
    ScriptedRun run({"dump", "close"});
    EXPECT_EQ(Run(44100, 2), 0u);
    const Json controls = run.LastDump()["controls"];
    EXPECT_EQ(Entries(controls), kDefaultEntries);
    EXPECT_EQ(Selected(controls), (Entry{"128 Kbps Stereo (Fast / FM Radio)", 1})) << "the start word's preset";
  }
  // Taken after the first run and compared again at the end of the test, to show that a second
  // start leaves the file as it is.
  const std::string settings = Settings();
  // Preset numbers start at 1 and the table at 0, hence n - 1. A stored value is the word in
  // decimal, the name and the description, joined by 0xA7. The expected text is built from the raw
  // strings, so a default containing a byte that storing escapes would fail here.
  for (int n = 1; n <= dialog::kDefaultPresetCount; ++n) {
    const dialog::DefaultPreset& preset = dialog::kDefaultPresets[n - 1];
    EXPECT_EQ(StoredValue(n), std::to_string(preset.word) + "\xA7" + preset.name + "\xA7" + preset.description);
  }
  // 14 is the first number after the thirteen defaults, so nothing may be stored there yet.
  EXPECT_EQ(StoredValue(14), "");
  EXPECT_NE(settings.find("\r\nInit=2\r\n"), std::string::npos);
  ExpectPlainIniFile(settings);
  {
    // A one-channel source is offered the one-channel presets only; the default start
    // word is a two-channel one, so nothing is selected.
    ScriptedRun run({"focus 1006", "focus 1032", "dump", "close"});
    EXPECT_EQ(Run(22050, 1), 0u);
    const Json controls = run.LastDump()["controls"];
    // Focusing 1006 puts its explanation into 1024. Moving on to the preset list with nothing
    // selected has to leave that text in place.
    EXPECT_EQ(controls["1024"]["text"].text, dialog::ExplanationText(1006)) << "no preset, no new text";
    EXPECT_EQ(Entries(controls), (std::vector<Entry>{{"32 Kbps for Voice", 11},
                                                     {"40 Kbps (AM Radio Quality)", 12},
                                                     {"8 Kbps Maximum Compression", 10}}));
    EXPECT_EQ(Selected(controls).number, 0);
  }
  EXPECT_EQ(Settings(), settings) << "the defaults are written once";
}

TEST_F(Presets, ChoosingAPresetAppliesItsWordAndSelectsItsRow) {
  // Each prefix has to lead to the intended row, since the script selects the first row that
  // starts with it; "256 Kbps Stereo" alone would not tell the Fast preset from the High Quality
  // one. The last choice is number 7, and the check of the result after the loop depends on that.
  const struct {
    const char* prefix;
    int number;
  } choices[] = {{"256 Kbps Stereo (Fast", 4}, {"320", 9}, {"32 Kbps for", 11}, {"48 Kbps", 13}, {"8 Kbps", 10}, {"192 Kbps Stereo (High", 7}};
  std::vector<std::string> script;
  for (const auto& choice : choices) {
    script.push_back(std::string("select 1032 =") + choice.prefix);
    script.push_back("dump");
  }
  script.push_back("click 1");
  ScriptedRun run(script);
  const uint32_t result = Run(44100, 2);
  std::vector<Json> dumps = Dumps(run);
  // One dump for each choice, and one more that the runtime writes when OK ends the dialog.
  ASSERT_EQ(dumps.size(), std::size(choices) + 1);
  using namespace options;
  for (size_t i = 0; i < std::size(choices); ++i) {
    const Json& controls = dumps[i]["controls"];
    const dialog::DefaultPreset& preset = dialog::kDefaultPresets[choices[i].number - 1];
    const OptionsWord word = preset.word;
    SCOPED_TRACE(preset.name);
    EXPECT_EQ(Selected(controls).number, choices[i].number);
    EXPECT_EQ(controls["1024"]["text"].text, preset.description);
    // The word is taken apart again and compared with the controls: 1020 shows the bitrate, while
    // 1016 and 1017 show the same quality as text and as a position. 1019 is checked when
    // NoDownmixQ is 0, and 1018 is enabled when it is 1.
    EXPECT_EQ(controls["1020"]["text"].text, std::to_string(BitrateKbps(word)));
    EXPECT_EQ(controls["1016"]["text"].text, std::to_string(Get(word, Quality)));
    EXPECT_EQ(controls["1017"]["pos"].number, Get(word, Quality));
    EXPECT_EQ(controls["1019"]["checked"].boolean, Get(word, NoDownmixQ) == 0);
    EXPECT_EQ(controls["1018"]["enabled"].boolean, Get(word, NoDownmixQ) == 1);
    EXPECT_TRUE(controls["1006"]["checked"].boolean);
    long long row = controls["1004"]["selected"].number;
    // Has to stop the test on failure, because the row is used as an unsigned index in the next
    // statement.
    ASSERT_GE(row, 0);
    // A row of 1004 carries an options word as its item data. Just the fields under
    // FormatFieldsMask are compared, so the row may differ from the preset in its other bits.
    const auto rowWord = static_cast<OptionsWord>(controls["1004"]["items"][static_cast<size_t>(row)]["data"].number);
    EXPECT_EQ(rowWord & FormatFieldsMask, word & FormatFieldsMask) << "bitrate, rate, channels, coding, HQ";
  }
  // Index 6 is preset number 7, the last one chosen in the script.
  EXPECT_EQ(result, dialog::kDefaultPresets[6].word) << "OK confirms the chosen preset's word";
}

TEST_F(Presets, AddStoresTheLowestFreeNumberAndDeleteAsksAndLeavesAGap) {
  // The single "answer yes" is used up by the first delete question, so the second gets the
  // neutral answer, no. "click 3" opens the Add Preset dialog; from there until "click 1", ids
  // 1016 and 1020 mean the name and the description, whereas the earlier "type 1016 5" set the
  // quality in the main dialog.
  ScriptedRun run({"select 1032 =192 Kbps Stereo (Fast)", "answer yes", "click 4", "dump",
                   "select 1032 =160 Kbps Stereo (Fast)", "click 4", "dump",
                   "type 1016 5", "select 1004 =256", "click 3", "dump",
                   "type 1016 Mine", "type 1020 Line one\\r\\nLine two", "click 1", "dump", "click 1"});
  const uint32_t result = Run(44100, 2);
  std::vector<Json> boxes = EventsOf(run.Log(), "message_box");
  ASSERT_EQ(boxes.size(), 2u);
  for (const Json& box : boxes) {
    EXPECT_EQ(box["text"].text, "Are you sure you want to delete this preset?");
    EXPECT_EQ(box["icon"].text, "warning");
    EXPECT_EQ(box["buttons"].text, "yesno");
  }
  EXPECT_EQ(boxes[0]["caption"].text, "192 Kbps Stereo (Fast)");
  EXPECT_EQ(boxes[0]["answer"].text, "yes");
  EXPECT_EQ(boxes[1]["caption"].text, "160 Kbps Stereo (Fast)");
  EXPECT_EQ(boxes[1]["answer"].text, "no");

  std::vector<Json> dumps = DumpsOf(run, 101);
  // Three of the script's four dumps are taken in dialog 101, and the runtime adds one as that
  // dialog ends. The other scripted dump belongs to dialog 103.
  ASSERT_EQ(dumps.size(), 4u);
  std::vector<Entry> withoutThree = kDefaultEntries;
  // Row 4 is "192 Kbps Stereo (Fast)", preset number 3, the one whose deletion was confirmed.
  withoutThree.erase(withoutThree.begin() + 4);
  EXPECT_EQ(Entries(dumps[0]["controls"]), withoutThree);
  EXPECT_EQ(Selected(dumps[0]["controls"]).number, 0) << "no entry selected after a delete";
  EXPECT_EQ(Entries(dumps[1]["controls"]), withoutThree) << "No keeps the preset";
  EXPECT_NE(StoredValue(2), "");

  // The Add Preset dialog starts with "Untitled" and the target bitrate, the name focused.
  std::vector<Json> adds = DumpsOf(run, 103);
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(adds[0]["focus"].number, 1016);
  EXPECT_EQ(adds[0]["controls"]["1016"]["text"].text, "Untitled");
  EXPECT_EQ(adds[0]["controls"]["1020"]["text"].text, "256 Kbps");

  const Json& added = dumps[2]["controls"];
  EXPECT_EQ(Selected(added), (Entry{"Mine", 3})) << "the gap is filled";
  // One deleted and one added, so the count is back at thirteen.
  EXPECT_EQ(Entries(added).size(), kDefaultEntries.size());
  EXPECT_EQ(added["1016"]["text"].text, "5") << "selecting the new entry applies nothing";

  // The word is the one OK composes from the same row and controls; at 256 Kbps it has
  // bit 31 set, and the next start finds it again.
  EXPECT_EQ(StoredValue(3), std::to_string(result) + "\xA7Mine\xA7Line one\xB7N\xB7KLine two");
  EXPECT_GE(result, 0x80000000u);
  EXPECT_EQ(options::Get(result, options::Quality), 5u);
  ExpectPlainIniFile(Settings());
  {
    ScriptedRun again({"dump", "close"});
    // Passes the confirmed word back as the start word, so the selection comes from matching it
    // against the stored presets.
    EXPECT_EQ(Run(44100, 2, result), 0u);
    EXPECT_EQ(Selected(again.LastDump()["controls"]), (Entry{"Mine", 3}));
  }
}

TEST_F(Presets, ANameThatDiffersOnlyInCaseAsksBeforeReplacing) {
  // The first "click 1" meets the replace question with no answer prepared, so it gets no. "answer
  // yes" is queued just before the second attempt. The closing "close" makes the run return 0, yet
  // the replacement stays stored.
  ScriptedRun run({"click 3", "type 1016 32 KBPS FOR VOICE", "type 1020 Speech", "click 1",
                   // No: back in the Add Preset dialog with what was entered.
                   "dump", "type 1020 Speech only", "answer yes", "click 1", "dump",
                   // Cancel ends an Add without changes.
                   "click 3", "type 1016 Cancelled", "click 2", "dump", "close"});
  EXPECT_EQ(Run(44100, 2), 0u);
  const std::vector<Json> log = run.Log();
  std::vector<Json> boxes = EventsOf(log, "message_box");
  ASSERT_EQ(boxes.size(), 2u);
  for (const Json& box : boxes) {
    EXPECT_EQ(box["text"].text, "Are you sure you want to replace the existing preset of the same name?");
    // The caption is the name as typed, in capitals, and not the spelling of the preset already
    // stored.
    EXPECT_EQ(box["caption"].text, "32 KBPS FOR VOICE");
    EXPECT_EQ(box["icon"].text, "warning");
    EXPECT_EQ(box["buttons"].text, "yesno");
  }
  EXPECT_EQ(boxes[0]["answer"].text, "no");
  EXPECT_EQ(boxes[1]["answer"].text, "yes");

  // Dialog 103 ends three times (OK, OK, Cancel); in between, No brought it back.
  std::vector<Json> adds = DumpsOf(run, 103);
  // Three dumps come from the dialog ending three times and one from the script. The scripted one
  // is at index 1, right after No, and shows that the entered text was kept.
  ASSERT_EQ(adds.size(), 4u);
  EXPECT_EQ(adds[1]["controls"]["1016"]["text"].text, "32 KBPS FOR VOICE");
  EXPECT_EQ(adds[1]["controls"]["1020"]["text"].text, "Speech");

  // The old preset's number is free again and the lowest: the replacement takes it.
  std::vector<Json> dumps = DumpsOf(run, 101);
  ASSERT_EQ(dumps.size(), 3u);
  std::vector<Entry> replaced = kDefaultEntries;
  // The list sorts without regard to case, so the new name takes row 8, where the old one stood.
  replaced[8] = {"32 KBPS FOR VOICE", 11};
  const Json& after = dumps[0]["controls"];
  EXPECT_EQ(Entries(after), replaced);
  EXPECT_EQ(Selected(after), (Entry{"32 KBPS FOR VOICE", 11}));
  const std::string stored = StoredValue(11);
  // The literal is split after \xA7 because a hex escape runs on through all hex digits that
  // follow; the 3 and 2 of the name would become part of it.
  EXPECT_NE(stored.find("\xA7" "32 KBPS FOR VOICE\xA7Speech only"), std::string::npos) << stored;

  EXPECT_EQ(Entries(dumps[1]["controls"]), replaced) << "Cancel stores nothing";
  EXPECT_EQ(StoredValue(14), "");
  int addDialogs = 0;
  // The comparison adds 1 for each opening of dialog 103: the first Add, the return after No, and
  // the one that is cancelled.
  for (const Json& event : EventsOf(log, "open")) addDialogs += event["dialog"].number == 103;
  EXPECT_EQ(addDialogs, 3);
}

TEST_F(Presets, DescriptionsSurviveTheFileByteForByte) {
  std::string longText;
  // Nine steps add eight times "word", dot and blank and one line break, 50 bytes in all. Stored,
  // they take 60, as each dot is doubled and each line break takes four bytes.
  for (int i = 0; longText.size() < dialog::kPresetDescriptionBytes; ++i) longText += i % 9 == 8 ? "\r\n" : "word\xB7 ";
  longText.resize(dialog::kPresetDescriptionBytes - 1);
  // Ends the text on a visible character, since a trailing blank would be rejected by
  // ExpectPlainIniFile and could be trimmed by a reader.
  longText.back() = '.';
  std::string tooLong;
  while (tooLong.size() < dialog::kPresetDescriptionBytes - 1) tooLong += "a\r\n";
  // As long as longText, but much denser in control bytes: each "a" CR LF grows from three bytes
  // to five when stored, so this text outgrows the space for a value while longText still fits.
  tooLong.resize(dialog::kPresetDescriptionBytes - 1);
  // The first two fields are typed into the Add Preset dialog, the last two are expected from a
  // later one. A 0xB7 in a name stays doubled in the list, while a description is decoded again. A
  // 0xA7 in a name acts as the separator, so "Split" ends there and the rest moves into the
  // description. "Cut" has no fixed expectation and must stay last, as the end of the test looks
  // for it there.
  struct Case {
    std::string name, description, listed, shown;
  } cases[] = {
      {"Breaks", "First line\r\nSecond line\r\n\r\nLast", "Breaks", "First line\r\nSecond line\r\n\r\nLast"},
      {"Dot\xB7Name", "Middle \xB7 dot and tab\there", "Dot\xB7\xB7Name", "Middle \xB7 dot and tab\there"},
      {"Long", longText, "Long", longText},
      {"Split\xA7Name", "Rest", "Split", "Name\xA7Rest"},
      {"Cut", tooLong, "Cut", ""},
  };
  std::vector<std::string> script;
  for (const Case& c : cases) {
    script.insert(script.end(), {"click 3", "type 1016 " + ScriptText(c.name),
                                 "type 1020 " + ScriptText(c.description), "click 1"});
  }
  script.push_back("close");
  {
    ScriptedRun run(script);
    EXPECT_EQ(Run(44100, 2), 0u);
  }
  const std::string settings = Settings();
  ExpectPlainIniFile(settings);
  // Tab is byte 9 and gives the letter J, while a literal 0xB7 is written twice, so the two cannot
  // be confused when read back.
  EXPECT_NE(settings.find("\xA7" "Dot\xB7\xB7Name\xA7Middle \xB7\xB7 dot and tab\xB7Jhere\r\n"), std::string::npos)
      << "stored escaped";
  EXPECT_NE(settings.find("\xA7" "First line\xB7N\xB7KSecond line\xB7N\xB7K\xB7N\xB7KLast\r\n"), std::string::npos);

  // A later dialog lists the names as stored and shows each description as entered.
  script.clear();
  for (const Case& c : cases) script.insert(script.end(), {"select 1032 =" + ScriptText(c.listed), "dump"});
  script.push_back("close");
  ScriptedRun run(script);
  EXPECT_EQ(Run(44100, 2), 0u);
  std::vector<Json> dumps = DumpsOf(run, 101);
  ASSERT_EQ(dumps.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Json& controls = dumps[i]["controls"];
    SCOPED_TRACE(cases[i].listed);
    EXPECT_EQ(Selected(controls).name, cases[i].listed);
    // How much of this description survives is not a fixed text, so it is checked as a prefix
    // after the loop.
    if (cases[i].name == "Cut") continue;
    EXPECT_EQ(controls["1024"]["text"].text, cases[i].shown);
  }
  // A description whose stored form cannot fit loses its end, whole characters only.
  const std::string shown = dumps[std::size(cases) - 1]["controls"]["1024"]["text"].text;
  EXPECT_GT(shown.size(), 200u);
  EXPECT_LT(shown.size(), tooLong.size());
  // What is shown has to be an exact beginning of what was typed. A cut between 0xB7 and its
  // letter would leave a stray byte at the end and fail here.
  EXPECT_EQ(tooLong.compare(0, shown.size(), shown), 0);
}

TEST_F(Presets, WithAllNumbersInUseTheUserIsToldAndNothingIsAdded) {
  // Init=2 is already present, as after an earlier start, and the last check expects the file back
  // byte for byte.
  std::string file = "[Presets]\r\nInit=2\r\n";
  for (int n = 1; n <= dialog::kPresetSlots; ++n) {
    file += "Item" + std::to_string(n) + "=1084674307\xA7Preset " + std::to_string(n) + "\xA7\r\n";
  }
  WriteSettings(file);
  // "One more" matches none of the names "Preset 1" and up, so no replace question appears and the
  // single box is the notice that no number is free.
  ScriptedRun run({"click 3", "type 1016 One more", "click 1", "dump", "close"});
  EXPECT_EQ(Run(44100, 2), 0u);
  std::vector<Json> boxes = EventsOf(run.Log(), "message_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0]["text"].text.find("127"), std::string::npos) << boxes[0]["text"].text;
  EXPECT_EQ(boxes[0]["caption"].text, "Preset not stored");
  EXPECT_EQ(boxes[0]["buttons"].text, "ok");
  const Json controls = run.LastDump()["controls"];
  // All 127 presets are still listed; together with the loop below this shows that none was
  // dropped to make room.
  EXPECT_EQ(controls["1032"]["items"].array.size(), 127u);
  for (const Entry& entry : Entries(controls)) EXPECT_NE(entry.name, "One more");
  EXPECT_EQ(Settings(), file);
}

TEST_F(Presets, APresetAddedFromAOneChannelSourceIsAOneChannelPreset) {
  {
    ScriptedRun run({"click 3", "type 1016 Mono voice", "click 1", "close"});
    EXPECT_EQ(Run(22050, 1), 0u);
  }
  // With the thirteen defaults in place, 14 is the lowest free number and the one the new preset
  // gets.
  const uint32_t word = StoredWord(14);
  using namespace options;
  EXPECT_EQ(Get(word, TwoChannels), 0u);
  EXPECT_EQ(Get(word, StereoMode), 0u);
  EXPECT_EQ(Get(word, NoDownmixQ), 0u);
  EXPECT_NE(Get(word, Bitrate), 0u);
  // Applied to a two-channel source it converts to mono.
  ScriptedRun run({"select 1032 =Mono voice", "dump", "close"});
  EXPECT_EQ(Run(44100, 2), 0u);
  const Json controls = Dumps(run)[0]["controls"];
  EXPECT_EQ(Selected(controls).number, 14);
  EXPECT_TRUE(controls["1019"]["checked"].boolean);
  EXPECT_FALSE(controls["1018"]["enabled"].boolean);
}

}  // namespace
}  // namespace dialog_tests
