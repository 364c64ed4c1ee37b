// The encoder's settings object: creation with the defaults, the change of one field by
// selector, and the release of any block this kit hands out (settings or format arrays).
#include <cstdlib>
#include <new>

#include "codec/encoder.h"

namespace codec {
namespace {
constexpr EncoderError kNoMemory{"out of memory"};
constexpr EncoderError kBadSelector{"unknown setting"};
constexpr EncoderError kNoSettings{"no settings object"};
constexpr EncoderError kNoValue{"setting needs a value"};
}  // namespace

// Settings objects and format arrays both come from malloc, so one EncoderFree serves
// both; EncoderSettings is trivially destructible.
EncoderResult EncoderCreateSettings(EncoderSettings** settings) {
  if (settings == nullptr) return &kNoSettings;
  void* block = std::malloc(sizeof(EncoderSettings));
  if (block == nullptr) {
    *settings = nullptr;
    return &kNoMemory;
  }
  *settings = new (block) EncoderSettings();
  return nullptr;
}

EncoderResult EncoderSetSetting(EncoderSettings* settings, int32_t selector, const int32_t* value) {
  if (settings == nullptr) return &kNoSettings;
  const bool takesValue = selector == kSettingQuality || selector == kSettingPadding ||
                          selector == kSettingHeaderBits || selector == kSettingEmphasis;
  if (takesValue && value == nullptr) return &kNoValue;
  switch (selector) {
    case kSettingQuality: settings->quality = *value; return nullptr;
    case kSettingNoIntensityStereo: settings->noIntensityStereo = 1; return nullptr;
    case kSettingOneChannelFormats: settings->oneChannelFormats = 1; return nullptr;
    case kSettingPadding: settings->paddingMode = *value; return nullptr;
    case kSettingEncoderFlag: settings->encoderFlag = 0; return nullptr;
    case kSettingHeaderBits: settings->headerBits = *value; return nullptr;
    case kSettingEmphasis: settings->emphasisCode = *value; return nullptr;
    default: return &kBadSelector;
  }
}

void EncoderFree(void* block) { std::free(block); }

}  // namespace codec
