// The settings readers over a real settings file: what each caller takes from section
// "MP3 Filter", the presence marker, the number rule and the preset lookup.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "frame/options_word.h"
#include "frame/settings.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

namespace {

using namespace options;
using settings::SettingsCaller;
using testing_support::ProfileDir;

void WriteSettings(const ProfileDir& profile, const std::string& lines) {
  std::ofstream(profile.SettingsFile(), std::ios::binary) << lines;
}

struct ApplyCase {
  const char* name;
  const char* file;  // section "MP3 Filter" body, null for no file
  int channels;
  SettingsCaller caller;
  OptionsWord start;
  OptionsWord expected;
};

// Start words and expectations are written out in hex so that a wrong bit shows.
const ApplyCase kApplyCases[] = {
    // No file: every key at its default. From the default word, StereoMode 1 -> 0,
    // NoIntStereoQ 1 -> 0, Huffman 0 -> 1; ShowPrefOnly stays for the dialog.
    {"defaults, dialog", nullptr, 2, SettingsCaller::GetOptions, 0x40a6d103u, 0x40a78103u},
    // The stream paths read ShowPrefOnly (default 0) too; FromStream stays.
    {"defaults, save", nullptr, 2, SettingsCaller::OpenOutput, 0x40aed103u, 0x40ab8103u},
    // Opening reads neither StereoMode nor Huffman: they keep the start word's 0.
    {"defaults, open", nullptr, 2, SettingsCaller::OpenInput, 0x80080000u, 0x800a8103u},
    {"defaults, open mono", nullptr, 1, SettingsCaller::OpenInput, 0x80080000u, 0x80088103u},
    // Every other bit stays, whatever it holds.
    {"other bits", nullptr, 1, SettingsCaller::GetOptions, 0xFFFFFFFFu, 0xFFFD8103u},
    // A one-channel source never consults StereoMode.
    {"mono ignores StereoMode", "StereoMode=3\r\n", 1, SettingsCaller::GetOptions, 0x40a6d103u,
     0x40a58103u},
    // Three or no channels: not two channels, but StereoMode is still read.
    {"three channels", "StereoMode=3\r\n", 3, SettingsCaller::GetOptions, 0x40a6d103u,
     0x40a5b103u},
    {"no channels", "StereoMode=3\r\n", 0, SettingsCaller::OpenOutput, 0x40a6d103u, 0x40a1b103u},
    // Conversions: Huffman any non-zero -> 1, CRC its lowest bit, Quality its low four.
    {"Huffman 2, CRC 2, Quality 12", "Huffman=2\r\nCRC=2\r\nQuality=12\r\n", 2,
     SettingsCaller::GetOptions, 0x40a6d103u, 0x40a7800cu},
    {"wide values cut", "StereoMode=6\r\nQuality=17\r\nPadding=7\r\nEmphasis=-1\r\n", 2,
     SettingsCaller::GetOptions, 0u, 0x0003a1f1u},
    {"every key set",
     "StereoMode=1\r\nHuffman=0\r\nShowPrefOnly=5\r\nQuality=9\r\nPadding=2\r\nEmphasis=1\r\n"
     "CRC=0\r\nOriginalBit=1\r\nCopyrightBit=1\r\nPrivateBit=1\r\nNoIntStereoQ=1\r\n"
     "NoDownmixQ=0\r\n",
     2, SettingsCaller::OpenOutput, 0u, 0x00065e69u},
    {"open ignores StereoMode and Huffman", "StereoMode=3\r\nHuffman=1\r\nShowPrefOnly=1\r\n", 2,
     SettingsCaller::OpenInput, 0x80080000u, 0x800e8103u},
    // A number that is not one reads as 0; Huffman "-1" is non-zero.
    {"odd texts", "Quality=abc\r\nHuffman=-1\r\nNoDownmixQ=x\r\n", 2, SettingsCaller::GetOptions,
     0u, 0x00020100u | 0x00010000u},
};

TEST(ApplySettingsToOptions, FillsTheFieldsEachCallerReads) {
  for (const ApplyCase& c : kApplyCases) {
    SCOPED_TRACE(c.name);
    ProfileDir profile;
    if (c.file != nullptr) WriteSettings(profile, std::string("[MP3 Filter]\r\n") + c.file);
    OptionsWord word = c.start;
    settings::ApplySettingsToOptions(word, c.channels, c.caller);
    EXPECT_EQ(word, c.expected) << std::hex << "got 0x" << word << ", want 0x" << c.expected;
    EXPECT_EQ(word & SampleRateCode.Mask(), c.start & SampleRateCode.Mask())
        << "the sample-rate code is each caller's own business";
  }
}

TEST(SettingsWereSaved, IsThePresenceOfStereoMode) {
  struct Case {
    const char* file;
    bool saved;
  } const cases[] = {
      {nullptr, false},
      {"[MP3 Filter]\r\nHuffman=1\r\n", false},
      {"[MP3 Filter]\r\nStereoMode=0\r\n", true},
      {"[mp3 filter]\r\nSTEREOMODE=2\r\n", true},
      {"[MP3 Filter]\r\nStereoMode=-1\r\n", false},  // reads as the absence marker
      {"[MP3 Filter]\r\nStereoMode=\r\n", false},    // an empty value reads as the default
      {"[Presets]\r\nStereoMode=1\r\n", false},
  };
  for (const Case& c : cases) {
    ProfileDir profile;
    if (c.file != nullptr) WriteSettings(profile, c.file);
    EXPECT_EQ(settings::SettingsWereSaved(), c.saved) << (c.file ? c.file : "no file");
  }
}

TEST(SettingsWereSaved, OneChannelSaveOnAFreshFileLeavesItUnsaved) {
  ProfileDir profile;
  // What the dialog's OK writes for a one-channel word: everything but StereoMode.
  for (const char* key : {"ShowPrefOnly", "Huffman", "Quality", "SampleRate"}) {
    ASSERT_TRUE(platform::ProfileWriteString(settings::kFilterSection, key, "1",
                                             settings::kFileName));
  }
  EXPECT_FALSE(settings::SettingsWereSaved());
}

TEST(ReadSavedSampleRateHz, DefaultsTo44100) {
  ProfileDir profile;
  EXPECT_EQ(settings::ReadSavedSampleRateHz(), 44100u);
  WriteSettings(profile, "[MP3 Filter]\r\nSampleRate=22050\r\n");
  EXPECT_EQ(settings::ReadSavedSampleRateHz(), 22050u);
}

TEST(ReadNumberModulo32, OneRuleForNumbersInText) {
  struct Case {
    const char* text;
    uint32_t value;
  } const cases[] = {
      {"", 0},
      {"abc", 0},
      {"42", 42},
      {" \t\r\n\v\f42", 42},
      {"+12x", 12},
      {"-1", 0xFFFFFFFFu},
      {"+-1", 0},
      {"- 1", 0},
      {"4294967295", 0xFFFFFFFFu},
      {"4294967296", 0},
      {"99999999999", 1215752191u},  // 99999999999 - 23 * 2^32
      {"2158412035\xA7Name\xA7Text", 2158412035u},
      {"-2136555261", 2158412035u},  // the same bits written as a negative number
      {"0x10", 0},
      {"007", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(settings::ReadNumberModulo32(c.text), c.value) << c.text;
  EXPECT_EQ(settings::ReadNumberModulo32(nullptr), 0u);
}

TEST(FindPresetByOptions, ReturnsTheLowestMatchingItem) {
  ProfileDir profile;
  EXPECT_EQ(settings::FindPresetByOptions(2158412035u), 0) << "no file";

  WriteSettings(profile,
                "[Presets]\r\n"
                "Init=2\r\n"
                "Item1=1084674307\xA7" "128\xA7" "desc\r\n"
                "Item2=\r\n"
                "Item9=2158412035\xA7" "Later\xA7" "x\r\n"
                "Item4=2158412035\xA7" "First\xA7" "x\r\n"
                "Item5=21584120350\xA7" "Longer number\xA7" "x\r\n"
                "Item127=71647497\xA7" "Last\xA7" "x\r\n"
                "Item128=1\xA7" "Beyond\xA7" "x\r\n"
                "Item6=-2136555261\xA7" "Negative\xA7" "x\r\n");
  struct Case {
    uint32_t word;
    int item;
  } const cases[] = {
      {2158412035u, 4},   // items 4, 6 and 9 match: the lowest number wins
      {1084674307u, 1},
      {71647497u, 127},
      {1u, 0},            // Item128 is beyond the preset range
      {0u, 0},            // Item2 is empty, not the number 0
      {2158412036u, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::FindPresetByOptions(c.word), c.item) << c.word;
  }
}

TEST(FindPresetByOptions, ReadsAtMost766CharactersOfAValue) {
  ProfileDir profile;
  // 766 characters of blanks-free padding after a number still hold the number; a
  // number that starts beyond the 766th character is never seen.
  std::string longName(900, 'n');
  std::string late(770, '0');
  late += "5";
  WriteSettings(profile, "[Presets]\r\nItem1=" + late + "\r\nItem2=5\xA7" + longName + "\r\n");
  EXPECT_EQ(settings::FindPresetByOptions(5u), 2);
  EXPECT_EQ(settings::FindPresetByOptions(0u), 1) << "the cut value reads as 0";
}

}  // namespace
