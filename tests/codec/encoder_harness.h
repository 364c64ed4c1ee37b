// Helpers of the encoder tests: test signals, a complete encode through the kit that
// checks EncoderEncode's contract on every call, and the outside judges (mp3val, ffprobe,
// mpg123) run over a batch of files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/decode_fixtures.h"  // WriteBytes
#include "support/outside_programs.h"

#include "codec/encoder.h"

namespace encoder_test {

// A few tones with attack/decay envelopes, interleaved, on the 16-bit scale; the second
// channel differs from the first. Peak about 0.5 of full scale.
std::vector<float> MusicLike(int rateHz, int channels, double seconds);

// Interleaved samples as the bytes a host would hand over.
std::vector<unsigned char> AsInt16Bytes(const std::vector<float>& samples);
std::vector<unsigned char> AsFloatBytes(const std::vector<float>& samples, float fullScale = 32768.0f);

codec::SourceFormat Source(int channels, int rateHz, bool integerSamples = true, float fullScale = 32768.0f);
codec::EncoderFormat Format(int channels, int rateHz, int bitrateBps, int stereoCoding = 1, int crc = 0,
                            int hq = 0);

// Creates an encoder, writes pcm in blocks of blockBytes with the given output capacity,
// flushes until a call produces 0, releases. Every call is checked: produced within the
// capacity, consumed within the offered whole frames, progress made. Fails the current test
// (and returns what it has) on a broken contract; sets *created to the create result.
std::vector<unsigned char> EncodeAll(const codec::SourceFormat& source, const codec::EncoderFormat& format,
                                     const codec::EncoderSettings& settings,
                                     const std::vector<unsigned char>& pcm, int32_t blockBytes = 16384,
                                     int32_t capacity = 16384, bool* created = nullptr);

// The formats the enumeration offers a source at quality 9 with one-channel formats: every
// row of the catalogue the source reaches.
std::vector<codec::EncoderFormat> EnumeratedFormats(int sourceChannels, int sourceRateHz);

struct ProbeResult {
  int rateHz = 0;
  int channels = 0;
  int bitrateBps = 0;
};
// ffprobe's view of the first audio stream of each file, in one shell run.
std::vector<ProbeResult> Probe(const std::vector<std::string>& paths);

}  // namespace encoder_test
