// Test signals for the save tests; mpg123 and mp3val judge the files (support/outside_programs.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace save_testing {

// A short piece of "music": plucked notes of a chord progression, rich in harmonics, each
// channel panned differently; interleaved samples on the 16-bit scale, peak below 0.6.
std::vector<float> PluckedChords(int rateHz, int channels, double seconds);
// The same samples as 16-bit integers (rounded) or as floats on the 16-bit scale.
std::vector<uint8_t> Int16Pcm(const std::vector<float>& samples);
std::vector<uint8_t> FloatPcm(const std::vector<float>& samples);

double Rms(const std::vector<float>& samples);
double Rms(const std::vector<int16_t>& samples);

}  // namespace save_testing
