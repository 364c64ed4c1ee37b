// The options word: every encoding choice packed into one unsigned 32-bit value, which
// the host keeps and hands back when it saves. Field positions, masks, the default word
// and the sample-rate and bitrate codes live here as small constexpr rules.
#pragma once
#include <cstdint>

namespace options {

using OptionsWord = uint32_t;

struct Field {
  unsigned shift;
  unsigned width;
  constexpr uint32_t Mask() const { return ((1u << width) - 1u) << shift; }
};

constexpr Field Quality{0, 4};
constexpr Field Padding{4, 2};
constexpr Field Emphasis{6, 2};
constexpr Field CRC{8, 1};
constexpr Field OriginalBit{9, 1};
constexpr Field CopyrightBit{10, 1};
constexpr Field PrivateBit{11, 1};
constexpr Field StereoMode{12, 2};  // bit 12 mid/side, bit 13 intensity
constexpr Field NoIntStereoQ{14, 1};
constexpr Field NoDownmixQ{15, 1};
constexpr Field Huffman{16, 1};
constexpr Field TwoChannels{17, 1};
constexpr Field ShowPrefOnly{18, 1};
constexpr Field FromStream{19, 1};
constexpr Field RateMultiplier{20, 2};
constexpr Field RateBase{22, 2};
constexpr Field SampleRateCode{20, 4};
constexpr Field Bitrate{24, 8};  // units of 2 kbit/s

constexpr uint32_t Get(OptionsWord word, Field field) {
  return (word >> field.shift) & ((1u << field.width) - 1u);
}
constexpr OptionsWord Set(OptionsWord word, Field field, uint32_t value) {
  return (word & ~field.Mask()) | ((value << field.shift) & field.Mask());
}

// The fields that come from a format row, and those that come from the dialog's controls.
constexpr uint32_t FormatFieldsMask = 0xfff33000u;
constexpr uint32_t OptionFieldsMask = 0x000ccfffu;
static_assert((FormatFieldsMask | OptionFieldsMask) == 0xffffffffu, "every bit has a group");
static_assert((FormatFieldsMask & OptionFieldsMask) == 0u, "groups are disjoint");
static_assert(FormatFieldsMask == (StereoMode.Mask() | Huffman.Mask() | TwoChannels.Mask() |
                                   SampleRateCode.Mask() | Bitrate.Mask()),
              "format fields");

// 128 kbit/s, 44100 Hz, two channels, mid/side, CRC, quality 3, preferred formats only,
// no intensity stereo, keep two channels.
constexpr OptionsWord DefaultOptionsWord = 0x40a6d103u;
static_assert(DefaultOptionsWord == 1084674307u, "one number in two bases");

constexpr uint32_t kBpsPerBitrateUnit = 2000;

// Sample rate = base x multiplier; base code 3 stands for 0 Hz.
constexpr uint32_t kRateBaseHz[4] = {6000, 8000, 11025, 0};
constexpr uint32_t kRateMultiplier[4] = {1, 2, 4, 8};

constexpr uint32_t OptionsGetSampleRate(OptionsWord word) {
  return kRateMultiplier[Get(word, RateMultiplier)] * kRateBaseHz[Get(word, RateBase)];
}

// Replaces the sample-rate code when rateHz has one (searching base 0..2, then multiplier
// 0..3) and returns 1; returns 0 and leaves the word alone otherwise.
constexpr int OptionsSetSampleRate(OptionsWord& word, uint32_t rateHz) {
  for (uint32_t base = 0; base < 3; ++base) {
    for (uint32_t multiplier = 0; multiplier < 4; ++multiplier) {
      if (kRateBaseHz[base] * kRateMultiplier[multiplier] == rateHz) {
        word = Set(Set(word, RateBase, base), RateMultiplier, multiplier);
        return 1;
      }
    }
  }
  return 0;
}

constexpr uint32_t BitrateKbps(OptionsWord word) { return Get(word, Bitrate) * 2; }
constexpr uint32_t BitrateBps(OptionsWord word) { return Get(word, Bitrate) * kBpsPerBitrateUnit; }
// An odd kbit/s value is stored as the even value below it; the field keeps 8 bits.
constexpr OptionsWord SetBitrateKbps(OptionsWord word, uint32_t kbps) {
  return Set(word, Bitrate, (kbps / 2) % 256);
}

}  // namespace options
