// The format check and the format enumeration: pure functions of their arguments and the
// constant tables of format_rules.h.
#include <cmath>
#include <cstdlib>

#include "codec/encoder.h"
#include "codec/format_rules.h"

namespace codec {
namespace {
constexpr EncoderError kBitrateTooLow{"bitrates < 8000 not supported by ISO MPEG Layer-3"};
constexpr EncoderError kBitrateTooHigh{"bitrates > 320000 not supported by ISO MPEG Layer-3"};
constexpr EncoderError kInvalidForMode{"bitrate invalid for this mode"};

const EncoderSettings kDefaultSettings{};

const EncoderSettings& OrDefaults(const EncoderSettings* settings) {
  return settings != nullptr ? *settings : kDefaultSettings;
}

// The highest rate sourceRateHz / d (d = 1..6) that lies in the row's range, divides the
// source rate exactly and is one of the nine; 0 when none does.
int32_t SearchWholeFactorRate(float sourceRateHz, const FormatRule& rule) {
  for (int32_t divisor = 1; divisor <= kMaxRateDivisor; ++divisor) {
    const double quotient = static_cast<double>(sourceRateHz) / divisor;
    if (!(quotient < 2147483647.0)) continue;  // NaN or beyond any candidate
    const int32_t rateHz = static_cast<int32_t>(quotient);
    if (rateHz > rule.highestRateHz || rateHz < rule.lowestRateHz) continue;
    if (static_cast<double>(rateHz) * divisor != static_cast<double>(sourceRateHz)) continue;
    if (!IsCandidateRate(rateHz)) continue;
    return rateHz;
  }
  return 0;
}

// The source rate truncated to an integer, for the exact-multiple test; 0 for anything
// that is not a finite positive rate.
int64_t TruncatedRateHz(float sourceRateHz) {
  if (!(sourceRateHz > 0.0f) || !(sourceRateHz < 1e12f)) return 0;
  return static_cast<int64_t>(sourceRateHz);
}

// Walks every format of the enumeration in order; visit(format) for each one.
template <typename Visit>
void ForEachFormat(float sourceRateHz, int32_t sourceChannels, const EncoderSettings& settings,
                   Visit visit) {
  // A NaN rate would pass every "above the source" test below; it has no formats.
  if (sourceChannels < 1 || sourceChannels > 2 || std::isnan(sourceRateHz)) return;
  const int64_t truncatedSourceHz = TruncatedRateHz(sourceRateHz);
  const int32_t firstChannels = settings.oneChannelFormats == 1 ? 1 : sourceChannels;
  for (int32_t channels = firstChannels; channels <= sourceChannels; ++channels) {
    for (int32_t bitrateBps : kCandidateBitratesBps) {
      if (bitrateBps < kEnumMinBitrateBps[channels] || bitrateBps > kEnumMaxBitrateBps[channels]) {
        continue;
      }
      const FormatRule& rule = FindRule(channels, bitrateBps);
      for (int32_t rateHz : kCandidateRatesHz) {
        if (static_cast<float>(rateHz) > sourceRateHz) continue;
        if (rateHz < rule.lowestRateHz || rateHz > rule.highestRateHz) continue;
        if (settings.quality <= kWholeFactorMaxQuality && truncatedSourceHz % rateHz != 0) continue;
        EncoderFormat format{};
        format.channels = channels;
        format.sampleRateHz = static_cast<float>(rateHz);
        format.bitrateBps = bitrateBps;
        format.preferred = rateHz == rule.preferredRateHz ? 1 : 0;
        format.stereoCoding = StereoCodingFor(rule, settings.noIntensityStereo != 0);
        format.hq = HqFor(rule, settings.quality);
        visit(format);
      }
    }
  }
}

}  // namespace

EncoderResult EncoderCheckFormat(const SourceFormat& source, EncoderFormat& format,
                                 const EncoderSettings* settingsOrNull) {
  const EncoderSettings& settings = OrDefaults(settingsOrNull);
  if (format.bitrateBps < kMinBitrateBps) return &kBitrateTooLow;
  if (format.bitrateBps > kMaxBitrateBps) return &kBitrateTooHigh;
  const FormatRule& rule = FindRule(format.channels, format.bitrateBps);
  format.sampleRateHz = static_cast<float>(rule.preferredRateHz);
  if (rule.preferredRateHz == 0) return &kInvalidForMode;
  if (settings.quality <= kWholeFactorMaxQuality) {
    const int32_t searchedHz = SearchWholeFactorRate(source.sampleRateHz, rule);
    if (searchedHz != 0) format.sampleRateHz = static_cast<float>(searchedHz);
  }
  format.stereoCoding = StereoCodingFor(rule, settings.noIntensityStereo != 0);
  format.hq = HqFor(rule, settings.quality);
  return nullptr;
}

EncoderResult EncoderEnumerateFormats(float sourceRateHz, int32_t sourceChannels,
                                      const EncoderSettings* settingsOrNull, uint32_t* count,
                                      EncoderFormat** formats) {
  const EncoderSettings& settings = OrDefaults(settingsOrNull);
  uint32_t total = 0;
  ForEachFormat(sourceRateHz, sourceChannels, settings, [&](const EncoderFormat&) { ++total; });
  // calloc of at least one record, so an empty list is still a block the caller may free.
  auto* array = static_cast<EncoderFormat*>(std::calloc(total == 0 ? 1 : total, sizeof(EncoderFormat)));
  if (array == nullptr) total = 0;
  uint32_t filled = 0;
  if (array != nullptr) {
    ForEachFormat(sourceRateHz, sourceChannels, settings,
                  [&](const EncoderFormat& format) { array[filled++] = format; });
  }
  if (count != nullptr) *count = total;
  if (formats != nullptr) {
    *formats = array;
  } else {
    std::free(array);
  }
  return nullptr;
}

}  // namespace codec
