// Helpers of the encoder tests: signals, the checked encode loop and the outside judges.
#include "encoder_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace encoder_test {

using testing_support::ShellOutput;
using testing_support::ShellQuote;

// Each sample sums the notes sounding at its moment. The envelope follows the time within the
// one-second phrase, while the sine runs on absolute time. The levels add up to 0.70, so even
// peaks falling together stay below about 22938 and need no clipping.
std::vector<float> MusicLike(int rateHz, int channels, double seconds) {
  struct Note { double startS, lengthS, hz, level; };
  // A small phrase: overlapping notes with a fast attack and an exponential decay.
  const Note notes[] = {{0.00, 0.60, 220.0, 0.20}, {0.10, 0.50, 330.0, 0.12}, {0.25, 0.70, 523.3, 0.10},
                        {0.40, 0.40, 659.3, 0.08}, {0.55, 0.45, 1318.5, 0.05}, {0.70, 0.50, 196.0, 0.15}};
  const size_t frames = static_cast<size_t>(seconds * rateHz);
  std::vector<float> out(frames * channels, 0.0f);
  const double pi = 3.14159265358979323846;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rateHz;
    const double cycleT = std::fmod(t, 1.0);  // the phrase repeats every second
    for (int ch = 0; ch < channels; ++ch) {
      double sum = 0.0;
      for (const Note& n : notes) {
        const double u = cycleT - n.startS;
        if (u < 0.0 || u > n.lengthS) continue;
        // The 10 ms ramp starts each note from zero, which avoids a click whatever phase the sine
        // is in; the exponential then fades it, to about 0.09 after 0.6 s.
        const double envelope = std::min(1.0, u / 0.01) * std::exp(-4.0 * u);
        const double hz = ch == 0 ? n.hz : n.hz * 1.5;
        // A tone at or above half the sample rate would alias to another pitch, so it is left out.
        // At 8000 Hz the limit is 4000 and the highest tone, 1318.5 * 1.5 = 1977.75, stays.
        if (hz >= rateHz / 2.0) continue;
        sum += n.level * envelope * std::sin(2.0 * pi * hz * t);
      }
      out[i * channels + ch] = static_cast<float>(sum * 32768.0);
    }
  }
  return out;
}

std::vector<unsigned char> AsInt16Bytes(const std::vector<float>& samples) {
  std::vector<unsigned char> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Clamping comes before the rounding and the cast, so 40000 becomes 32767 instead of wrapping
    // to a negative value.
    const int16_t v = static_cast<int16_t>(std::lround(std::max(-32768.0f, std::min(32767.0f, samples[i]))));
    std::memcpy(&bytes[i * 2], &v, 2);
  }
  return bytes;
}

// With a full scale of 1.0, 16384.4 is rounded to 16384 and stored as 0.5. Full scales of 1.0 and
// 32768 are powers of two, so the scaling itself loses nothing.
std::vector<unsigned char> AsFloatBytes(const std::vector<float>& samples, float fullScale) {
  std::vector<unsigned char> bytes(samples.size() * 4);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Rounded to the 16-bit grid first, so that the float and integer paths see equal values.
    const float v = static_cast<float>(std::lround(std::max(-32768.0f, std::min(32767.0f, samples[i])))) *
                    (fullScale / 32768.0f);
    std::memcpy(&bytes[i * 4], &v, 4);
  }
  return bytes;
}

codec::SourceFormat Source(int channels, int rateHz, bool integerSamples, float fullScale) {
  return codec::SourceFormat{channels, static_cast<float>(rateHz), integerSamples ? 1 : 0, fullScale, 0};
}

codec::EncoderFormat Format(int channels, int rateHz, int bitrateBps, int stereoCoding, int crc, int hq) {
  codec::EncoderFormat f{};
  f.channels = channels;
  f.sampleRateHz = static_cast<float>(rateHz);
  f.bitrateBps = bitrateBps;
  f.stereoCoding = stereoCoding;
  f.crc = crc;
  f.hq = hq;
  return f;
}

// Feeds pcm block by block, offering the unconsumed rest again, then flushes with null input. Both
// blockBytes and the size of pcm must be multiples of a sample frame, and capacity must hold the
// largest encoded frame; otherwise calls do nothing and the encode ends as a failure.
std::vector<unsigned char> EncodeAll(const codec::SourceFormat& source, const codec::EncoderFormat& format,
                                     const codec::EncoderSettings& settings,
                                     const std::vector<unsigned char>& pcm, int32_t blockBytes,
                                     int32_t capacity, bool* created) {
  std::vector<unsigned char> stream;
  codec::Encoder* encoder = nullptr;
  const codec::EncoderResult result = codec::EncoderCreate(&encoder, source, format, &settings);
  if (created != nullptr) *created = result == nullptr;
  if (result != nullptr) {
    EXPECT_EQ(encoder, nullptr);
    return stream;
  }
  const int32_t frameBytes = source.channels * (source.integerSamples ? 2 : 4);
  // A guard byte after the capacity catches a write past it.
  std::vector<unsigned char> out(static_cast<size_t>(capacity) + 1);
  size_t offset = 0;
  int idleCalls = 0;
  while (offset < pcm.size()) {
    const int32_t block = static_cast<int32_t>(std::min<size_t>(blockBytes, pcm.size() - offset));
    int32_t remaining = block;
    while (remaining > 0) {
      // The guard is set again and the counts start at -1 before each call, so an overrun or a
      // count left unwritten shows at the call that caused it.
      out[capacity] = 0xA5;
      int32_t consumed = -1, produced = -1;
      EXPECT_EQ(codec::EncoderEncode(encoder, pcm.data() + offset, remaining, out.data(), capacity, &consumed,
                                     &produced),
                nullptr);
      EXPECT_EQ(out[capacity], 0xA5) << "write past the capacity";
      EXPECT_GE(consumed, 0);
      EXPECT_LE(consumed, remaining);
      EXPECT_EQ(consumed % frameBytes, 0);
      EXPECT_GE(produced, 0);
      EXPECT_LE(produced, capacity);
      // The count is never reset: two idle calls are tolerated over the whole input and the third
      // ends the encode, which keeps a stuck encoder from looping forever.
      if (consumed == 0 && produced == 0 && ++idleCalls > 2) {
        ADD_FAILURE() << "encoder makes no progress";
        codec::EncoderRelease(encoder);
        return stream;
      }
      // The max keeps a negative count, already reported above, from forming a reversed range.
      stream.insert(stream.end(), out.begin(), out.begin() + std::max(0, produced));
      offset += consumed;
      remaining -= consumed;
    }
  }
  for (int calls = 0;; ++calls) {
    if (calls > 1000) {
      ADD_FAILURE() << "flush never ends";
      break;
    }
    out[capacity] = 0xA5;
    int32_t consumed = -1, produced = -1;
    EXPECT_EQ(codec::EncoderEncode(encoder, nullptr, 0, out.data(), capacity, &consumed, &produced), nullptr);
    EXPECT_EQ(out[capacity], 0xA5) << "write past the capacity";
    EXPECT_EQ(consumed, 0);
    EXPECT_GE(produced, 0);
    EXPECT_LE(produced, capacity);
    if (produced <= 0) break;
    stream.insert(stream.end(), out.begin(), out.begin() + produced);
  }
  codec::EncoderRelease(encoder);
  return stream;
}

std::vector<codec::EncoderFormat> EnumeratedFormats(int sourceChannels, int sourceRateHz) {
  codec::EncoderSettings settings;
  settings.quality = 9;
  settings.oneChannelFormats = 1;
  uint32_t count = 0;
  codec::EncoderFormat* array = nullptr;
  codec::EncoderEnumerateFormats(static_cast<float>(sourceRateHz), sourceChannels, &settings, &count, &array);
  std::vector<codec::EncoderFormat> formats(array, array + count);
  codec::EncoderFree(array);
  return formats;
}

std::vector<ProbeResult> Probe(const std::vector<std::string>& paths) {
  std::vector<ProbeResult> results(paths.size());
  if (paths.empty()) return results;
  // One shell for the batch; each file prints one "rate,channels,bitrate" line or "x".
  std::string script;
  for (const std::string& p : paths) {
    // Each file must yield exactly one line, or later results would shift to the wrong file: head
    // cuts extra lines, and an empty answer prints x.
    script += "r=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels,bit_rate "
              "-of csv=p=0 " + ShellQuote(p) + " | head -n1); echo \"${r:-x}\"; ";
  }
  std::istringstream lines(ShellOutput("sh -c " + ShellQuote(script)));
  std::string line;
  for (ProbeResult& r : results) {
    if (!std::getline(lines, line)) break;
    // Nothing is stored for x, so a file without an answer keeps its zeros; a bitrate that is not
    // a number leaves just that field 0.
    std::sscanf(line.c_str(), "%d,%d,%d", &r.rateHz, &r.channels, &r.bitrateBps);
  }
  return results;
}

}  // namespace encoder_test
