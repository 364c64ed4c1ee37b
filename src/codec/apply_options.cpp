// From an options word to the encoder's settings object, field by field, in the order the
// settings rules expect. The results of the setter are deliberately not examined: every
// selector used here is one the kit accepts.
#include "codec/apply_options.h"

namespace codec {

// Padding 2 and 3 both mean "always pad"; emphasis 2 and 3 both mean CCITT J.17 (code 3).
constexpr int32_t kPaddingModeForField[4] = {0, 1, 2, 2};
constexpr int32_t kEmphasisCodeForField[4] = {0, 1, 3, 3};

void ApplyOptionsToSettings(EncoderSettings* settings, options::OptionsWord word) {
  using namespace options;
  const int32_t quality = static_cast<int32_t>(Get(word, Quality));
  EncoderSetSetting(settings, kSettingQuality, &quality);
  if (Get(word, NoIntStereoQ) == 1) EncoderSetSetting(settings, kSettingNoIntensityStereo, nullptr);
  if (Get(word, NoDownmixQ) == 0) EncoderSetSetting(settings, kSettingOneChannelFormats, nullptr);
  const int32_t padding = kPaddingModeForField[Get(word, Padding)];
  EncoderSetSetting(settings, kSettingPadding, &padding);
  const int32_t headerBits = static_cast<int32_t>(Get(word, OriginalBit) * 4 +
                                                  Get(word, CopyrightBit) * 2 + Get(word, PrivateBit));
  EncoderSetSetting(settings, kSettingHeaderBits, &headerBits);
  const int32_t emphasis = kEmphasisCodeForField[Get(word, Emphasis)];
  EncoderSetSetting(settings, kSettingEmphasis, &emphasis);
}

}  // namespace codec
