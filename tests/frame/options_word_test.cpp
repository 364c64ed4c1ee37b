// The options word: sample-rate codes, bitrate units, field groups and the default word,
// and words of 2^31 and above surviving a trip through decimal text.
#include <gtest/gtest.h>

#include <cstdio>

#include "frame/options_word.h"
#include "frame/settings.h"

namespace {

using namespace options;

// The rate is the base's lowest rate doubled once per multiplier step: base 2 with multiplier 2
// gives 11025 * 4 = 44100 Hz.
TEST(OptionsWord, SampleRateOfEveryCode) {
  const uint32_t expectedHz[4][4] = {
      {6000, 12000, 24000, 48000},
      {8000, 16000, 32000, 64000},
      {11025, 22050, 44100, 88200},
      {0, 0, 0, 0},  // base code 3 is 0 Hz whatever the multiplier
  };
  for (uint32_t base = 0; base < 4; ++base) {
    for (uint32_t multiplier = 0; multiplier < 4; ++multiplier) {
      // Starting from all ones shows that Set clears the old field bits before it writes, and that
      // the reader ignores the other fields.
      OptionsWord word = Set(Set(0xFFFFFFFFu, RateBase, base), RateMultiplier, multiplier);
      EXPECT_EQ(OptionsGetSampleRate(word), expectedHz[base][multiplier]) << base << multiplier;
    }
  }
}

// A rate without a code answers 0 and must leave the word alone. 96000 would be 6000 doubled four
// times, but the multiplier ends at 3; 0 is refused although base code 3 reads back as 0 Hz.
TEST(OptionsWord, SetSampleRateTakesOnlyRatesWithACode) {
  struct Case {
    uint32_t rateHz;
    int result;
    uint32_t base;
    uint32_t multiplier;
  } const cases[] = {
      {44100, 1, 2, 2}, {8000, 1, 1, 0},  {48000, 1, 0, 3}, {11025, 1, 2, 0},
      {12000, 1, 0, 1}, {16000, 1, 1, 1}, {22050, 1, 2, 1}, {24000, 1, 0, 2},
      {32000, 1, 1, 2}, {6000, 1, 0, 0},  {64000, 1, 1, 3}, {88200, 1, 2, 3},
      {96000, 0, 0, 0}, {22000, 0, 0, 0}, {0, 0, 0, 0},     {44101, 0, 0, 0},
  };
  // All zeros and all ones between them catch a code bit that is not set and one that is not
  // cleared; the other two words mix both.
  for (OptionsWord start : {0u, 0xFFFFFFFFu, DefaultOptionsWord, 0x12345678u}) {
    for (const Case& c : cases) {
      OptionsWord word = start;
      EXPECT_EQ(OptionsSetSampleRate(word, c.rateHz), c.result) << c.rateHz;
      if (c.result == 0) {
        EXPECT_EQ(word, start) << c.rateHz << ": every bit stays";
        continue;
      }
      EXPECT_EQ(Get(word, RateBase), c.base) << c.rateHz;
      EXPECT_EQ(Get(word, RateMultiplier), c.multiplier) << c.rateHz;
      EXPECT_EQ(word & ~SampleRateCode.Mask(), start & ~SampleRateCode.Mask());
      EXPECT_EQ(OptionsGetSampleRate(word), c.rateHz);
    }
  }
}

// The field holds kbps / 2 rounded down, so an odd rate loses one: 129 is stored as 64 and reads
// back as 128. The highest rate that survives is 510; 512 / 2 = 256 no longer fits in 8 bits and
// leaves 0.
TEST(OptionsWord, BitrateIsKeptInUnitsOfTwoKbps) {
  struct Case {
    uint32_t kbps;
    uint32_t field;
  } const cases[] = {{129, 64}, {128, 64}, {8, 4}, {320, 160}, {1, 0}, {510, 255}, {511, 255},
                     {512, 0} /* 8 bits: modulo 256 */};
  for (const Case& c : cases) {
    OptionsWord word = SetBitrateKbps(0x00FFFFFFu, c.kbps);
    EXPECT_EQ(Get(word, Bitrate), c.field) << c.kbps;
    EXPECT_EQ(word & 0x00FFFFFFu, 0x00FFFFFFu) << "the other 24 bits stay";
    EXPECT_EQ(BitrateKbps(word), c.field * 2);
    EXPECT_EQ(BitrateBps(word), c.field * 2000);
  }
}

TEST(OptionsWord, FieldsFallIntoTheirGroups) {
  const Field formatFields[] = {StereoMode, Huffman, TwoChannels, RateMultiplier, RateBase, Bitrate};
  const Field optionFields[] = {Quality,    Padding,      Emphasis,     CRC,
                                OriginalBit, CopyrightBit, PrivateBit,  NoIntStereoQ,
                                NoDownmixQ, ShowPrefOnly, FromStream};
  // Collects the masks seen so far, across both groups.
  uint32_t all = 0;
  for (const Field& f : formatFields) {
    EXPECT_EQ(f.Mask() & FormatFieldsMask, f.Mask()) << f.shift;
    all |= f.Mask();
  }
  for (const Field& f : optionFields) {
    EXPECT_EQ(f.Mask() & OptionFieldsMask, f.Mask()) << f.shift;
    // The format masks are already in the sum, so this catches an overlap with either group. A new
    // field has to take its bits from an existing one, as none are free.
    EXPECT_EQ(all & f.Mask(), 0u) << "fields overlap at " << f.shift;
    all |= f.Mask();
  }
  EXPECT_EQ(all, 0xFFFFFFFFu) << "all 32 bits are assigned";
}

TEST(OptionsWord, SetWritesOnlyItsFieldAndMasksTheValue) {
  EXPECT_EQ(Set(0xFFFFFFFFu, StereoMode, 0), 0xFFFFCFFFu);
  // 7 is binary 111; the two-bit field at bit 12 keeps 11, which gives 0x3000 and does not spill
  // into bit 14.
  EXPECT_EQ(Set(0u, StereoMode, 7), 0x3000u) << "value cut to the field's width";
  EXPECT_EQ(Set(0u, Quality, 12), 12u);
  // The top bit of the word belongs to Bitrate, so the shift down must be unsigned: 0x80 comes
  // back as 128, not as a negative number.
  EXPECT_EQ(Get(0x80000000u, Bitrate), 128u);
}

TEST(OptionsWord, DefaultWordFieldByField) {
  EXPECT_EQ(DefaultOptionsWord, 1084674307u);
  struct Case {
    Field field;
    uint32_t value;
  } const cases[] = {
      {Bitrate, 64},    {RateBase, 2},    {RateMultiplier, 2}, {FromStream, 0},
      {ShowPrefOnly, 1}, {TwoChannels, 1}, {Huffman, 0},        {NoDownmixQ, 1},
      {NoIntStereoQ, 1}, {StereoMode, 1},  {PrivateBit, 0},     {CopyrightBit, 0},
      {OriginalBit, 0},  {CRC, 1},         {Emphasis, 0},       {Padding, 0},
      {Quality, 3},
  };
  // Built up from zero, so a non-zero field missing from the table would make the final comparison
  // fail.
  OptionsWord rebuilt = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(Get(DefaultOptionsWord, c.field), c.value) << c.field.shift;
    rebuilt = Set(rebuilt, c.field, c.value);
  }
  EXPECT_EQ(rebuilt, DefaultOptionsWord);
  EXPECT_EQ(OptionsGetSampleRate(DefaultOptionsWord), 44100u);
  EXPECT_EQ(BitrateKbps(DefaultOptionsWord), 128u);
}

// Words are stored as unsigned decimal text; a clamping reader would turn every word
// from 2^31 up into 0x7fffffff. A stride through the upper half (odd, so every bit
// position varies), plus its ends, must read back bit for bit.
TEST(OptionsWord, WordsFromTwoToTheThirtyOneUpReadBackFromDecimal) {
  auto roundTrip = [](uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u", word);
    return settings::ReadNumberModulo32(text);
  };
  // Both ends of the upper half, words used as presets, and 0x7FFFFFFF as the last value below it.
  for (uint32_t word : {0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu, 2158412035u,
                        2695348489u, 0x7FFFFFFFu}) {
    EXPECT_EQ(roundTrip(word), word);
  }
  constexpr uint32_t kStride = 8191;  // ~262000 words over the upper half
  uint32_t mismatches = 0;
  // The counter is 64 bits wide because a 32-bit one would wrap past 0xFFFFFFFF and the loop would
  // never end.
  for (uint64_t word = 0x80000000u; word <= 0xFFFFFFFFu; word += kStride) {
    // Counted instead of expected one by one, so a broken reader gives one failure and not
    // thousands.
    if (roundTrip(static_cast<uint32_t>(word)) != word) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
