// Test signals for the save tests: a plucked-chord piece in 16-bit and float PCM, and its level.
#include "outside_judges.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace save_testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

std::vector<float> PluckedChords(int rateHz, int channels, double seconds) {
  // Root notes of the chords (Hz); each chord lasts half a second, its three notes plucked
  // one after another 60 ms apart.
  const double roots[] = {130.81, 174.61, 196.00, 146.83};
  const double chordSeconds = 0.5;
  const size_t frames = static_cast<size_t>(seconds * rateHz);
  std::vector<float> out(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rateHz;
    const int chord = static_cast<int>(t / chordSeconds);
    const double root = roots[chord % 4];
    const double inChord = t - chord * chordSeconds;
    for (int ch = 0; ch < channels; ++ch) {
      double sum = 0.0;
      for (int note = 0; note < 3; ++note) {
        const double age = inChord - 0.06 * note;
        if (age < 0.0) continue;
        const double hz = root * (note == 0 ? 1.0 : note == 1 ? 1.26 : 1.5);
        // Higher harmonics die away faster, as on a plucked string.
        for (int harmonic = 1; harmonic <= 6 && hz * harmonic < rateHz / 2.0; ++harmonic) {
          const double decay = std::exp(-age * (3.0 + harmonic));
          sum += decay * std::sin(2.0 * kPi * hz * harmonic * t) / harmonic;
        }
      }
      const double pan = channels == 1 ? 1.0 : (ch == 0 ? 0.9 : 0.6);
      out[i * channels + ch] = static_cast<float>(sum * pan * 0.2 * 32768.0);
    }
  }
  return out;
}

std::vector<uint8_t> Int16Pcm(const std::vector<float>& samples) {
  std::vector<uint8_t> bytes(samples.size() * sizeof(int16_t));
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<int16_t>(std::lround(samples[i]));
    std::memcpy(&bytes[i * sizeof(int16_t)], &value, sizeof(value));
  }
  return bytes;
}

std::vector<uint8_t> FloatPcm(const std::vector<float>& samples) {
  std::vector<uint8_t> bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

double Rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

double Rms(const std::vector<int16_t>& samples) {
  return Rms(std::vector<float>(samples.begin(), samples.end()));
}

}  // namespace save_testing
