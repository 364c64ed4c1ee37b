// The preset store on its own: the default words field by field, the escaping of stored
// values and its limits, the "Init" marker, and numbers taken and freed in a real file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dialog/presets.h"
#include "frame/settings.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

namespace dialog_tests {
namespace {

using namespace dialog;
using testing_support::ProfileDir;

// Checks how presets are packed into text and kept in the settings file. The first tests need no
// file: they take the built-in words apart and send text through escaping, composing and parsing.
// The PresetFile tests create a ProfileDir first, because the store's calls name no folder and
// work on that directory's settings file. They then compare raw bytes, the Init marker and the
// numbers handed back, where items count from 1 and 0 says that there is none.
std::string FileBytes(const ProfileDir& profile) {
  std::ifstream file(profile.SettingsFile(), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

int32_t InitMarker() {
  // An absent marker reads as 0, which is below 2 and so counts as defaults not yet written.
  return static_cast<int32_t>(platform::ProfileGetInt("Presets", "Init", 0, "varomp3.ini"));
}

TEST(DefaultPresets, WordsDecodeToTheirFormats) {
  struct Row {
    uint32_t kbps, rateHz, channels, stereoMode, quality, huffman, noDownmix;
  };
  // One row for each preset, in item order. A row too many would not compile, and a row too few
  // would leave zeros that fail on the bitrate.
  const Row rows[kDefaultPresetCount] = {
      {128, 44100, 2, 1, 3, 0, 1}, {160, 44100, 2, 0, 3, 0, 1}, {192, 44100, 2, 0, 3, 0, 1},
      {256, 44100, 2, 0, 3, 0, 1}, {128, 44100, 2, 1, 9, 1, 1}, {160, 44100, 2, 0, 9, 1, 1},
      {192, 44100, 2, 0, 9, 1, 1}, {256, 44100, 2, 0, 9, 1, 1}, {320, 44100, 2, 0, 9, 1, 1},
      {8, 8000, 1, 0, 9, 1, 0},    {32, 22050, 1, 0, 6, 1, 0},  {40, 22050, 1, 0, 6, 1, 0},
      {48, 22050, 2, 1, 7, 1, 1},
  };
  using namespace options;
  for (int i = 0; i < kDefaultPresetCount; ++i) {
    const OptionsWord word = kDefaultPresets[i].word;
    const Row& row = rows[i];
    SCOPED_TRACE("Item" + std::to_string(i + 1));
    EXPECT_EQ(BitrateKbps(word), row.kbps);
    EXPECT_EQ(OptionsGetSampleRate(word), row.rateHz);
    // The field holds the channel count less one: 0 is mono, 1 is stereo.
    EXPECT_EQ(Get(word, TwoChannels) + 1, row.channels);
    EXPECT_EQ(Get(word, StereoMode), row.stereoMode);
    EXPECT_EQ(Get(word, Quality), row.quality);
    EXPECT_EQ(Get(word, Huffman), row.huffman);
    EXPECT_EQ(Get(word, NoDownmixQ), row.noDownmix);
    // Common to all thirteen.
    EXPECT_EQ(Get(word, CRC), 1u);
    EXPECT_EQ(Get(word, NoIntStereoQ), 1u);
    EXPECT_EQ(Get(word, ShowPrefOnly), 1u);
    // Joining the masks tests six fields at once: a bit set in any of them makes the result
    // nonzero.
    EXPECT_EQ(word & (Padding.Mask() | Emphasis.Mask() | OriginalBit.Mask() | CopyrightBit.Mask() |
                      PrivateBit.Mask() | FromStream.Mask()),
              0u);
    // The built-in texts hold nothing that needs escaping, so their stored form equals the source
    // text.
    EXPECT_EQ(EscapePresetText(kDefaultPresets[i].name), kDefaultPresets[i].name);
    EXPECT_EQ(EscapePresetText(kDefaultPresets[i].description), kDefaultPresets[i].description);
  }
  EXPECT_EQ(kDefaultPresets[0].word, DefaultOptionsWord);
}

TEST(PresetEscaping, StoredFormAndDecodingByteByByte) {
  struct Case {
    std::string plain, stored;
  };
  // 0xB7 marks an escape. A control byte is stored behind it with 0x41 added: CR, 0x0D, becomes
  // 0x4E, the letter N, and 0x1F becomes 0x60. The marker itself is doubled, while 0xA7 and the
  // other high bytes here pass unchanged. A literal is split after a hex escape where the next
  // letter would be read as another digit.
  const Case cases[] = {
      {"plain text 'quoted'", "plain text 'quoted'"},
      {"one\r\ntwo", "one\xB7N\xB7Ktwo"},
      {"tab\there", "tab\xB7Jhere"},
      {"\x01\x1F", "\xB7" "B\xB7\x60"},
      {"dot \xB7 dot", "dot \xB7\xB7 dot"},
      {"\xB7\xB7", "\xB7\xB7\xB7\xB7"},
      {"section \xA7 sign", "section \xA7 sign"},
      {"\xE9\xFF", "\xE9\xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapePresetText(c.plain), c.stored) << c.plain;
    EXPECT_EQ(DecodePresetText(c.stored), c.plain) << c.plain;
  }
  // What only a hand-edited file holds: a lone escape byte at the end stays, and any
  // other byte behind one is taken back by 0x41.
  EXPECT_EQ(DecodePresetText("end\xB7"), "end\xB7");
  // x is 0x78, and less 0x41 that is 0x37, the digit 7.
  EXPECT_EQ(DecodePresetText("\xB7x"), "7");
}

TEST(PresetValue, ComposedAsWordNameAndDescriptionAndReadApart) {
  // The word is above 2^31, so it has to be written and read back as unsigned.
  const std::string value = ComposePresetValue(2158412035u, "Na\xB7me", "line\r\nnext");
  EXPECT_EQ(value, "2158412035\xA7Na\xB7\xB7me\xA7line\xB7N\xB7Knext");
  Preset preset;
  ASSERT_TRUE(ParsePresetValue(value, preset));
  EXPECT_EQ(preset.word, 2158412035u);
  EXPECT_EQ(preset.name, "Na\xB7\xB7me") << "names stay as stored";
  EXPECT_EQ(DecodePresetText(preset.description), "line\r\nnext");

  // A separator typed into the name ends the name there.
  ASSERT_TRUE(ParsePresetValue(ComposePresetValue(7, "left\xA7right", "text"), preset));
  EXPECT_EQ(preset.name, "left");
  EXPECT_EQ(preset.description, "right\xA7text");

  EXPECT_FALSE(ParsePresetValue("123\xA7only one separator", preset));
  EXPECT_FALSE(ParsePresetValue("", preset));
  // Both texts may be empty, but both separators have to be there.
  ASSERT_TRUE(ParsePresetValue("4294967295\xA7\xA7", preset));
  EXPECT_EQ(preset.word, 4294967295u);
  EXPECT_EQ(preset.name, "");
}

TEST(PresetValue, LongTextIsCutToWhatReadsBackExactly) {
  // 511 characters that all need escaping would take 1022 bytes; the value keeps 766.
  std::string description;
  while (description.size() < kPresetDescriptionBytes - 1) description += description.size() % 3 ? "\r\n" : "\xB7";
  description.resize(kPresetDescriptionBytes - 1);
  const std::string name(200, '\xB7');
  const std::string value = ComposePresetValue(4294967295u, name, description);
  EXPECT_LE(value.size(), kPresetValueMaxBytes);
  // Escape pairs are dropped two bytes at a time, so the best fit may end one byte under the
  // limit.
  EXPECT_GE(value.size(), kPresetValueMaxBytes - 1) << "cut no earlier than needed";
  Preset preset;
  ASSERT_TRUE(ParsePresetValue(value, preset));
  EXPECT_EQ(preset.name, std::string(2 * (kPresetNameBytes - 1), '\xB7')) << "the name's limit";
  const std::string shown = DecodePresetText(preset.description);
  EXPECT_EQ(description.compare(0, shown.size(), shown), 0) << "a cut, not a change";
  // A pair cut in half would leave a lone 0xB7, which decodes to itself and escapes to two bytes
  // again, so the texts would differ.
  EXPECT_EQ(EscapePresetText(shown), preset.description) << "no escape pair split";

  // Blanks at the very end would be trimmed by the file: they are not stored.
  EXPECT_EQ(ComposePresetValue(1, "n ", "d  "), "1\xA7n \xA7" "d");
  EXPECT_EQ(ComposePresetValue(1, "n", "   "), "1\xA7n\xA7");
}

TEST(PresetFile, DefaultsAreWrittenOnceUnlessTheMarkerIsBelowTwo) {
  ProfileDir profile;
  WriteDefaultPresets();
  const std::string first = FileBytes(profile);
  EXPECT_EQ(first.rfind("[Presets]\r\nItem1=1084674307\xA7" "128 Kbps Stereo (Fast / FM Radio)\xA7"
                        "128 Kbps is the internet MP3 'standard' for music and is comparable to FM "
                        "radio broadcast.\r\nItem2=1353105667\xA7",
                        0),
            0u)
      << first;
  EXPECT_NE(first.find("\r\nItem13=412602631\xA7" "48 Kbps Stereo\xA7" "48 Kbps creates files just "
                       "small enough to play in real time over a 56K modem connection.\r\nInit=2\r\n"),
            std::string::npos);
  ASSERT_EQ(InitMarker(), 2);

  // The marker set: deleting a default is permanent.
  ASSERT_EQ(DeletePreset(nullptr, 1, nullptr), 1);
  WriteDefaultPresets();
  EXPECT_EQ(ReadPresetValue(1), "");

  // A marker below 2 (or none that reads as a number) writes the thirteen again over
  // whatever they hold and leaves other presets alone.
  for (const char* marker : {"1", "-7", "two"}) {
    // The pass before left the marker at 2, so it is lowered again each time. Item2 is spoilt to
    // show the overwriting, and Item14 lies just outside the thirteen.
    ASSERT_TRUE(platform::ProfileWriteString("Presets", "Init", marker, "varomp3.ini"));
    ASSERT_TRUE(platform::ProfileWriteString("Presets", "Item2", "5\xA7mine\xA7", "varomp3.ini"));
    ASSERT_TRUE(platform::ProfileWriteString("Presets", "Item14", "6\xA7kept\xA7", "varomp3.ini"));
    WriteDefaultPresets();
    EXPECT_EQ(ReadPresetValue(2), ComposePresetValue(kDefaultPresets[1].word, kDefaultPresets[1].name,
                                                     kDefaultPresets[1].description))
        << marker;
    // Item1 was deleted before the loop and is back; its word has ten digits, so ten characters
    // are enough to compare.
    EXPECT_EQ(ReadPresetValue(1).substr(0, 10), "1084674307");
    EXPECT_EQ(ReadPresetValue(14), "6\xA7kept\xA7");
    EXPECT_EQ(InitMarker(), 2);
  }
}

TEST(PresetFile, AddTakesTheLowestFreeNumberAndDeleteLeavesAGap) {
  ProfileDir profile;
  EXPECT_EQ(AddPreset("first", "one", 1), 1);
  EXPECT_EQ(AddPreset("second", "two", 2), 2);
  EXPECT_EQ(AddPreset("third", "three", 3), 3);
  // The 1 says that a preset was deleted; it is not the preset's number.
  EXPECT_EQ(DeletePreset(nullptr, 2, nullptr), 1);
  EXPECT_EQ(ReadPresetValue(2), "");
  EXPECT_EQ(ReadPresetValue(3), "3\xA7third\xA7three") << "the others keep their numbers";
  // Number 2 is the gap left above. A null description is stored as empty text, with its separator
  // kept.
  EXPECT_EQ(AddPreset("fourth", nullptr, 4), 2);
  EXPECT_EQ(ReadPresetValue(2), "4\xA7" "fourth\xA7");
  // Nothing there, nothing deleted (and nothing asked).
  for (int number : {0, 5, 128, -1}) EXPECT_EQ(DeletePreset(nullptr, number, "caption"), 0) << number;
}

TEST(PresetFile, WithAllNumbersInUseNothingIsStored) {
  ProfileDir profile;
  std::string file = "[Presets]\r\n";
  for (int n = 1; n <= kPresetSlots; ++n) file += "Item" + std::to_string(n) + "=" + std::to_string(n) + "\xA7name\xA7\r\n";
  std::ofstream(profile.SettingsFile(), std::ios::binary) << file;
  EXPECT_EQ(FreePresetNumber(), 0);
  EXPECT_EQ(AddPreset("one too many", "", 1), 0);
  // A refused preset must leave the file as it was, byte for byte.
  EXPECT_EQ(FileBytes(profile), file);
}

TEST(PresetFile, WordsOfTwoToTheThirtyOneAndAboveAreFoundAgain) {
  ProfileDir profile;
  WriteDefaultPresets();
  // Bitrates from 256 Kbps up set the word's highest bit, since 128 units of 2 Kbps are 0x80 in
  // the top byte. Item4 at 256 and Item9 at 320 therefore lie beyond the signed range.
  EXPECT_EQ(settings::FindPresetByOptions(2158412035u), 4);
  EXPECT_EQ(settings::FindPresetByOptions(2695348489u), 9);
  const int top = AddPreset("top", "", 0xFFFFFFFFu);
  EXPECT_EQ(top, 14);
  EXPECT_EQ(settings::FindPresetByOptions(0xFFFFFFFFu), top);
  // Were stored words clamped on reading, 0xFFFFFFFF would come out as 0x7FFFFFFF and this search
  // would find item 14.
  EXPECT_EQ(settings::FindPresetByOptions(0x7FFFFFFFu), 0) << "no clamping to the signed range";
}

}  // namespace
}  // namespace dialog_tests
