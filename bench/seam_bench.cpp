// Seam benchmark: how well a long save made in segments codes the frames around its seams,
// against the same save made by one encoder. For each kind of material it makes at run
// time, it saves the audio twice through the built plug-in (dlopen): announcing its size
// (segments on worker threads) and announcing none (one encoder, which equals the lame
// program's encode frame for frame), decodes both with the mpg123 program
// (--no-gapless), and compares each 1152-sample frame's coding error energy against the
// source: segmented over one encoder, in dB. Prints one table row per material:
//   overall       the whole file's error energy, segmented over one encoder
//   seams mean    mean of the frames' dB from 10 before to 5 after each seam
//   after mean    mean of the 6 frames from each seam on
//   seams worst   the worst frame around a seam
//   elsewhere     the worst frame away from the seams
// Figures, not a test.
//   seam_bench PLUGIN WORK_DIR [MINUTES] [WORD]   (default 10 minutes, the default word)
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "frame/exports.h"

namespace {

constexpr int kRateHz = 44100;
constexpr int kChannels = 2;
constexpr int kFrameSamples = 1152;
// Frames of 44.1 kHz the long save keeps per segment (encode/segment_plan.h).
constexpr int kSegmentFrames = 500;
// The window around each seam: from 10 frames before it to 5 after it.
constexpr int kBefore = 10;
constexpr int kAfter = 5;
constexpr int kJustAfter = 6;
constexpr double kPi = 3.14159265358979323846;

struct Exports {
  decltype(&OpenFilterOutput) open;
  decltype(&WriteFilterOutput) write;
  decltype(&CloseFilterOutput) close;
};

using Stereo = std::vector<float>;  // interleaved, in 16-bit units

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

// Two logarithmic sine sweeps, one up and one down at other speeds, over pink noise 24 dB
// below them: nothing in it stops, so every seam falls on dense material.
Stereo Continuous(double seconds) {
  const size_t n = static_cast<size_t>(seconds * kRateHz);
  Stereo out(n * kChannels);
  Pink pinkL(1), pinkR(2);
  double phaseA = 0, phaseB = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRateHz;
    const double fa = 80.0 * std::pow(2.0, 7.0 * (0.5 - 0.5 * std::cos(2 * kPi * t / 37.0)));
    const double fb = 12000.0 * std::pow(2.0, -6.0 * (0.5 - 0.5 * std::cos(2 * kPi * t / 23.0)));
    phaseA += 2 * kPi * fa / kRateHz;
    phaseB += 2 * kPi * fb / kRateHz;
    const double tone = 0.3 * std::sin(phaseA) + 0.2 * std::sin(phaseB);
    out[i * 2] = static_cast<float>((tone + 0.06 * pinkL.Next()) * 32767);
    out[i * 2 + 1] = static_cast<float>((0.8 * tone + 0.06 * pinkR.Next()) * 32767);
  }
  return out;
}

// Plucked notes (Karplus-Strong) two a second from a pentatonic scale, a hi-hat (a short
// burst of high-passed noise) on every other note, near silence between the notes.
Stereo Plucked(double seconds) {
  const size_t n = static_cast<size_t>(seconds * kRateHz);
  Stereo out(n * kChannels, 0.0f);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const double scaleHz[] = {196.0, 220.0, 261.6, 293.7, 329.6, 392.0, 440.0, 523.3};
  const size_t noteSamples = kRateHz / 2;
  for (size_t start = 0, note = 0; start < n; start += noteSamples, ++note) {
    const double hz = scaleHz[random() % 8];
    std::vector<double> line(static_cast<size_t>(kRateHz / hz));
    for (double& x : line) x = uniform(random);
    const size_t ring = std::min(n - start, static_cast<size_t>(kRateHz * 0.3));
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
      const size_t hat = std::min(n - start, static_cast<size_t>(kRateHz * 0.06));
      for (size_t i = 0; i < hat; ++i) {
        const double white = uniform(random);
        const double high = white - previous;  // a first difference keeps the highs
        previous = white;
        const double v = high * std::exp(-static_cast<double>(i) / (kRateHz * 0.012)) * 0.25 * 32767;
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
Stereo SpeechLike(double seconds) {
  const size_t n = static_cast<size_t>(seconds * kRateHz);
  Stereo out(n * kChannels, 0.0f);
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
    const size_t count = std::min(n - at, static_cast<size_t>(length * kRateHz));
    const double f1 = 300 + 500 * uniform(random), f2 = 900 + 1400 * uniform(random), f3 = 2500;
    const double formantHz[3] = {f1, f2, f3};
    double a1[3], a2[3];
    for (int k = 0; k < 3; ++k) {
      const double r = std::exp(-kPi * 80.0 / kRateHz);
      a1[k] = 2 * r * std::cos(2 * kPi * formantHz[k] / kRateHz);
      a2[k] = -r * r;
    }
    for (size_t i = 0; i < count; ++i) {
      double excitation = 0;
      const double envelope = std::sin(kPi * static_cast<double>(i) / count);
      if (kind == 0) {
        const double pitchHz = 120 * (1 + 0.05 * std::sin(2 * kPi * 4 * i / kRateHz));
        phase += pitchHz / kRateHz;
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

std::vector<int16_t> Int16(const Stereo& audio) {
  std::vector<int16_t> out(audio.size());
  for (size_t i = 0; i < audio.size(); ++i) {
    out[i] = static_cast<int16_t>(std::lround(std::clamp(audio[i], -32768.0f, 32767.0f)));
  }
  return out;
}

bool Save(const Exports& plugin, const std::string& path, const std::vector<int16_t>& pcm,
          uint32_t word, bool announce) {
  const auto bytes = static_cast<int32_t>(pcm.size() * sizeof(int16_t));
  int32_t blockSize = 0;
  const uint32_t handle =
      plugin.open(path.c_str(), kRateHz, 16, kChannels, announce ? bytes : 0, &blockSize, word);
  if (handle == 0 || blockSize <= 0) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(pcm.data());
  for (int32_t at = 0; at < bytes; at += blockSize) {
    const int32_t count = std::min(blockSize, bytes - at);
    if (plugin.write(handle, const_cast<uint8_t*>(data) + at, count) != count) return false;
  }
  plugin.close(handle);
  return true;
}

std::vector<int16_t> Decode(const std::string& mp3) {
  const std::string command = "mpg123 -q --no-gapless -s '" + mp3 + "'";
  std::vector<int16_t> out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    int16_t chunk[8192];
    for (size_t n; (n = std::fread(chunk, sizeof(int16_t), 8192, pipe)) > 0;) {
      out.insert(out.end(), chunk, chunk + n);
    }
    pclose(pipe);
  }
  return out;
}

// The decoder's lag behind the source, by correlation of the first channel over the
// first second.
size_t Lag(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
  size_t best = 0;
  double bestScore = -1e300;
  for (size_t lag = 0; lag < 3000; ++lag) {
    double score = 0;
    for (size_t i = 0; i < kRateHz && (i + lag) * 2 < decoded.size(); ++i) {
      score += static_cast<double>(source[i * 2]) * decoded[(i + lag) * 2];
    }
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

std::vector<double> FrameErrors(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded,
                                size_t lag) {
  const size_t frames = source.size() / kChannels / kFrameSamples;
  std::vector<double> errors(frames, 0.0);
  for (size_t f = 0; f < frames; ++f) {
    for (size_t i = f * kFrameSamples * kChannels; i < (f + 1) * kFrameSamples * kChannels; ++i) {
      const size_t j = i + lag * kChannels;
      const double e = source[i] - (j < decoded.size() ? decoded[j] : 0);
      errors[f] += e * e;
    }
  }
  return errors;
}

struct Row {
  double overallDb, seamsMeanDb, afterMeanDb, seamsWorstDb, elsewhereWorstDb;
  int seams;
};

Row Compare(const std::vector<int16_t>& source, const std::vector<int16_t>& segmented,
            const std::vector<int16_t>& single) {
  const size_t lag = Lag(source, single);
  const std::vector<double> a = FrameErrors(source, segmented, lag);
  const std::vector<double> b = FrameErrors(source, single, lag);
  // One LSB of error per sample: a frame both code almost perfectly is no big ratio.
  const double floor = kFrameSamples * kChannels;
  // Stream frame n plays from source sample n * 1152 - lag on.
  const long shift = std::lround(static_cast<double>(lag) / kFrameSamples);
  Row row{0, 0, 0, -1e9, -1e9, 0};
  double sumA = 0, sumB = 0, seamSum = 0, afterSum = 0;
  int seamCount = 0, afterCount = 0;
  std::vector<bool> nearSeam(a.size(), false);
  for (long seam = kSegmentFrames; seam - shift + kAfter < static_cast<long>(a.size()); seam += kSegmentFrames) {
    ++row.seams;
    for (long f = seam - shift - kBefore; f <= seam - shift + kAfter; ++f) nearSeam[static_cast<size_t>(f)] = true;
    for (long f = seam - shift; f < seam - shift + kJustAfter; ++f) {
      afterSum += 10 * std::log10((a[static_cast<size_t>(f)] + floor) / (b[static_cast<size_t>(f)] + floor));
      ++afterCount;
    }
  }
  for (size_t f = 0; f < a.size(); ++f) {
    const double db = 10 * std::log10((a[f] + floor) / (b[f] + floor));
    sumA += a[f];
    sumB += b[f];
    if (nearSeam[f]) {
      seamSum += db;
      ++seamCount;
      row.seamsWorstDb = std::max(row.seamsWorstDb, db);
    } else {
      row.elsewhereWorstDb = std::max(row.elsewhereWorstDb, db);
    }
  }
  if (std::getenv("SEAM_DETAIL")) {
    for (long seam = kSegmentFrames; seam - shift + kAfter < static_cast<long>(a.size()); seam += kSegmentFrames) {
      std::printf("seam %ld:", seam);
      for (long f = seam - shift - kBefore; f <= seam - shift + kAfter; ++f)
        std::printf(" %+.1f", 10 * std::log10((a[f] + floor) / (b[f] + floor)));
      std::printf("\n");
    }
  }
  row.overallDb = 10 * std::log10(sumA / sumB);
  row.seamsMeanDb = seamCount > 0 ? seamSum / seamCount : 0;
  row.afterMeanDb = afterCount > 0 ? afterSum / afterCount : 0;
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: seam_bench PLUGIN WORK_DIR [MINUTES] [WORD]\n");
    return 1;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "seam_bench: %s\n", dlerror());
    return 1;
  }
  const Exports plugin{reinterpret_cast<decltype(&OpenFilterOutput)>(dlsym(library, "OpenFilterOutput")),
                       reinterpret_cast<decltype(&WriteFilterOutput)>(dlsym(library, "WriteFilterOutput")),
                       reinterpret_cast<decltype(&CloseFilterOutput)>(dlsym(library, "CloseFilterOutput"))};
  const std::string work = argv[2];
  const double minutes = argc > 3 ? std::atof(argv[3]) : 10.0;
  const uint32_t word = argc > 4 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)) : 0x40a6d103u;

  struct Material {
    const char* name;
    Stereo (*make)(double);
  };
  const Material materials[] = {{"continuous: two sine sweeps over pink noise", Continuous},
                                {"plucked notes, a hi-hat on every other note, quiet between", Plucked},
                                {"speech-like: voiced and noise bursts with pauses", SpeechLike}};
  std::printf("%.1f minutes of 44.1 kHz stereo a material, word 0x%08x; segmented against one encoder, "
              "per 1152-sample frame, in dB of coding error energy\n\n",
              minutes, word);
  std::printf("| material | seams | overall | around seams: mean | the 6 frames after a seam | "
              "around seams: worst frame | worst frame elsewhere |\n|---|---|---|---|---|---|---|\n");
  for (const Material& material : materials) {
    const std::vector<int16_t> pcm = Int16(material.make(minutes * 60));
    const std::string segmented = work + "/segmented.mp3", single = work + "/single.mp3";
    if (!Save(plugin, segmented, pcm, word, true) || !Save(plugin, single, pcm, word, false)) {
      std::fprintf(stderr, "seam_bench: the plug-in refused a save\n");
      return 1;
    }
    const Row row = Compare(pcm, Decode(segmented), Decode(single));
    std::printf("| %s | %d | %+.3f dB | %+.3f dB | %+.2f dB | %+.2f dB | %+.2f dB |\n", material.name,
                row.seams, row.overallDb, row.seamsMeanDb, row.afterMeanDb, row.seamsWorstDb,
                row.elsewhereWorstDb);
    std::fflush(stdout);
  }
  dlclose(library);
  return 0;
}
