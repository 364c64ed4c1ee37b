// The encoder's settings object, format check, enumeration and ApplyOptionsToSettings,
// checked against hand-worked cases of the format rules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "codec/apply_options.h"
#include "codec/encoder.h"
#include "codec/format_rules.h"
#include "frame/options_word.h"

namespace {
using namespace codec;

// Hands settings back through EncoderFree, so a test that stops at a failed ASSERT does not leak
// them.
struct SettingsFree {
  void operator()(EncoderSettings* s) const { EncoderFree(s); }
};
using SettingsPtr = std::unique_ptr<EncoderSettings, SettingsFree>;

// Builds settings through the selector calls rather than by writing fields; fields without an
// argument here keep their defaults. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
SettingsPtr MakeSettings(int32_t quality, bool noIntensity = false, bool oneChannel = false) {
  EncoderSettings* raw = nullptr;
  EXPECT_EQ(EncoderCreateSettings(&raw), nullptr);
  SettingsPtr settings(raw);
  EXPECT_EQ(EncoderSetSetting(raw, kSettingQuality, &quality), nullptr);
  if (noIntensity) {
    EXPECT_EQ(EncoderSetSetting(raw, kSettingNoIntensityStereo, nullptr), nullptr);
  }
  if (oneChannel) {
    EXPECT_EQ(EncoderSetSetting(raw, kSettingOneChannelFormats, nullptr), nullptr);
  }
  return settings;
}

SourceFormat Source(int32_t channels, float rateHz) {
  return SourceFormat{channels, rateHz, 1, 32768.0f, 0};
}

// All seven fields in one line, so a mismatch shows the whole object.
std::string Fields(const EncoderSettings& s) {
  return testing::PrintToString(std::vector<int32_t>{s.quality, s.noIntensityStereo, s.oneChannelFormats,
                                                     s.paddingMode, s.encoderFlag, s.headerBits, s.emphasisCode});
}

TEST(EncoderSettings, DefaultsAndSelectors) {
  EncoderSettings* s = nullptr;
  ASSERT_EQ(EncoderCreateSettings(&s), nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Fields(*s), Fields(EncoderSettings{9, 0, 0, 0, 1, 0, 0}));

  // 5 differs from the defaults of the four value fields (9, 0, 0, 0), so a selector that stored
  // nothing would show.
  const int32_t value = 5;
  EXPECT_EQ(EncoderSetSetting(s, kSettingQuality, &value), nullptr);
  EXPECT_EQ(EncoderSetSetting(s, kSettingPadding, &value), nullptr);
  EXPECT_EQ(EncoderSetSetting(s, kSettingHeaderBits, &value), nullptr);
  EXPECT_EQ(EncoderSetSetting(s, kSettingEmphasis, &value), nullptr);
  // The no-value selectors read no value: null is fine.
  const int32_t* neverRead = nullptr;
  EXPECT_EQ(EncoderSetSetting(s, kSettingNoIntensityStereo, neverRead), nullptr);
  EXPECT_EQ(EncoderSetSetting(s, kSettingOneChannelFormats, neverRead), nullptr);
  EXPECT_EQ(EncoderSetSetting(s, kSettingEncoderFlag, neverRead), nullptr);
  // The no-value selectors do not all set 1: the encoder flag starts at 1 and drops to 0, while
  // the other two go from 0 to 1.
  EXPECT_EQ(Fields(*s), Fields(EncoderSettings{5, 1, 1, 5, 0, 5, 5}));

  const EncoderSettings before = *s;
  // The value pointer is valid here, so the selector number alone causes the refusal. The copy
  // taken above shows that no refused call changed a field.
  for (int32_t refused : {1, 8, 9, -1, 1000}) {
    EXPECT_NE(EncoderSetSetting(s, refused, &value), nullptr) << refused;
  }
  EXPECT_NE(EncoderSetSetting(nullptr, kSettingQuality, &value), nullptr);
  EXPECT_NE(EncoderSetSetting(s, kSettingQuality, nullptr), nullptr);
  EXPECT_EQ(Fields(*s), Fields(before));
  EncoderFree(s);
  EncoderFree(nullptr);
}

// One row of the format rules. The channel count goes into both the source and the requested
// format. stereoCoding and hq are compared for accepted rows alone, so refused rows carry 0 as
// filler.
struct CheckCase {
  const char* name;
  int32_t channels;
  int32_t bitrateBps;
  float sourceRateHz;
  int32_t quality;
  bool noIntensity;
  bool accepted;
  float rateHz;  // the sample rate the check leaves, also on refusal
  int32_t stereoCoding;
  int32_t hq;
};

// Up to quality 6 the source rate is divided by whole numbers up to 6, looking for a candidate
// rate within the bitrate's row: 44100 / 2 = 22050 at 64000 bit/s. Otherwise the row's preferred
// rate is taken: for 40000 Hz at 24000 bit/s, 20000 is no candidate and the answer is 16000. From
// quality 7 the preferred rate is taken directly, which is why 44100 Hz at 320000 bit/s gives
// 44100 at quality 3 but 48000 at quality 9.
const CheckCase kCheckCases[] = {
    {"row 112000, divisor 1", 2, 128000, 44100, 3, false, true, 44100, 1, 0},
    {"divisor 2 reaches the row", 2, 64000, 44100, 3, false, true, 22050, 3, 1},
    {"no intensity drops bit 1", 2, 64000, 44100, 3, true, true, 22050, 1, 1},
    {"no divisor fits: preferred", 2, 64000, 32000, 3, false, true, 22050, 3, 1},
    {"preferred above the source", 2, 128000, 22050, 3, false, true, 44100, 1, 0},
    {"quality 9: no search, HQ", 2, 128000, 48000, 9, false, true, 44100, 1, 1},
    {"quality 7: no search, row HQ", 2, 64000, 44100, 7, false, true, 22050, 3, 1},
    {"quality 6 still searches", 2, 64000, 48000, 6, false, true, 24000, 3, 1},
    {"quality 2: HQ 0", 2, 64000, 44100, 2, false, true, 22050, 3, 0},
    {"divisor 3 from 48000 at 16000", 1, 24000, 48000, 3, false, true, 24000, 0, 1},
    {"divisor above 6 never tried", 1, 8000, 96000, 3, false, true, 8000, 0, 1},
    {"divisor 6 from 48000", 1, 8000, 48000, 3, false, true, 8000, 0, 1},
    {"non-candidate quotient skipped", 1, 24000, 40000, 3, false, true, 16000, 0, 1},
    {"fractional source never divides", 2, 128000, 44100.5f, 3, false, true, 44100, 1, 0},
    {"two channels 16000 refused", 2, 16000, 44100, 3, false, false, 0, 0, 0},
    {"two channels 8000 refused", 2, 8000, 8000, 9, false, false, 0, 0, 0},
    {"one channel 16000 valid", 1, 16000, 44100, 9, false, true, 16000, 0, 1},
    {"one channel 8000 lowest valid", 1, 8000, 44100, 9, false, true, 8000, 0, 1},
    {"320000 one channel", 1, 320000, 44100, 3, false, true, 44100, 0, 0},
    {"320000 two channels, search keeps 44100", 2, 320000, 44100, 3, false, true, 44100, 0, 0},
    {"320000 two channels, quality 9", 2, 320000, 44100, 9, false, true, 48000, 0, 1},
    {"320000 two channels, 48000 source", 2, 320000, 48000, 3, false, true, 48000, 0, 0},
    {"mid-row bitrate 144000", 2, 144000, 44100, 3, false, true, 44100, 1, 0},
};

TEST(EncoderCheckFormat, RulesTable) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.name);
    SettingsPtr settings = MakeSettings(c.quality, c.noIntensity);
    EncoderFormat format{};
    format.channels = c.channels;
    format.bitrateBps = c.bitrateBps;
    // Odd starting values tell written fields from untouched ones: the rate must be replaced in
    // each case, by 0 on refusal, while 77 must survive a refusal and crc must stay 1 throughout.
    format.crc = 1;
    format.sampleRateHz = 1234;
    format.stereoCoding = 77;
    format.hq = 77;
    EncoderResult result = EncoderCheckFormat(Source(c.channels, c.sourceRateHz), format, settings.get());
    EXPECT_EQ(result == nullptr, c.accepted);
    EXPECT_EQ(format.sampleRateHz, c.rateHz);
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.bitrateBps, c.bitrateBps);
    EXPECT_EQ(format.crc, 1);
    if (c.accepted) {
      EXPECT_EQ(format.stereoCoding, c.stereoCoding);
      EXPECT_EQ(format.hq, c.hq);
    } else {
      EXPECT_STREQ(result->text, "bitrate invalid for this mode");
      EXPECT_EQ(format.stereoCoding, 77) << "a refusal leaves the rest alone";
    }
  }
}

// Probes one step outside each end of the bitrate range; the table above has 8000 and 320000
// themselves accepted, so both limits are inclusive. Results are asserted non-null before their
// text is read.
TEST(EncoderCheckFormat, BitrateBoundsAndDefaults) {
  EncoderFormat format{};
  format.channels = 1;
  format.bitrateBps = 7999;
  EncoderResult low = EncoderCheckFormat(Source(1, 44100), format, nullptr);
  ASSERT_NE(low, nullptr);
  EXPECT_STREQ(low->text, "bitrates < 8000 not supported by ISO MPEG Layer-3");
  format.bitrateBps = 320001;
  EncoderResult high = EncoderCheckFormat(Source(1, 44100), format, nullptr);
  ASSERT_NE(high, nullptr);
  EXPECT_STREQ(high->text, "bitrates > 320000 not supported by ISO MPEG Layer-3");

  // Null settings mean quality 9: no search and HQ 1.
  format.channels = 2;
  format.bitrateBps = 128000;
  EXPECT_EQ(EncoderCheckFormat(Source(2, 48000), format, nullptr), nullptr);
  EXPECT_EQ(format.sampleRateHz, 44100.0f);
  EXPECT_EQ(format.hq, 1);
}

// Copies the returned array into a vector, so that it can be freed here and callers own nothing.
// The call must succeed and return a non-null array even when it offers no formats, as the empty
// cases below require.
std::vector<EncoderFormat> Enumerate(float rateHz, int32_t channels, const EncoderSettings* settings) {
  uint32_t count = 12345;
  EncoderFormat* array = nullptr;
  EXPECT_EQ(EncoderEnumerateFormats(rateHz, channels, settings, &count, &array), nullptr);
  EXPECT_NE(array, nullptr);
  std::vector<EncoderFormat> formats(array, array + count);
  EncoderFree(array);
  return formats;
}

std::vector<EncoderFormat> AtBitrate(const std::vector<EncoderFormat>& all, int32_t channels,
                                     int32_t bitrateBps) {
  std::vector<EncoderFormat> out;
  for (const EncoderFormat& f : all) {
    if (f.channels == channels && f.bitrateBps == bitrateBps) out.push_back(f);
  }
  return out;
}

TEST(EncoderEnumerateFormats, StereoSourceQuality3) {
  SettingsPtr settings = MakeSettings(3);
  const std::vector<EncoderFormat> all = Enumerate(44100, 2, settings.get());
  std::vector<EncoderFormat> at20 = AtBitrate(all, 2, 20000);
  ASSERT_EQ(at20.size(), 1u);
  EXPECT_EQ(at20[0].sampleRateHz, 11025.0f);
  EXPECT_EQ(at20[0].preferred, 1);
  EXPECT_EQ(at20[0].stereoCoding, 3);
  EXPECT_EQ(at20[0].hq, 1);
  // At 32000 bit/s quality 7 also offers 12000 and 16000, but neither divides 44100 evenly.
  // Quality 3 leaves just 11025 = 44100 / 4, unmarked because 16000 is the preferred rate.
  std::vector<EncoderFormat> at32 = AtBitrate(all, 2, 32000);
  ASSERT_EQ(at32.size(), 1u);
  EXPECT_EQ(at32[0].sampleRateHz, 11025.0f);
  EXPECT_EQ(at32[0].preferred, 0);
  // Without the one-channel setting a stereo source is offered stereo formats only. The list stops
  // at 256000 although EncoderCheckFormat accepts 320000.
  for (const EncoderFormat& f : all) {
    EXPECT_EQ(f.channels, 2);
    EXPECT_LE(f.bitrateBps, 256000);
    EXPECT_EQ(f.crc, 0);
    EXPECT_EQ(f.timeStamp, 0);
    EXPECT_EQ(f.reserved[0], 0);
    EXPECT_EQ(f.reserved[1], 0);
  }
}

// Same source and bitrate as in the quality 3 test, but the list is no longer limited to whole
// fractions of the source rate: 12000 and 16000 join 11025, in ascending order.
TEST(EncoderEnumerateFormats, Quality7OffersEveryRateInRange) {
  SettingsPtr settings = MakeSettings(7);
  std::vector<EncoderFormat> at32 = AtBitrate(Enumerate(44100, 2, settings.get()), 2, 32000);
  ASSERT_EQ(at32.size(), 3u);
  EXPECT_EQ(at32[0].sampleRateHz, 11025.0f);
  EXPECT_EQ(at32[1].sampleRateHz, 12000.0f);
  EXPECT_EQ(at32[2].sampleRateHz, 16000.0f);
  EXPECT_EQ(at32[0].preferred + at32[1].preferred, 0);
  EXPECT_EQ(at32[2].preferred, 1);
}

TEST(EncoderEnumerateFormats, OrderAndRanges) {
  SettingsPtr settings = MakeSettings(9, false, true);
  const std::vector<EncoderFormat> all = Enumerate(48000, 2, settings.get());
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().channels, 1);
  EXPECT_EQ(all.front().bitrateBps, 8000);
  EXPECT_EQ(all.front().sampleRateHz, 8000.0f);
  for (size_t i = 1; i < all.size(); ++i) {
    const EncoderFormat& a = all[i - 1];
    const EncoderFormat& b = all[i];
    // Sorted by channels, then bitrate, then sample rate. The comparison is strict, so a duplicate
    // row fails too.
    const bool ascending = a.channels < b.channels ||
                           (a.channels == b.channels && (a.bitrateBps < b.bitrateBps ||
                                                         (a.bitrateBps == b.bitrateBps && a.sampleRateHz < b.sampleRateHz)));
    EXPECT_TRUE(ascending) << i;
  }
  for (const EncoderFormat& f : all) {
    if (f.channels == 1) {
      EXPECT_LE(f.bitrateBps, 128000);
      EXPECT_EQ(f.stereoCoding, 0);
    } else {
      EXPECT_GE(f.bitrateBps, 20000);
    }
    // Every offered row passes the check with the same coding and HQ.
    EncoderFormat checked{};
    // The rate is left at 0 because the check chooses its own: at quality 9 that is the row's
    // preferred rate, which need not be f's. Hence coding and HQ are compared but the rate is not.
    checked.channels = f.channels;
    checked.bitrateBps = f.bitrateBps;
    EXPECT_EQ(EncoderCheckFormat(Source(2, 48000), checked, settings.get()), nullptr);
    EXPECT_EQ(checked.stereoCoding, f.stereoCoding);
    EXPECT_EQ(checked.hq, f.hq);
  }
  // 18000 is a candidate (one channel), 144000 is not.
  EXPECT_FALSE(AtBitrate(all, 1, 18000).empty());
  // Being absent here does not make a bitrate invalid: the rules table has the check accept two
  // channels at 144000 and 320000. The enumeration offers a narrower set.
  EXPECT_TRUE(AtBitrate(all, 2, 144000).empty());
  EXPECT_TRUE(AtBitrate(all, 2, 320000).empty());
}

// An unusable source is not an error: Enumerate still expects a null result and a non-null array,
// and the list is just empty. 7999 lies one below the lowest rate.
TEST(EncoderEnumerateFormats, SourcesThatYieldLittleOrNothing) {
  SettingsPtr q9 = MakeSettings(9);
  EXPECT_TRUE(Enumerate(7999, 1, q9.get()).empty());
  EXPECT_TRUE(Enumerate(8000, 2, q9.get()).empty()) << "no two-channel format below 11025 Hz";
  EXPECT_TRUE(Enumerate(44100, 3, q9.get()).empty());
  EXPECT_TRUE(Enumerate(44100, 0, q9.get()).empty());
  EXPECT_TRUE(Enumerate(std::nanf(""), 2, q9.get()).empty());
  EXPECT_TRUE(Enumerate(-44100, 2, q9.get()).empty());
  const std::vector<EncoderFormat> mono8k = Enumerate(8000, 1, q9.get());
  // Only the first row reaches down to 8000 Hz; from 16000 bit/s the rows start at 11025.
  ASSERT_EQ(mono8k.size(), 1u);
  EXPECT_EQ(mono8k[0].bitrateBps, 8000);
  EXPECT_EQ(mono8k[0].sampleRateHz, 8000.0f);
  // One-channel source: only one-channel formats even with the field set.
  SettingsPtr oneChannel = MakeSettings(9, false, true);
  for (const EncoderFormat& f : Enumerate(44100, 1, oneChannel.get())) EXPECT_EQ(f.channels, 1);
  // Null settings are the defaults (quality 9, no one-channel formats).
  for (const EncoderFormat& f : Enumerate(44100, 2, nullptr)) EXPECT_EQ(f.channels, 2);
}

struct ApplyCase {
  options::OptionsWord word;
  EncoderSettings expected;
};

TEST(ApplyOptionsToSettings, WordToSettings) {
  using namespace options;
  const OptionsWord allFlags = Set(Set(Set(0, OriginalBit, 1), CopyrightBit, 1), PrivateBit, 1);
  const ApplyCase cases[] = {
      {DefaultOptionsWord, {3, 1, 0, 0, 1, 0, 0}},
      {Set(Set(0, Padding, 3), Emphasis, 3), {0, 0, 1, 2, 1, 0, 3}},
      {Set(Set(0, Padding, 2), Emphasis, 2), {0, 0, 1, 2, 1, 0, 3}},
      {Set(Set(Set(0, Padding, 1), Emphasis, 1), Quality, 15), {15, 0, 1, 1, 1, 0, 1}},
      {allFlags, {0, 0, 1, 0, 1, 7, 0}},
      {Set(0, OriginalBit, 1), {0, 0, 1, 0, 1, 4, 0}},
      {Set(0, CopyrightBit, 1), {0, 0, 1, 0, 1, 2, 0}},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    // New settings start at quality 9, so the rows that expect quality 0 show that zeros in the
    // word are written too.
    EncoderSettings* s = nullptr;
    ASSERT_EQ(EncoderCreateSettings(&s), nullptr);
    ApplyOptionsToSettings(s, c.word);
    EXPECT_EQ(Fields(*s), Fields(c.expected));
    EncoderFree(s);
  }
}

}  // namespace
