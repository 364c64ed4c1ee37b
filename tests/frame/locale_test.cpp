// Settings read the same under a process locale other than "C": a decimal comma and the
// Turkish rules for i and I must not change how numbers or names in the file are read.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

#include "frame/options_word.h"
#include "frame/settings.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ProfileDir;

class UnderLocale : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_ALL, GetParam()) == nullptr) {
      GTEST_SKIP() << GetParam() << " is not installed (scripts/setup generates it)";
    }
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(UnderLocale, SettingsReadAsInTheCLocale) {
  ProfileDir profile;
  // Upper-case names against the code's "Item1", "Quality", ...: in a Turkish locale a
  // locale-aware comparison would not match I with i.
  std::ofstream(profile.SettingsFile(), std::ios::binary)
      << "[MP3 FILTER]\r\nSTEREOMODE=1\r\nQUALITY=9\r\nINVALID=1,5\r\n"
         "[PRESETS]\r\nITEM1=2158412035\xA7Name\xA7Text\r\n";

  EXPECT_TRUE(settings::SettingsWereSaved());
  options::OptionsWord word = options::DefaultOptionsWord;
  settings::ApplySettingsToOptions(word, 2, settings::SettingsCaller::GetOptions);
  EXPECT_EQ(options::Get(word, options::Quality), 9u);
  EXPECT_EQ(platform::ProfileGetInt("mp3 filter", "invalid", 0, settings::kFileName), 1u)
      << "no decimal comma";
  EXPECT_EQ(settings::FindPresetByOptions(2158412035u), 1);

  char text[16];
  std::snprintf(text, sizeof(text), "%u", 2158412035u);
  EXPECT_STREQ(text, "2158412035") << "no digit grouping";
  EXPECT_EQ(settings::ReadNumberModulo32(text), 2158412035u);
  EXPECT_EQ(settings::ReadNumberModulo32("\xA0" "5"), 0u) << "only C blanks are skipped";

  ASSERT_TRUE(platform::ProfileWriteString("mp3 filter", "quality", "4", settings::kFileName));
  EXPECT_EQ(platform::ProfileGetInt("MP3 Filter", "Quality", 0, settings::kFileName), 4u);
}

INSTANTIATE_TEST_SUITE_P(Locales, UnderLocale,
                         ::testing::Values("de_DE.UTF-8", "tr_TR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(0, 5);
                         });

}  // namespace
