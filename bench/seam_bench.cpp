// Seam benchmark: whether a long save made in segments comes out whole, and how well it
// codes the frames around its seams, against the same save made by one encoder, over a
// table of formats x materials. For each row it makes the material at run time at the
// format's source rate and channels, saves it twice through the built plug-in (dlopen):
// announcing its size (segments on worker threads) and announcing none (one encoder),
// notes the outcome (saved, a box, cut short: the frames of both files), decodes both
// with the mpg123 program (--no-gapless) and compares each output frame's coding error
// energy against the source (resampled by sox and mixed to the output's channels where
// the save does that): segmented over one encoder, in dB. Per row:
//   levels        of the seams, how many begin at one encoder's reservoir level there, how
//                 many at an empty reservoir (a segment encoded afresh), how many at another
//   overall       the whole file's error energy, segmented over one encoder
//   seams mean    mean of the frames' dB from 10 frames before each seam to 50 after
//   after mean    mean of the 6 frames from each seam on
//   seams worst   the worst frame around a seam (the same window)
//   elsewhere     the worst frame away from the seams
//   goal          seams mean within +0.05 dB and seams worst within elsewhere + 0.5 dB
// Each row runs in a process of its own, several side by side. Figures, not a test.
//   seam_bench PLUGIN WORK_DIR [--matrix] [--formats A,B|all] [--materials X,Y|all]
//              [--minutes M] [--jobs N] [--detail] [--list] [--grid TABLE_FILE]
// Without --matrix, --formats or --materials: the default word on the first three
// materials, 10 minutes each. --matrix: every format x every material, 3 minutes each.
// --detail (or SEAM_DETAIL set) adds every seam's frames under its row. A table of more
// than one format and material ends with the same figures as a grid (formats x
// materials); --grid prints that grid from a table printed before.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/format_rules.h"
#include "codec/layer3_rates.h"
#include "encode/save_formats.h"
#include "encode/segment_plan.h"
#include "frame/exports.h"
#include "frame/options_word.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The window around each seam: from 10 frames before it to 50 from it on, since the
// deviation a seam starts can run for dozens of frames; the 6 frames from the seam on
// show the join itself.
constexpr long kBefore = 10;
constexpr long kAfter = 50;
constexpr long kJustAfter = 6;
// The seam goal: the mean around the seams within +0.05 dB of one encoder's, and no
// frame around a seam worse than the worst frame elsewhere by more than 0.5 dB.
constexpr double kMeanGoalDb = 0.05;
constexpr double kWorstMarginDb = 0.5;

using Signal = std::vector<float>;  // interleaved, in 16-bit units

// ---------------------------------------------------------------------------------------
// Formats

// A format as the dialog's catalogue offers it: the source the host hands over, and the
// output rate, bitrate (a non-standard one is a mix of its two neighbours) and channels:
// 'j' joint stereo (mid/side), 's' stereo, 'm' one channel (a stereo source mixed down).
struct FormatCase {
  std::string name;
  int32_t sourceRateHz;
  int16_t sourceChannels;
  options::OptionsWord word;
};

options::OptionsWord CatalogueWord(int32_t outRateHz, uint32_t kbps, char mode) {
  const int32_t channels = mode == 'm' ? 1 : 2;
  options::OptionsWord word = options::DefaultOptionsWord;
  options::OptionsSetSampleRate(word, static_cast<uint32_t>(outRateHz));
  word = options::SetBitrateKbps(word, kbps);
  word = options::Set(word, options::TwoChannels, channels == 2 ? 1u : 0u);
  word = options::Set(word, options::StereoMode, mode == 'j' ? 1u : 0u);
  word = options::Set(word, options::NoDownmixQ, channels == 2 ? 1u : 0u);
  // The catalogue's rows carry the HQ flag of their bitrate range.
  const bool hq = codec::FindRule(channels, static_cast<int32_t>(kbps * 1000)).hq;
  return options::Set(word, options::Huffman, hq ? 1u : 0u);
}

struct FormatSeed {
  const char* name;
  int32_t sourceRateHz;
  int16_t sourceChannels;
  int32_t outRateHz;
  uint32_t kbps;
  char mode;
};

// MPEG-1, MPEG-2 and MPEG-2.5 from low bitrates to 320 kbit/s, mixes, one channel from
// one and from two, and the resampled saves a host's 44.1 and 48 kHz sources make.
constexpr FormatSeed kFormatSeeds[] = {
    {"44k1-j128", 44100, 2, 44100, 128, 'j'},  // the default word
    {"44k1-j64", 44100, 2, 44100, 64, 'j'},
    {"44k1-j32", 44100, 2, 44100, 32, 'j'},
    {"44k1-m64", 44100, 2, 44100, 64, 'm'},
    {"44k1-mono-m48", 44100, 1, 44100, 48, 'm'},
    {"44k1-s320", 44100, 2, 44100, 320, 's'},
    {"44k1-mix136", 44100, 2, 44100, 136, 'j'},
    {"48k-j96", 48000, 2, 48000, 96, 'j'},
    {"48k-mix34", 48000, 2, 48000, 34, 'j'},
    {"32k-j64", 32000, 2, 32000, 64, 'j'},
    {"22k05-j64", 22050, 2, 22050, 64, 'j'},
    {"22k05-mono-m32", 22050, 1, 22050, 32, 'm'},
    {"22k05-m20mix", 22050, 2, 22050, 20, 'm'},
    {"24k-j40", 24000, 2, 24000, 40, 'j'},
    {"24k-s160", 24000, 2, 24000, 160, 's'},
    {"16k-mono-m8", 16000, 1, 16000, 8, 'm'},
    {"8k-mono-m8", 8000, 1, 8000, 8, 'm'},
    {"11k025-mono-m16", 11025, 1, 11025, 16, 'm'},
    {"12k-j24", 12000, 2, 12000, 24, 'j'},
    {"48to44k1-j128", 48000, 2, 44100, 128, 'j'},
    {"48to24k-j32", 48000, 2, 24000, 32, 'j'},
    {"48to16k-m8", 48000, 2, 16000, 8, 'm'},
    {"48to8k-m8", 48000, 2, 8000, 8, 'm'},
    {"44k1to22k05-j64", 44100, 2, 22050, 64, 'j'},
    {"44k1to11k025-m16", 44100, 2, 11025, 16, 'm'},
};

std::vector<FormatCase> BuiltInFormats() {
  std::vector<FormatCase> out;
  for (const FormatSeed& seed : kFormatSeeds) {
    out.push_back({seed.name, seed.sourceRateHz, seed.sourceChannels,
                   CatalogueWord(seed.outRateHz, seed.kbps, seed.mode)});
  }
  return out;
}

// A built-in name, or SOURCE_HZ/CHANNELS:WORD for any other word (0x-hex or decimal).
bool FindFormat(const std::string& name, FormatCase* format) {
  for (const FormatCase& known : BuiltInFormats()) {
    if (known.name == name) {
      *format = known;
      return true;
    }
  }
  long rateHz = 0, channels = 0;
  char wordText[32] = {0};
  if (std::sscanf(name.c_str(), "%ld/%ld:%31s", &rateHz, &channels, wordText) != 3) return false;
  if (rateHz <= 0 || (channels != 1 && channels != 2)) return false;
  *format = {name, static_cast<int32_t>(rateHz), static_cast<int16_t>(channels),
             static_cast<options::OptionsWord>(std::strtoul(wordText, nullptr, 0))};
  return true;
}

int32_t OutRateHz(const FormatCase& f) { return static_cast<int32_t>(options::OptionsGetSampleRate(f.word)); }
int32_t OutChannels(const FormatCase& f) {
  return encode::EncodedChannelsFor(f.word, f.sourceChannels).channels;
}

const char* MpegVersion(int32_t rateHz) {
  return rateHz >= 32000 ? "MPEG-1" : rateHz >= 16000 ? "MPEG-2" : "MPEG-2.5";
}

std::string KhzText(int32_t rateHz) {
  char text[16];
  std::snprintf(text, sizeof(text), "%.3f", rateHz / 1000.0);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

// "48 → 44.1 kHz joint stereo 128k (mix 128/160), MPEG-1".
std::string Describe(const FormatCase& f) {
  const int32_t outHz = OutRateHz(f);
  std::string text = f.sourceRateHz == outHz ? KhzText(outHz) + " kHz"
                                             : KhzText(f.sourceRateHz) + " → " + KhzText(outHz) + " kHz";
  const encode::EncodedChannels encoded = encode::EncodedChannelsFor(f.word, f.sourceChannels);
  if (encoded.channels == 1) {
    text += f.sourceChannels == 1 ? " mono" : " stereo mixed to mono";
  } else {
    text += (encoded.stereoCoding & 1) != 0 ? " joint stereo" : " stereo";
  }
  const auto kbps = static_cast<int32_t>(options::BitrateKbps(f.word));
  text += " " + std::to_string(kbps) + "k";
  const codec::BitratePlan plan = codec::PlanBitrate(kbps, outHz);
  if (plan.valid && plan.lowKbps != plan.highKbps) {
    text += " (mix " + std::to_string(plan.lowKbps) + "/" + std::to_string(plan.highKbps) + ")";
  }
  return text + ", " + MpegVersion(outHz);
}

// ---------------------------------------------------------------------------------------
// Materials, made at the source's rate as stereo and mixed to one channel for a mono
// source. Where a material's content has to land on the seams it is told where they are.

struct MaterialShape {
  double seconds;
  int32_t rateHz;
  std::vector<int64_t> seamSamples;  // source samples where the seams' frames begin
};

// Pink noise by Paul Kellet's economy filter over white noise.
class Pink {
 public:
  explicit Pink(uint32_t seed) : random_(seed) {}
  double Next() {
    const double white = uniform_(random_);
    b0_ = 0.99765 * b0_ + white * 0.0990460;
    b1_ = 0.96300 * b1_ + white * 0.2965164;
    b2_ = 0.57000 * b2_ + white * 1.0526913;
    return (b0_ + b1_ + b2_ + white * 0.1848) * 0.2;
  }

 private:
  std::mt19937 random_;
  std::uniform_real_distribution<double> uniform_{-1.0, 1.0};
  double b0_ = 0, b1_ = 0, b2_ = 0;
};

size_t SampleCount(const MaterialShape& shape) { return static_cast<size_t>(shape.seconds * shape.rateHz); }

// Two logarithmic sine sweeps, one up and one down at other speeds, over pink noise 24 dB
// below them: nothing in it stops, so every seam falls on dense material. Below 44.1 kHz
// the sweeps' frequencies scale with the rate, so that they stay below its Nyquist limit.
Signal Continuous(const MaterialShape& shape) {
  const size_t n = SampleCount(shape);
  const double rateHz = shape.rateHz, scale = std::min(1.0, rateHz / 44100.0);
  Signal out(n * 2);
  Pink pinkL(1), pinkR(2);
  double phaseA = 0, phaseB = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rateHz;
    const double fa = scale * 80.0 * std::pow(2.0, 7.0 * (0.5 - 0.5 * std::cos(2 * kPi * t / 37.0)));
    const double fb = scale * 12000.0 * std::pow(2.0, -6.0 * (0.5 - 0.5 * std::cos(2 * kPi * t / 23.0)));
    phaseA += 2 * kPi * fa / rateHz;
    phaseB += 2 * kPi * fb / rateHz;
    const double tone = 0.3 * std::sin(phaseA) + 0.2 * std::sin(phaseB);
    out[i * 2] = static_cast<float>((tone + 0.06 * pinkL.Next()) * 32767);
    out[i * 2 + 1] = static_cast<float>((0.8 * tone + 0.06 * pinkR.Next()) * 32767);
  }
  return out;
}

// Plucked notes (Karplus-Strong) two a second from a pentatonic scale, a hi-hat (a short
// burst of high-passed noise) on every other note, near silence between the notes.
Signal Plucked(const MaterialShape& shape) {
  const size_t n = SampleCount(shape);
  const double rateHz = shape.rateHz;
  Signal out(n * 2, 0.0f);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const double scaleHz[] = {196.0, 220.0, 261.6, 293.7, 329.6, 392.0, 440.0, 523.3};
  const size_t noteSamples = static_cast<size_t>(rateHz / 2);
  for (size_t start = 0, note = 0; start < n; start += noteSamples, ++note) {
    const double hz = scaleHz[random() % 8];
    std::vector<double> line(static_cast<size_t>(rateHz / hz));
    for (double& x : line) x = uniform(random);
    const size_t ring = std::min(n - start, static_cast<size_t>(rateHz * 0.3));
    const double pan = 0.3 + 0.4 * (note % 3) / 2.0;
    for (size_t i = 0, at = 0; i < ring; ++i) {
      const size_t next = (at + 1) % line.size();
      const double y = line[at];
      line[at] = 0.498 * (line[at] + line[next]);
      at = next;
      const double fade = i + 2000 > ring ? (ring - i) / 2000.0 : 1.0;
      out[(start + i) * 2] += static_cast<float>(y * fade * (1 - pan) * 0.8 * 32767);
      out[(start + i) * 2 + 1] += static_cast<float>(y * fade * pan * 0.8 * 32767);
    }
    if (note % 2 == 0) {
      double previous = 0;
      const size_t hat = std::min(n - start, static_cast<size_t>(rateHz * 0.06));
      for (size_t i = 0; i < hat; ++i) {
        const double white = uniform(random);
        const double high = white - previous;  // a first difference keeps the highs
        previous = white;
        const double v = high * std::exp(-static_cast<double>(i) / (rateHz * 0.012)) * 0.25 * 32767;
        out[(start + i) * 2] += static_cast<float>(v);
        out[(start + i) * 2 + 1] += static_cast<float>(v);
      }
    }
  }
  return out;
}

// Speech-like: voiced stretches (a glottal pulse train near 120 Hz through three
// resonances that move) and noise bursts, each 0.1 to 0.4 s, with pauses of 0.15 to
// 0.6 s of near silence between some of them. Mono material in both channels.
Signal SpeechLike(const MaterialShape& shape) {
  const size_t n = SampleCount(shape);
  const double rateHz = shape.rateHz;
  Signal out(n * 2, 0.0f);
  std::mt19937 random(4);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> voice(n, 0.0);
  size_t at = 0;
  double phase = 0;
  // Two-pole resonator state per formant.
  double y1[3] = {0, 0, 0}, y2[3] = {0, 0, 0};
  while (at < n) {
    const int kind = static_cast<int>(uniform(random) * 3);  // 0 voiced, 1 noise, 2 pause
    const double length = kind == 2 ? 0.15 + 0.45 * uniform(random) : 0.1 + 0.3 * uniform(random);
    const size_t count = std::min(n - at, static_cast<size_t>(length * rateHz));
    const double f1 = 300 + 500 * uniform(random), f2 = 900 + 1400 * uniform(random), f3 = 2500;
    const double formantHz[3] = {f1, f2, f3};
    double a1[3], a2[3];
    for (int k = 0; k < 3; ++k) {
      const double r = std::exp(-kPi * 80.0 / rateHz);
      a1[k] = 2 * r * std::cos(2 * kPi * formantHz[k] / rateHz);
      a2[k] = -r * r;
    }
    for (size_t i = 0; i < count; ++i) {
      double excitation = 0;
      const double envelope = std::sin(kPi * static_cast<double>(i) / count);
      if (kind == 0) {
        const double pitchHz = 120 * (1 + 0.05 * std::sin(2 * kPi * 4 * i / rateHz));
        phase += pitchHz / rateHz;
        if (phase >= 1) {
          phase -= 1;
          excitation = 1.0;
        }
      } else if (kind == 1) {
        excitation = (uniform(random) - 0.5) * 0.15;
      }
      double sample = 0;
      for (int k = 0; k < 3; ++k) {
        const double y = excitation + a1[k] * y1[k] + a2[k] * y2[k];
        y2[k] = y1[k];
        y1[k] = y;
        sample += y * (k == 0 ? 1.0 : k == 1 ? 0.5 : 0.25);
      }
      voice[at + i] = sample * envelope * (kind == 2 ? 0.0 : 1.0);
    }
    at += count;
  }
  // Peaks at half of full scale, and a little room noise throughout.
  double peak = 1e-9;
  for (const double v : voice) peak = std::max(peak, std::abs(v));
  for (size_t i = 0; i < n; ++i) {
    out[i * 2] = static_cast<float>(voice[i] / peak * 0.5 * 32767 + (uniform(random) - 0.5) * 4.0);
    out[i * 2 + 1] = out[i * 2];
  }
  return out;
}

// Every sample zero: the encoder's frames carry almost nothing, and the reservoir fills.
Signal DigitalSilence(const MaterialShape& shape) { return Signal(SampleCount(shape) * 2, 0.0f); }

// White noise over the whole 16-bit range, the two channels independent: every frame
// wants more bits than it can have.
Signal FullScaleNoise(const MaterialShape& shape) {
  Signal out(SampleCount(shape) * 2);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(-32768.0f, 32767.0f);
  for (float& v : out) v = uniform(random);
  return out;
}

// A logarithmic sine sweep from 40 Hz to 45 % of the rate in 15 s and back, over and
// over, at half of full scale; the right channel 3 dB below the left.
Signal SineSweep(const MaterialShape& shape) {
  const size_t n = SampleCount(shape);
  const double rateHz = shape.rateHz, lowHz = 40.0, highHz = 0.45 * rateHz, legSeconds = 15.0;
  Signal out(n * 2);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = std::fmod(static_cast<double>(i) / rateHz, 2 * legSeconds);
    const double x = t < legSeconds ? t / legSeconds : 2 - t / legSeconds;
    phase += 2 * kPi * lowHz * std::pow(highHz / lowHz, x) / rateHz;
    const double v = 0.5 * std::sin(phase) * 32767;
    out[i * 2] = static_cast<float>(v);
    out[i * 2 + 1] = static_cast<float>(v * 0.7071);
  }
  return out;
}

// Loud white noise (at half of full scale) in every other segment and digital silence
// in the ones between, so that the noise stops exactly on one seam and starts on the
// next: the earlier encoder ends on full frames, the later one starts on empty ones.
Signal NoiseToSilenceOnSeams(const MaterialShape& shape) {
  Signal out(SampleCount(shape) * 2, 0.0f);
  std::mt19937 random(6);
  std::uniform_real_distribution<float> uniform(-16384.0f, 16384.0f);
  std::vector<int64_t> edges = shape.seamSamples;
  edges.insert(edges.begin(), 0);
  edges.push_back(static_cast<int64_t>(SampleCount(shape)));
  for (size_t k = 0; k + 1 < edges.size(); k += 2) {
    for (int64_t i = edges[k]; i < edges[k + 1] && static_cast<size_t>(i) < SampleCount(shape); ++i) {
      out[static_cast<size_t>(i) * 2] = uniform(random);
      out[static_cast<size_t>(i) * 2 + 1] = uniform(random);
    }
  }
  return out;
}

// Pink noise on both channels (independent), its peaks at 70 % of full scale.
Signal PinkNoise(const MaterialShape& shape) {
  Signal out(SampleCount(shape) * 2);
  Pink left(7), right(8);
  double peak = 1e-9;
  std::vector<double> raw(out.size());
  for (size_t i = 0; i < raw.size(); i += 2) {
    raw[i] = left.Next();
    raw[i + 1] = right.Next();
  }
  for (const double v : raw) peak = std::max(peak, std::abs(v));
  for (size_t i = 0; i < raw.size(); ++i) out[i] = static_cast<float>(raw[i] / peak * 0.7 * 32767);
  return out;
}

struct Material {
  const char* name;
  const char* description;
  Signal (*make)(const MaterialShape&);
};

const Material kMaterials[] = {
    {"continuous", "two sine sweeps over pink noise", Continuous},
    {"plucked", "plucked notes, a hi-hat on every other, quiet between", Plucked},
    {"speech", "speech-like: voiced and noise bursts with pauses", SpeechLike},
    {"silence", "digital silence", DigitalSilence},
    {"noise", "full-scale white noise", FullScaleNoise},
    {"sweep", "a sine sweep, 40 Hz to 45 % of the rate and back", SineSweep},
    {"noise-silence", "loud noise, switching to silence and back on the seams", NoiseToSilenceOnSeams},
    {"pink", "pink noise", PinkNoise},
};

const Material* FindMaterial(const std::string& name) {
  for (const Material& m : kMaterials) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

// Stereo to the source's channels: a mono source is the mean of the two.
Signal ToChannels(const Signal& stereo, int channels) {
  if (channels == 2) return stereo;
  Signal out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = 0.5f * (stereo[i * 2] + stereo[i * 2 + 1]);
  return out;
}

std::vector<int16_t> Int16(const Signal& audio) {
  std::vector<int16_t> out(audio.size());
  for (size_t i = 0; i < audio.size(); ++i) {
    out[i] = static_cast<int16_t>(std::lround(std::clamp(audio[i], -32768.0f, 32767.0f)));
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Saving, counting frames, decoding

struct Exports {
  decltype(&OpenFilterOutput) open;
  decltype(&WriteFilterOutput) write;
  decltype(&CloseFilterOutput) close;
};

enum class SaveResult { kSaved, kRefused, kShortWrite };

SaveResult Save(const Exports& plugin, const std::string& path, const std::vector<int16_t>& pcm,
                const FormatCase& format, bool announce) {
  const auto bytes = static_cast<int32_t>(pcm.size() * sizeof(int16_t));
  int32_t blockSize = 0;
  const uint32_t handle = plugin.open(path.c_str(), format.sourceRateHz, 16, format.sourceChannels,
                                      announce ? bytes : 0, &blockSize, format.word);
  if (handle == 0 || blockSize <= 0) return SaveResult::kRefused;
  const auto* data = reinterpret_cast<const uint8_t*>(pcm.data());
  SaveResult result = SaveResult::kSaved;
  for (int32_t at = 0; at < bytes; at += blockSize) {
    const int32_t count = std::min(blockSize, bytes - at);
    if (plugin.write(handle, const_cast<uint8_t*>(data) + at, count) != count) result = SaveResult::kShortWrite;
  }
  plugin.close(handle);
  return result;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), in)) > 0;) out.insert(out.end(), chunk, chunk + n);
    std::fclose(in);
  }
  return out;
}

// The sizes of the whole Layer III frames from the start of the file, up to the first
// bytes that are not one (a tag, or a frame cut short).
std::vector<int> FrameSizes(const std::vector<uint8_t>& bytes) {
  static constexpr int kMpeg1Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static constexpr int kMpeg2Kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  static constexpr int kRatesHz[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  std::vector<int> sizes;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const uint8_t b1 = bytes[at + 1], b2 = bytes[at + 2];
    if (bytes[at] != 0xFF || (b1 & 0xE0) != 0xE0 || ((b1 >> 1) & 3) != 1) break;
    const int versionBits = (b1 >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int bitrateIndex = b2 >> 4, rateIndex = (b2 >> 2) & 3;
    if (versionBits == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) break;
    const int version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    const int kbps = version == 0 ? kMpeg1Kbps[bitrateIndex] : kMpeg2Kbps[bitrateIndex];
    const int slotsPerKbps = version == 0 ? 144000 : 72000;  // a frame's bytes per kbit/s x Hz
    const int size = slotsPerKbps * kbps / kRatesHz[version][rateIndex] + ((b2 >> 1) & 1);
    if (at + static_cast<size_t>(size) > bytes.size()) break;
    sizes.push_back(size);
    at += static_cast<size_t>(size);
  }
  return sizes;
}

// Where the frame's main data begins, in bytes before its header (main_data_begin: the
// reservoir level the encoder had left), for every frame whose size FrameSizes found.
std::vector<int> MainDataBegins(const std::vector<uint8_t>& bytes, const std::vector<int>& sizes) {
  std::vector<int> begins;
  size_t at = 0;
  for (const int size : sizes) {
    const bool mpeg1 = ((bytes[at + 1] >> 3) & 3) == 3;
    const bool crc = (bytes[at + 1] & 1) == 0;  // the protection bit clear: 2 bytes of CRC
    const size_t side = at + 4 + (crc ? 2 : 0);
    // 9 bits in MPEG-1, 8 in MPEG-2 and 2.5.
    begins.push_back(mpeg1 ? (bytes[side] << 1) | (bytes[side + 1] >> 7) : bytes[side]);
    at += static_cast<size_t>(size);
  }
  return begins;
}

// The file decoded by the mpg123 program, and what it said on its error output.
std::vector<int16_t> Decode(const std::string& mp3, std::string* warnings) {
  const std::string errors = mp3 + ".mpg123.txt";
  const std::string command = "mpg123 -q --no-gapless -s '" + mp3 + "' 2>'" + errors + "'";
  std::vector<int16_t> out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    int16_t chunk[8192];
    for (size_t n; (n = std::fread(chunk, sizeof(int16_t), 8192, pipe)) > 0;) out.insert(out.end(), chunk, chunk + n);
    pclose(pipe);
  }
  const std::vector<uint8_t> text = ReadBytes(errors);
  warnings->assign(text.begin(), text.end());
  return out;
}

// What the encoder is given to code, at the output's rate and channels, as a float signal
// in 16-bit units: the source mixed down as the encoder mixes it (the mean of the two),
// and resampled by sox where LAME resamples.
Signal Reference(const std::vector<int16_t>& pcm, const FormatCase& format, const std::string& dir) {
  const int outChannels = OutChannels(format);
  const int32_t outHz = OutRateHz(format);
  Signal mixed;
  if (format.sourceChannels == 2 && outChannels == 1) {
    mixed.resize(pcm.size() / 2);
    for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = 0.5f * (pcm[i * 2] + pcm[i * 2 + 1]);
  } else {
    mixed.assign(pcm.begin(), pcm.end());
  }
  if (!encode::LameResamples(format.sourceRateHz, outHz)) return mixed;
  // sox takes floats on the scale of 1.
  const std::string in = dir + "/reference_in.f32", out = dir + "/reference_out.f32";
  if (FILE* file = std::fopen(in.c_str(), "wb")) {
    std::vector<float> scaled(mixed.size());
    for (size_t i = 0; i < mixed.size(); ++i) scaled[i] = mixed[i] / 32768.0f;
    std::fwrite(scaled.data(), sizeof(float), scaled.size(), file);
    std::fclose(file);
  }
  const std::string command = "sox -V1 -t raw -r " + std::to_string(format.sourceRateHz) +
                              " -e floating-point -b 32 -c " + std::to_string(outChannels) + " '" + in +
                              "' -t raw -e floating-point -b 32 '" + out + "' rate -v " + std::to_string(outHz);
  if (std::system(command.c_str()) != 0) return {};
  const std::vector<uint8_t> bytes = ReadBytes(out);
  Signal resampled(bytes.size() / sizeof(float));
  std::memcpy(resampled.data(), bytes.data(), resampled.size() * sizeof(float));
  for (float& v : resampled) v *= 32768.0f;
  return resampled;
}

// ---------------------------------------------------------------------------------------
// Comparing

// The decoder's lag behind the reference, in output samples, by correlation of the first
// channel from 0.5 s to 1.5 s into a probe of pink noise saved by one encoder: the lag
// depends on the format only, and a material that is silent or tonal at its start would
// leave it unclear.
long ProbeLag(const Exports& plugin, const FormatCase& format, const std::string& dir) {
  const MaterialShape shape{2.0, format.sourceRateHz, {}};
  const std::vector<int16_t> pcm = Int16(ToChannels(PinkNoise(shape), format.sourceChannels));
  const std::string probe = dir + "/probe.mp3";
  if (Save(plugin, probe, pcm, format, false) != SaveResult::kSaved) return 0;
  std::string warnings;
  const std::vector<int16_t> decoded = Decode(probe, &warnings);
  const Signal reference = Reference(pcm, format, dir);
  const size_t channels = static_cast<size_t>(OutChannels(format));
  const size_t rateHz = static_cast<size_t>(OutRateHz(format));
  long best = 0;
  double bestScore = -1e300;
  for (size_t lag = 0; lag < 4000; ++lag) {
    double score = 0;
    for (size_t i = rateHz / 2; i < rateHz * 3 / 2 && i * channels < reference.size() &&
                                (i + lag) * channels < decoded.size();
         ++i) {
      score += static_cast<double>(reference[i * channels]) * decoded[(i + lag) * channels];
    }
    if (score > bestScore) {
      bestScore = score;
      best = static_cast<long>(lag);
    }
  }
  return best;
}

std::vector<double> FrameErrors(const Signal& reference, const std::vector<int16_t>& decoded, size_t lag,
                                size_t channels, size_t frameSamples) {
  const size_t frames = reference.size() / channels / frameSamples;
  std::vector<double> errors(frames, 0.0);
  for (size_t f = 0; f < frames; ++f) {
    for (size_t i = f * frameSamples * channels; i < (f + 1) * frameSamples * channels; ++i) {
      const size_t j = i + lag * channels;
      const double e = reference[i] - (j < decoded.size() ? decoded[j] : 0);
      errors[f] += e * e;
    }
  }
  return errors;
}

struct SeamDetail {
  long seamFrame;
  std::vector<double> db;  // from kBefore frames before the seam on
};

struct Figures {
  int seams = 0;
  double overallDb = 0, seamsMeanDb = 0, afterMeanDb = 0;
  double seamsWorstDb = -1e9, elsewhereWorstDb = -1e9;
  long seamsWorstFrame = -1, elsewhereWorstFrame = -1;  // stream frames
  std::vector<SeamDetail> detail;
  bool GoalHeld() const {
    return seamsMeanDb <= kMeanGoalDb && seamsWorstDb <= std::max(elsewhereWorstDb, 0.0) + kWorstMarginDb;
  }
};

Figures Compare(const Signal& reference, const std::vector<int16_t>& segmented,
                const std::vector<int16_t>& single, long lag, size_t channels, size_t frameSamples,
                const std::vector<long>& seamFrames) {
  const std::vector<double> a = FrameErrors(reference, segmented, static_cast<size_t>(lag), channels, frameSamples);
  const std::vector<double> b = FrameErrors(reference, single, static_cast<size_t>(lag), channels, frameSamples);
  const long blocks = static_cast<long>(a.size());
  // One LSB of error per sample: a frame both code almost perfectly is no big ratio.
  const double floor = static_cast<double>(frameSamples * channels);
  std::vector<double> db(a.size());
  for (size_t f = 0; f < a.size(); ++f) db[f] = 10 * std::log10((a[f] + floor) / (b[f] + floor));
  // Stream frame n plays from reference sample n * frameSamples - lag on.
  const long shift = std::lround(static_cast<double>(lag) / static_cast<double>(frameSamples));
  Figures figures;
  std::vector<bool> nearSeam(a.size(), false);
  double afterSum = 0;
  int afterCount = 0;
  for (const long seam : seamFrames) {
    if (seam - shift >= blocks) break;
    ++figures.seams;
    SeamDetail detail{seam, {}};
    for (long f = std::max(0L, seam - shift - kBefore); f < std::min(blocks, seam - shift + kAfter); ++f) {
      nearSeam[static_cast<size_t>(f)] = true;
      detail.db.push_back(db[static_cast<size_t>(f)]);
    }
    for (long f = seam - shift; f < std::min(blocks, seam - shift + kJustAfter); ++f) {
      afterSum += db[static_cast<size_t>(f)];
      ++afterCount;
    }
    figures.detail.push_back(detail);
  }
  double sumA = 0, sumB = 0, seamSum = 0;
  int seamCount = 0;
  for (size_t f = 0; f < a.size(); ++f) {
    sumA += a[f];
    sumB += b[f];
    const long streamFrame = static_cast<long>(f) + shift;
    if (nearSeam[f]) {
      seamSum += db[f];
      ++seamCount;
      if (db[f] > figures.seamsWorstDb) {
        figures.seamsWorstDb = db[f];
        figures.seamsWorstFrame = streamFrame;
      }
    } else if (db[f] > figures.elsewhereWorstDb) {
      figures.elsewhereWorstDb = db[f];
      figures.elsewhereWorstFrame = streamFrame;
    }
  }
  figures.overallDb = 10 * std::log10((sumA + floor) / (sumB + floor));
  figures.seamsMeanDb = seamCount > 0 ? seamSum / seamCount : 0;
  figures.afterMeanDb = afterCount > 0 ? afterSum / afterCount : 0;
  return figures;
}

// ---------------------------------------------------------------------------------------
// One row

// The message boxes the dialog runtime logged from byte `from` of its log on: their
// captions, one "caption: text" per box.
std::vector<std::string> BoxesSince(const std::string& log, size_t from) {
  const std::vector<uint8_t> bytes = ReadBytes(log);
  std::vector<std::string> boxes;
  if (from >= bytes.size()) return boxes;
  const std::string text(bytes.begin() + static_cast<long>(from), bytes.end());
  auto field = [](const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":\"");
    if (at == std::string::npos) return std::string();
    const size_t start = at + key.size() + 4;
    return line.substr(start, line.find('"', start) - start);
  };
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.find("\"event\":\"message_box\"") != std::string::npos) {
      boxes.push_back(field(line, "caption") + ": " + field(line, "text"));
    }
    at = end + 1;
  }
  return boxes;
}

size_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
}

std::string Db(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof(text), "%+.*f dB", digits, value);
  return text;
}

// One table row for a format and a material; the detail of every seam below it when asked.
int RunRow(const std::string& pluginPath, const std::string& dir, const FormatCase& format,
           const Material& material, double minutes, bool detail) {
  // Boxes are logged and answered (OK) by the script driver rather than shown, and no
  // settings file is read.
  const std::string log = dir + "/dialog.log", script = dir + "/dialog.script";
  if (FILE* file = std::fopen(script.c_str(), "w")) std::fclose(file);
  setenv("VRLMPEG_DIALOG_SCRIPT", script.c_str(), 1);
  setenv("VRLMPEG_DIALOG_LOG", log.c_str(), 1);
  setenv("VRLMPEG_PROFILE_DIR", dir.c_str(), 1);
  void* library = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "seam_bench: %s\n", dlerror());
    return 1;
  }
  const Exports plugin{reinterpret_cast<decltype(&OpenFilterOutput)>(dlsym(library, "OpenFilterOutput")),
                       reinterpret_cast<decltype(&WriteFilterOutput)>(dlsym(library, "WriteFilterOutput")),
                       reinterpret_cast<decltype(&CloseFilterOutput)>(dlsym(library, "CloseFilterOutput"))};

  const int32_t outHz = OutRateHz(format);
  const encode::SegmentPlan plan = encode::PlanSegments(format.sourceRateHz, outHz);
  MaterialShape shape{minutes * 60, format.sourceRateHz, {}};
  for (int64_t k = 1; encode::SourceSampleAt(plan, k * plan.segmentFrames) < static_cast<int64_t>(SampleCount(shape)); ++k) {
    shape.seamSamples.push_back(encode::SourceSampleAt(plan, k * plan.segmentFrames));
  }
  const std::vector<int16_t> pcm = Int16(ToChannels(material.make(shape), format.sourceChannels));
  const bool segments =
      encode::WorthSegmenting(plan, static_cast<int64_t>(pcm.size() / static_cast<size_t>(format.sourceChannels)));

  const std::string segmentedPath = dir + "/segmented.mp3", singlePath = dir + "/single.mp3";
  const SaveResult segmentedSave = Save(plugin, segmentedPath, pcm, format, true);
  const std::vector<std::string> segmentedBoxes = BoxesSince(log, 0);
  const size_t logAfterSegmented = FileSize(log);
  const SaveResult singleSave = Save(plugin, singlePath, pcm, format, false);
  const std::vector<std::string> singleBoxes = BoxesSince(log, logAfterSegmented);

  const std::vector<uint8_t> segmentedBytes = ReadBytes(segmentedPath), singleBytes = ReadBytes(singlePath);
  const std::vector<int> segmentedFrames = FrameSizes(segmentedBytes), singleFrames = FrameSizes(singleBytes);
  std::string outcome;
  if (segmentedSave == SaveResult::kRefused || singleSave == SaveResult::kRefused) {
    outcome = segmentedSave == SaveResult::kRefused ? "refused at open" : "one encoder refused at open";
  } else if (!segments) {
    outcome = "not segmented (too short)";
  } else if (segmentedFrames.empty()) {
    outcome = segmentedBoxes.empty() ? "**no audio, no box**" : "**box, no audio**";
  } else if (segmentedFrames.size() < singleFrames.size()) {
    outcome = segmentedBoxes.empty() ? "**cut short, no box**" : "**box, cut short**";
  } else if (segmentedFrames != singleFrames) {
    outcome = "**frames differ**";
  } else {
    outcome = segmentedBytes == singleBytes ? "saved, same bytes" : "saved";
    if (!segmentedBoxes.empty()) outcome = "**saved, but a box**";
  }
  if (segmentedSave == SaveResult::kShortWrite) outcome += ", a write fell short";
  if (!singleBoxes.empty() || singleSave == SaveResult::kShortWrite) outcome += " (one encoder failed too)";

  // The reservoir level each seam's first frame starts from, against one encoder's
  // first frame there: the same, empty (a segment begun afresh), or another.
  std::string levelsText = "—";
  if (segments && segmentedFrames == singleFrames) {
    const std::vector<int> a = MainDataBegins(segmentedBytes, segmentedFrames);
    const std::vector<int> b = MainDataBegins(singleBytes, singleFrames);
    int same = 0, empty = 0, other = 0;
    for (size_t k = 1; k <= shape.seamSamples.size(); ++k) {
      const size_t frame = k * static_cast<size_t>(plan.segmentFrames);
      if (frame >= a.size()) break;
      if (a[frame] == b[frame]) {
        ++same;
      } else if (a[frame] == 0) {
        ++empty;
      } else {
        ++other;
      }
    }
    levelsText = std::to_string(same) + " / " + std::to_string(empty) + " / " + std::to_string(other);
  }

  std::string figuresText;
  std::string detailText;
  const bool comparable = segments && !segmentedFrames.empty() && segmentedFrames.size() == singleFrames.size();
  if (comparable) {
    std::string segmentedWarnings, singleWarnings;
    const std::vector<int16_t> segmentedPcm = Decode(segmentedPath, &segmentedWarnings);
    const std::vector<int16_t> singlePcm = Decode(singlePath, &singleWarnings);
    if (!segmentedWarnings.empty() && segmentedWarnings != singleWarnings) outcome += ", mpg123 warns";
    const long lag = ProbeLag(plugin, format, dir);
    const Signal reference = Reference(pcm, format, dir);
    const auto channels = static_cast<size_t>(OutChannels(format));
    // The stream frames where the segments after the first begin.
    std::vector<long> seamFrames;
    for (size_t k = 1; k <= shape.seamSamples.size(); ++k) {
      seamFrames.push_back(static_cast<long>(k) * static_cast<long>(plan.segmentFrames));
    }
    const Figures f = Compare(reference, segmentedPcm, singlePcm, lag, channels,
                              static_cast<size_t>(plan.frameSamples), seamFrames);
    figuresText = Db(f.overallDb, 3) + " | " + Db(f.seamsMeanDb, 3) + " | " + Db(f.afterMeanDb, 2) + " | " +
                  Db(f.seamsWorstDb, 2) + " | " + Db(f.elsewhereWorstDb, 2) + " | " +
                  (f.GoalHeld() ? "held" : "**missed**");
    if (detail) {
      char line[200];
      // The worst seam frame's place against its seam: before it, the earlier encoder
      // steering to the level; from it on, the later encoder.
      const long segment = static_cast<long>(plan.segmentFrames);
      const long nearest = (f.seamsWorstFrame + segment / 2) / segment * segment;
      std::snprintf(line, sizeof(line),
                    "  lag %ld samples; worst around seams at stream frame %ld (%+ld from its seam), "
                    "elsewhere at %ld\n",
                    lag, f.seamsWorstFrame, f.seamsWorstFrame - nearest, f.elsewhereWorstFrame);
      detailText += line;
      for (const SeamDetail& seam : f.detail) {
        double worst = -1e9, sum = 0;
        for (const double v : seam.db) {
          worst = std::max(worst, v);
          sum += v;
        }
        std::snprintf(line, sizeof(line), "  seam at frame %ld: mean %+.3f dB, worst %+.2f dB; frames from -%ld on:",
                      seam.seamFrame, seam.db.empty() ? 0.0 : sum / seam.db.size(), worst, kBefore);
        detailText += line;
        for (const double v : seam.db) {
          std::snprintf(line, sizeof(line), " %+.1f", v);
          detailText += line;
        }
        detailText += "\n";
      }
    }
  } else {
    figuresText = "— | — | — | — | — | —";
  }
  if (detail) {
    for (const std::string& box : segmentedBoxes) detailText += "  box: " + box + "\n";
  }
  const long seamCount = segments ? static_cast<long>(shape.seamSamples.size()) : 0;
  std::printf("| %s | %s | %ld | %s | %zu / %zu | %s | %s |\n", Describe(format).c_str(), material.name, seamCount,
              outcome.c_str(), segmentedFrames.size(), singleFrames.size(), levelsText.c_str(),
              figuresText.c_str());
  std::fputs(detailText.c_str(), stdout);
  std::fflush(stdout);
  dlclose(library);
  return 0;
}

// ---------------------------------------------------------------------------------------
// The grid: the table again, formats x materials

// The fields of a table row as RunRow prints it, or none for any other line.
std::vector<std::string> RowFields(const std::string& line) {
  std::vector<std::string> fields;
  if (line.rfind("| ", 0) != 0) return fields;
  for (size_t at = 2; at < line.size();) {
    size_t end = line.find(" |", at);
    if (end == std::string::npos) break;
    fields.push_back(line.substr(at, end - at));
    at = end + 3;
  }
  if (fields.size() != 12 || fields[0] == "format" || fields[0].rfind("---", 0) == 0) fields.clear();
  return fields;
}

// The table again as a grid, formats down and materials across, each cell the row's
// outcome or, for a save that came out whole, its mean and worst frame around the seams
// and the worst frame elsewhere.
void PrintGrid(const std::vector<std::string>& lines) {
  std::vector<std::string> formats, materials;
  std::map<std::pair<std::string, std::string>, std::string> cells;
  for (const std::string& line : lines) {
    const std::vector<std::string> f = RowFields(line);
    if (f.empty()) continue;
    if (std::find(formats.begin(), formats.end(), f[0]) == formats.end()) formats.push_back(f[0]);
    if (std::find(materials.begin(), materials.end(), f[1]) == materials.end()) materials.push_back(f[1]);
    std::string cell;
    auto number = [](std::string text) { return text.substr(0, text.find(" dB")); };
    if (f[3].rfind("saved", 0) == 0) {
      cell = (f[11] == "held" ? "held " : "**missed** ") + number(f[7]) + " / " + number(f[9]) + " (" +
             number(f[10]) + ")";
    } else if (f[3].find("cut short") != std::string::npos) {
      cell = "**box, cut at " + f[4].substr(0, f[4].find(' ')) + "**";
      if (f[3].find("no box") != std::string::npos) cell = "**cut at " + f[4].substr(0, f[4].find(' ')) + ", no box**";
    } else {
      cell = f[3].substr(0, f[3].find(", a write"));
    }
    cells[{f[0], f[1]}] = cell;
  }
  if (formats.empty()) return;
  std::printf("\n| format |");
  for (const std::string& m : materials) std::printf(" %s |", m.c_str());
  std::printf("\n|---|");
  for (size_t i = 0; i < materials.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (const std::string& format : formats) {
    std::printf("| %s |", format.c_str());
    for (const std::string& m : materials) std::printf(" %s |", cells[{format, m}].c_str());
    std::printf("\n");
  }
}

std::vector<std::string> Lines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (const uint8_t c : bytes) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------------------
// The table: each row in a process of its own, `jobs` at a time

std::vector<std::string> SplitComma(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

struct RowJob {
  std::string format, material, dir, output;
  pid_t pid = 0;
  int status = -1;
};

int RunTable(const std::string& pluginPath, const std::string& work, const std::vector<FormatCase>& formats,
             const std::vector<const Material*>& materials, double minutes, int jobs, bool detail) {
  std::vector<RowJob> rows;
  for (const FormatCase& format : formats) {
    for (const Material* material : materials) {
      RowJob row;
      row.format = format.name;
      row.material = material->name;
      row.dir = work + "/row" + std::to_string(rows.size());
      row.output = row.dir + "/row.txt";
      rows.push_back(row);
    }
  }
  // Rows side by side share the cores: two threads a save keep the seams and leave the
  // machine room (the bytes do not depend on the thread count).
  if (jobs > 1) setenv("VRLMPEG_SAVE_THREADS", "2", 0);
  const char* threads = std::getenv("VRLMPEG_SAVE_THREADS");
  std::printf("%g min of audio a material at the source's rate; each segmented save (size announced, %s "
              "threads) against one encoder (no size); in dB of coding error energy per output frame, "
              "segmented over one encoder; around seams: %ld frames before each seam to %ld from it on; "
              "the goal: mean at most %+.2f dB, worst at most the worst elsewhere %+.1f dB\n\n",
              minutes,
              threads != nullptr ? threads : "as many as cores (at most 8)", kBefore, kAfter, kMeanGoalDb,
              kWorstMarginDb);
  std::printf("| format | material | seams | outcome | frames: segmented / one encoder | "
              "seams whose level is one encoder's / empty / other | overall | "
              "around seams: mean | the 6 frames after a seam | around seams: worst frame | "
              "worst frame elsewhere | goal |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  std::vector<std::string> printedLines;
  size_t next = 0, running = 0, done = 0, printed = 0;
  char minutesText[32];
  std::snprintf(minutesText, sizeof(minutesText), "%g", minutes);
  while (done < rows.size()) {
    while (running < static_cast<size_t>(jobs) && next < rows.size()) {
      RowJob& row = rows[next++];
      mkdir(row.dir.c_str(), 0700);
      const pid_t pid = fork();
      if (pid == 0) {
        FILE* out = std::freopen(row.output.c_str(), "w", stdout);
        if (out == nullptr) _exit(1);
        const char* args[] = {"seam_bench", pluginPath.c_str(), row.dir.c_str(), "--row", row.format.c_str(),
                              row.material.c_str(), "--minutes", minutesText, detail ? "--detail" : nullptr,
                              nullptr};
        execv("/proc/self/exe", const_cast<char* const*>(args));
        _exit(127);
      }
      row.pid = pid;
      ++running;
    }
    int status = 0;
    const pid_t finished = wait(&status);
    if (finished <= 0) break;
    for (RowJob& row : rows) {
      if (row.pid == finished) row.status = status;
    }
    --running;
    ++done;
    // Rows print in table order as soon as every row before them is done.
    while (printed < rows.size() && rows[printed].status != -1) {
      const RowJob& row = rows[printed++];
      const std::vector<uint8_t> text = ReadBytes(row.output);
      if (WIFEXITED(row.status) && WEXITSTATUS(row.status) == 0 && !text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        for (const std::string& line : Lines(text)) printedLines.push_back(line);
      } else {
        FormatCase format;
        FindFormat(row.format, &format);
        std::printf("| %s | %s | | the bench's row failed (status %d) | | | | | | | | |\n", Describe(format).c_str(),
                    row.material.c_str(), row.status);
      }
      std::fflush(stdout);
    }
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\rseam_bench: %zu of %zu rows", done, rows.size());
  }
  if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\n");
  if (formats.size() > 1 && materials.size() > 1) {
    std::printf("\nThe same as a grid: held or missed, then around seams the mean / the worst frame "
                "(the worst frame elsewhere), in dB; or the outcome where the save did not come out whole.\n");
    PrintGrid(printedLines);
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: seam_bench PLUGIN WORK_DIR [--matrix] [--formats A,B|all] [--materials X,Y|all]\n"
               "                  [--minutes M] [--jobs N] [--detail] [--list] [--grid TABLE_FILE]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string pluginPath = argv[1], work = argv[2];
  std::string formatList, materialList;
  double minutes = 0;
  int jobs = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  bool matrix = false, detail = std::getenv("SEAM_DETAIL") != nullptr, list = false;
  std::string rowFormat, rowMaterial;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--matrix") {
      matrix = true;
    } else if (arg == "--formats" && hasValue) {
      formatList = argv[++i];
    } else if (arg == "--materials" && hasValue) {
      materialList = argv[++i];
    } else if (arg == "--minutes" && hasValue) {
      minutes = std::atof(argv[++i]);
    } else if (arg == "--jobs" && hasValue) {
      jobs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--detail") {
      detail = true;
    } else if (arg == "--grid" && hasValue) {
      PrintGrid(Lines(ReadBytes(argv[++i])));
      return 0;
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--row" && i + 2 < argc) {
      rowFormat = argv[++i];
      rowMaterial = argv[++i];
    } else {
      return Usage();
    }
  }

  if (list) {
    for (const FormatCase& f : BuiltInFormats()) {
      std::printf("%-18s %5d Hz %d ch  word 0x%08x  %s\n", f.name.c_str(), f.sourceRateHz, f.sourceChannels,
                  f.word, Describe(f).c_str());
    }
    for (const Material& m : kMaterials) std::printf("%-18s %s\n", m.name, m.description);
    return 0;
  }

  if (!rowFormat.empty()) {
    FormatCase format;
    const Material* material = FindMaterial(rowMaterial);
    if (!FindFormat(rowFormat, &format) || material == nullptr) return Usage();
    return RunRow(pluginPath, work, format, *material, minutes > 0 ? minutes : 3.0, detail);
  }

  const bool chosen = matrix || !formatList.empty() || !materialList.empty();
  if (formatList.empty()) formatList = matrix ? "all" : "44k1-j128";
  if (materialList.empty()) materialList = matrix ? "all" : "continuous,plucked,speech";
  if (minutes <= 0) minutes = chosen ? 3.0 : 10.0;
  std::vector<FormatCase> formats;
  if (formatList == "all") {
    formats = BuiltInFormats();
  } else {
    for (const std::string& name : SplitComma(formatList)) {
      FormatCase format;
      if (!FindFormat(name, &format)) {
        std::fprintf(stderr, "seam_bench: no format %s (--list names them; or RATE/CHANNELS:WORD)\n", name.c_str());
        return 1;
      }
      formats.push_back(format);
    }
  }
  std::vector<const Material*> materials;
  if (materialList == "all") {
    for (const Material& m : kMaterials) materials.push_back(&m);
  } else {
    for (const std::string& name : SplitComma(materialList)) {
      const Material* material = FindMaterial(name);
      if (material == nullptr) {
        std::fprintf(stderr, "seam_bench: no material %s (--list names them)\n", name.c_str());
        return 1;
      }
      materials.push_back(material);
    }
  }
  return RunTable(pluginPath, work, formats, materials, minutes, jobs, detail);
}
