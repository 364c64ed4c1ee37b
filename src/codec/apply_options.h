// From an options word to the encoder's settings object.
#pragma once
#include "codec/encoder.h"
#include "frame/options_word.h"

namespace codec {

// Called on a freshly created settings object: quality, no-intensity, one-channel
// formats, padding, header bits and emphasis from the word.
void ApplyOptionsToSettings(EncoderSettings* settings, options::OptionsWord word);

}  // namespace codec
