// What the save tells the encoder: the source description from the host's PCM format and
// the output format from the options word, as small side-effect-free rules.
#pragma once
#include <cstdint>

#include "codec/encoder.h"
#include "frame/options_word.h"

namespace encode {

// Full scale of the host's samples: floats arrive on the 16-bit scale.
constexpr float kSourceFullScale = 32768.0f;
// The host's two sample kinds: 16-bit integers and 32-bit floats. Any other bits per sample
// is refused at open, as a format the encoder cannot take: read as one of these two, 8-bit
// or 24-bit PCM would be saved as noise of the wrong length.
constexpr int16_t kIntegerSampleBits = 16;
constexpr int16_t kFloatSampleBits = 32;

constexpr bool IsSaveableSampleBits(int16_t bitsPerSample) {
  return bitsPerSample == kIntegerSampleBits || bitsPerSample == kFloatSampleBits;
}

// Bytes of one interleaved sample frame of the host's PCM.
constexpr int32_t SourceFrameBytes(int16_t bitsPerSample, int16_t channels) {
  return channels * (bitsPerSample == kFloatSampleBits ? 4 : 2);
}

constexpr codec::SourceFormat SourceFormatFor(int32_t sampleRateHz, int16_t bitsPerSample,
                                              int16_t channels) {
  return codec::SourceFormat{channels, static_cast<float>(sampleRateHz),
                             bitsPerSample == kFloatSampleBits ? 0 : 1, kSourceFullScale, 0};
}

// Channels and stereo coding of the encoded stream for a host channel count:
//   1 channel                      -> 1, StereoMode (0 when TwoChannels asks for stereo)
//   2, TwoChannels set              -> 2, StereoMode
//   2, TwoChannels clear, NoDownmix -> 2, mid/side
//   2, neither                      -> 1 (the encoder averages the two), StereoMode
// Any other host count goes on as it is; the encoder refuses it.
struct EncodedChannels {
  int32_t channels;
  int32_t stereoCoding;
};
constexpr int32_t kMidSideCoding = 1;

constexpr EncodedChannels EncodedChannelsFor(options::OptionsWord word, int16_t hostChannels) {
  const int32_t stereoMode = static_cast<int32_t>(options::Get(word, options::StereoMode));
  const bool twoChannels = options::Get(word, options::TwoChannels) == 1;
  const bool noDownmix = options::Get(word, options::NoDownmixQ) == 1;
  if (hostChannels == 1) return {1, twoChannels ? 0 : stereoMode};
  if (hostChannels == 2) {
    if (twoChannels) return {2, stereoMode};
    if (noDownmix) return {2, kMidSideCoding};
    return {1, stereoMode};
  }
  return {hostChannels, stereoMode};
}

// The format a save creates its encoder with. It does not go through the format check:
// what the encoder cannot produce, EncoderCreate refuses.
constexpr codec::EncoderFormat EncoderFormatFor(options::OptionsWord word, int16_t hostChannels) {
  const EncodedChannels encoded = EncodedChannelsFor(word, hostChannels);
  return codec::EncoderFormat{encoded.channels,
                              static_cast<float>(options::OptionsGetSampleRate(word)),
                              static_cast<int32_t>(options::BitrateBps(word)),
                              0,
                              encoded.stereoCoding,
                              static_cast<int32_t>(options::Get(word, options::CRC)),
                              static_cast<int32_t>(options::Get(word, options::Huffman)),
                              0,
                              {0, 0}};
}

// The format that the check of a stream's word starts from: the host's channel count and
// the word's bitrate, CRC and HQ; the check fills in rate, stereo coding and HQ.
constexpr codec::EncoderFormat FormatToCheck(options::OptionsWord word, int16_t hostChannels) {
  return codec::EncoderFormat{hostChannels,
                              0.0f,
                              static_cast<int32_t>(options::BitrateBps(word)),
                              0,
                              0,
                              static_cast<int32_t>(options::Get(word, options::CRC)),
                              static_cast<int32_t>(options::Get(word, options::Huffman)),
                              0,
                              {0, 0}};
}

}  // namespace encode
