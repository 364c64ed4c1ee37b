// The outside programs that judge what the plug-in writes, run through the shell: mpg123
// decodes a file, mp3val looks for damage; and the two shell helpers they rest on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// text in single quotes, safe for /bin/sh whatever it holds.
std::string ShellQuote(const std::string& text);
// What the command prints on standard output; *status receives pclose's status (-1
// when the command could not be started).
std::string ShellOutput(const std::string& command, int* status = nullptr);

// Whether a program of that name is on the PATH.
bool ProgramAvailable(const std::string& name);
// Whether the ffmpeg on the PATH has an encoder of that name (libmp3lame, libshine, ...).
bool FfmpegHasEncoder(const std::string& name);

// The file decoded by the mpg123 program with its default settings: interleaved 16-bit
// samples in the stream's own channel count.
std::vector<int16_t> Mpg123Samples(const std::string& path);

// mp3val's complaints (WARNING and ERROR lines but the one saying a file has no tag) for
// each path, one mp3val run for all; empty where it finds nothing. mp3val exits 0 either
// way, so its output is what counts.
std::vector<std::string> Mp3valProblems(const std::vector<std::string>& paths);

}  // namespace testing_support
