// The Layer III encoder kit: settings, the format rules (check and enumeration) and the
// encoder instance (create, encode, release). Operations return a null EncoderResult on
// success and an error object otherwise; callers only ever test for null. Only files in
// src/codec/ see the library underneath (LAME).
#pragma once
#include <cstdint>

namespace codec {

struct EncoderError {
  const char* text;
};
using EncoderResult = const EncoderError*;  // null: no error

// The PCM the host delivers, samples of all channels interleaved.
struct SourceFormat {
  int32_t channels;           // 1 or 2
  float sampleRateHz;
  int32_t integerSamples;     // 1: 16-bit signed integers; 0: 32-bit floats
  float fullScale;            // always 32768.0: floats are on the 16-bit scale
  uint32_t conversionRoutine; // always 0
};

// One encodable format.
struct EncoderFormat {
  int32_t channels;      // 1 or 2
  float sampleRateHz;    // a whole number
  int32_t bitrateBps;
  int32_t preferred;     // set by the enumeration only
  int32_t stereoCoding;  // bit 0 mid/side may be used, bit 1 intensity may be used
  int32_t crc;
  int32_t hq;
  int32_t timeStamp;     // always 0
  int32_t reserved[2];   // always 0
};

// Selectors of EncoderSetSetting. 1 and everything above 7 are refused.
enum EncoderSettingSelector : int32_t {
  kSettingQuality = 0,            // value 0..15
  kSettingNoIntensityStereo = 2,  // no value: sets the field to 1
  kSettingOneChannelFormats = 3,  // no value: sets the field to 1
  kSettingPadding = 4,            // value 0 ISO, 1 never, 2 always
  kSettingEncoderFlag = 5,        // no value: clears the field
  kSettingHeaderBits = 6,         // value: bit 0 private, 1 copyright, 2 original
  kSettingEmphasis = 7,           // value: 0 none, 1 50/15 us, 3 CCITT J.17
};

struct EncoderSettings {
  int32_t quality = 9;
  int32_t noIntensityStereo = 0;
  int32_t oneChannelFormats = 0;
  int32_t paddingMode = 0;
  int32_t encoderFlag = 1;
  int32_t headerBits = 0;
  int32_t emphasisCode = 0;
};

EncoderResult EncoderCreateSettings(EncoderSettings** settings);
EncoderResult EncoderSetSetting(EncoderSettings* settings, int32_t selector, const int32_t* value);
// Releases a settings object or a format array from this kit; null does nothing.
void EncoderFree(void* block);

// Valid: fills in sampleRateHz, stereoCoding and hq and returns null. settings may be
// null for the defaults.
EncoderResult EncoderCheckFormat(const SourceFormat& source, EncoderFormat& format,
                                 const EncoderSettings* settings);
// Always null; *formats is released with EncoderFree.
EncoderResult EncoderEnumerateFormats(float sourceRateHz, int32_t sourceChannels,
                                      const EncoderSettings* settings, uint32_t* count,
                                      EncoderFormat** formats);

struct Encoder;  // one encoding stream

EncoderResult EncoderCreate(Encoder** encoder, const SourceFormat& source,
                            const EncoderFormat& format, const EncoderSettings* settings);
// inputBytes 0 flushes; see the notes in lame_encoder.cpp for the exact contract.
EncoderResult EncoderEncode(Encoder* encoder, const void* input, int32_t inputBytes,
                            void* output, int32_t outputCapacity, int32_t* consumed,
                            int32_t* produced);
void EncoderRelease(Encoder* encoder);

// Where one encoder of a stream made in segments stands: a long save encodes stretches of
// its audio side by side, one encoder each, and joins their frames. Frame numbers count
// the whole stream's frames from 0.
struct SegmentPlacement {
  // The stream's number of this encoder's first frame: its padding and mixed bitrates
  // follow the whole stream's frame count from there, so every frame has the size the
  // stream's single encoder gives it. The caller feeds the audio from the first sample
  // of that frame (the frame number times the frame's samples, in source samples), so
  // the encoder delay lines up as well.
  int32_t firstFrame;
  // Seams: frames where one encoder's frames end and the next one's begin, -1 for none.
  // A segment names the first frame it keeps and the first frame the next segment keeps.
  int32_t seamFrames[2];
  // For each seam, the bytes this encoder leaves in its bit reservoir after the frame
  // before it (the frames before save up to it, the last one spends or stuffs a
  // surplus), or -1 to keep its own reservoir there and only note the level it reaches
  // (EncoderSeamLevel). An encoder started at the same frame on the same audio reaches
  // the same level, so the encoder before a seam can end with the level the one after
  // it begins from, and the frames after the seam take the main-data bytes of that room.
  int32_t seamLevelBytes[2];
};

// Places a new instance (nothing encoded yet) in a stream made in segments; call once.
// An error means the instance cannot stand there (it stays usable as a whole stream).
EncoderResult EncoderPlace(Encoder* encoder, const SegmentPlacement& placement);

// Adds a seam to a placed instance that has not yet reached the frames before it (the
// level as in SegmentPlacement::seamLevelBytes); an error where it has no room for one.
EncoderResult EncoderMarkSeam(Encoder* encoder, int32_t seamFrame, int32_t levelBytes);

// The bytes in the instance's bit reservoir after the frame before seamFrame, once it is
// encoded; -1 before that, or where seamFrame is none of its seams.
int32_t EncoderSeamLevel(const Encoder* encoder, int32_t seamFrame);

// The load-time handshake and the unload-time tear-down.
constexpr uint32_t kEncoderInterfaceVersion = 0x02040012u;
EncoderResult EncoderCheckVersion(uint32_t clientVersion, uint32_t* encoderVersion);
void EncoderShutdown();

}  // namespace codec
