// Files for the decoder's tests, made by the real tools (sox, lame, ffmpeg), and the
// mpg123 program as the judge of what a decode must deliver.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/mp3_frames.h"  // ReadFileBytes

namespace testing_support {

using Bytes = std::vector<uint8_t>;

void WriteBytes(const std::string& path, const Bytes& bytes);

// Runs a shell command with its output thrown away; true when it exited with 0. Every
// path handed to it is one the tests made themselves.
bool RunQuietly(const std::string& command);

// A 16-bit WAV of a sweep with a little noise (two different channels when stereo).
std::string MakeSweepWav(const std::string& dir, const std::string& name, int rateHz,
                         int channels, double seconds);

// The raw 16-bit PCM that the mpg123 program decodes from a file, gapless trimming off
// unless asked for (it then drops what a LAME tag says to drop); empty when the program
// failed.
Bytes DecodeWithMpg123(const std::string& mp3Path, bool gapless = false);

// The frames of a stream that starts with a frame and has no tags, up to the first
// place where no whole frame follows.
std::vector<Bytes> SplitMpegFrames(const Bytes& stream);

// The bytes of an ID3v2.3 tag of totalBytes (at least 10) holding padding only.
Bytes MakeId3v2Tag(uint32_t totalBytes);

}  // namespace testing_support
