// The encoder's format rules as constant tables: one FormatRules table per channel count,
// the candidate bitrates and the candidate sample rates, and the row lookup.
#pragma once
#include <cstddef>
#include <cstdint>

namespace codec {

// One row covers the bitrates from minBitrateBps up to the next row's minimum. A row with
// preferredRateHz 0 says that no format exists in that range.
struct FormatRule {
  int32_t minBitrateBps;
  int32_t lowestRateHz;
  int32_t preferredRateHz;
  int32_t highestRateHz;
  bool intensityStereo;
  bool midSideStereo;
  bool hq;
};

struct FormatRuleTable {
  const FormatRule* rows;
  size_t count;
};

constexpr FormatRule kOneChannelRules[] = {
    {8000, 8000, 8000, 11025, false, false, true},
    {16000, 11025, 16000, 16000, false, false, true},
    {24000, 16000, 16000, 24000, false, false, true},
    {32000, 22050, 22050, 24000, false, false, true},
    {40000, 22050, 22050, 24000, false, false, true},
    {48000, 22050, 32000, 44100, false, false, false},
    {64000, 32000, 44100, 48000, false, false, false},
    {320000, 32000, 44100, 48000, false, false, false},
};

constexpr FormatRule kTwoChannelRules[] = {
    {8000, 0, 0, 0, false, false, false},  // no two-channel format below 20000 bit/s
    {20000, 11025, 11025, 12000, true, true, true},
    {24000, 11025, 11025, 12000, true, true, true},
    {32000, 11025, 16000, 16000, true, true, true},
    {40000, 22050, 22050, 24000, true, true, true},
    {48000, 22050, 22050, 24000, true, true, true},
    {64000, 22050, 22050, 24000, true, true, true},
    {80000, 22050, 22050, 32000, true, true, false},
    {96000, 32000, 32000, 44100, true, true, false},
    {112000, 32000, 44100, 48000, false, true, false},
    {160000, 32000, 44100, 48000, false, false, false},
    {320000, 32000, 48000, 48000, false, false, false},
};

// The bitrates the enumeration offers, in this order. 18000 is here on purpose; 144000,
// 224000 and 320000 are not.
constexpr int32_t kCandidateBitratesBps[] = {8000,  16000, 18000,  20000,  24000,  32000,
                                             40000, 48000, 56000,  64000,  80000,  96000,
                                             112000, 128000, 160000, 192000, 256000};
static_assert(sizeof(kCandidateBitratesBps) / sizeof(kCandidateBitratesBps[0]) == 17,
              "seventeen candidate bitrates");

// The nine sample rates the encoder accepts, ascending.
constexpr int32_t kCandidateRatesHz[] = {8000, 11025, 12000, 16000, 22050,
                                         24000, 32000, 44100, 48000};
static_assert(sizeof(kCandidateRatesHz) / sizeof(kCandidateRatesHz[0]) == 9, "nine rates");

// The lowest source rate the encoder takes. Below it one source sample spans more output
// than the stream's end can hold: the flush, which pads whole source samples, cuts the
// last frames (a save of 2 s at 35 Hz to 44.1 kHz, 128 kbit/s, kept 1.46 s) or, at the
// lowest rates, pads seconds of silence. Measured at all nine output rates and every
// bitrate (mono; stereo at each rate's lowest and highest), with noise, tones, square
// waves and silence of 0.2 to 20 s: cut streams up to 57 Hz (24000 Hz at 160 kbit/s),
// every format whole from 58 Hz; 64 keeps a margin.
constexpr int32_t kLowestSourceRateHz = 64;

constexpr int32_t kMinBitrateBps = 8000;
constexpr int32_t kMaxBitrateBps = 320000;

// Bitrate ranges that the enumeration walks per channel count, bounds included.
constexpr int32_t kEnumMinBitrateBps[3] = {0, 8000, 20000};
constexpr int32_t kEnumMaxBitrateBps[3] = {0, 128000, 320000};

// At a quality up to this value the encoder only reduces the rate by whole factors.
constexpr int32_t kWholeFactorMaxQuality = 6;
// The sample-rate search tries the source rate divided by 1 .. this value.
constexpr int32_t kMaxRateDivisor = 6;

constexpr FormatRuleTable RulesFor(int32_t channels) {
  return channels == 1 ? FormatRuleTable{kOneChannelRules, sizeof(kOneChannelRules) / sizeof(FormatRule)}
                       : FormatRuleTable{kTwoChannelRules, sizeof(kTwoChannelRules) / sizeof(FormatRule)};
}

// The last row whose minimum is at most bitrateBps; the first row for anything below.
constexpr const FormatRule& FindRule(int32_t channels, int32_t bitrateBps) {
  const FormatRuleTable table = RulesFor(channels);
  size_t found = 0;
  for (size_t i = 0; i < table.count; ++i) {
    if (table.rows[i].minBitrateBps <= bitrateBps) found = i;
  }
  return table.rows[found];
}

constexpr bool IsCandidateRate(int32_t rateHz) {
  for (int32_t r : kCandidateRatesHz) {
    if (r == rateHz) return true;
  }
  return false;
}

// Stereo coding bits: bit 0 mid/side, bit 1 intensity.
constexpr int32_t kStereoMidSide = 1;
constexpr int32_t kStereoIntensity = 2;

constexpr int32_t StereoCodingFor(const FormatRule& rule, bool noIntensityStereo) {
  return (rule.midSideStereo ? kStereoMidSide : 0) +
         (rule.intensityStereo && !noIntensityStereo ? kStereoIntensity : 0);
}

// Below quality 3 never HQ, above 7 always; in between the row decides.
constexpr int32_t HqFor(const FormatRule& rule, int32_t quality) {
  if (quality < 3) return 0;
  if (quality > 7) return 1;
  return rule.hq ? 1 : 0;
}

static_assert(FindRule(2, 128000).minBitrateBps == 112000, "row lookup");
static_assert(FindRule(2, 320000).preferredRateHz == 48000, "last row covers 320000");
static_assert(FindRule(1, 8000).highestRateHz == 11025, "first row");

}  // namespace codec
