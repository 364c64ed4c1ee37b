// Test signals and the outside programs that judge a saved file: mpg123 decodes it, mp3val
// looks for damage.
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

// The file decoded by the mpg123 program: interleaved 16-bit samples in the stream's own
// channel count.
std::vector<int16_t> DecodeWithMpg123(const std::string& path);

// mp3val's complaints about a file (WARNING and ERROR lines but the one that says a file
// has no tag); empty when it finds nothing. mp3val exits 0 either way.
std::string Mp3valComplaints(const std::string& path);

}  // namespace save_testing
