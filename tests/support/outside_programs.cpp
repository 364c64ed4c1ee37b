// The outside judges run through the shell (mpg123, mp3val) and the quoting they rest on.
#include "support/outside_programs.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace testing_support {

// A quote cannot be escaped inside single quotes, so each one closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'. Empty text gives '', which the shell still counts
// as one argument.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ShellOutput(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return output;
  }
  char buffer[65536];
  // Appending by count keeps NUL bytes, which the raw samples read by Mpg123Samples may contain.
  for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, got);
  const int rc = pclose(pipe);
  // This is a wait status, not a bare exit code: on Linux, exit code 1 arrives as 256. Comparing
  // it with 0 works either way.
  if (status != nullptr) *status = rc;
  return output;
}

bool ProgramAvailable(const std::string& name) {
  int status = 0;
  ShellOutput("command -v " + ShellQuote(name) + " >/dev/null 2>&1", &status);
  return status == 0;
}

bool FfmpegHasEncoder(const std::string& name) {
  if (!ProgramAvailable("ffmpeg")) return false;
  const std::string list = ShellOutput("ffmpeg -hide_banner -encoders 2>/dev/null");
  // The spaces on both sides demand a whole word, so "mp3" does not match inside "libmp3lame".
  return list.find(" " + name + " ") != std::string::npos;
}

std::vector<int16_t> Mpg123Samples(const std::string& path) {
  const std::string raw = ShellOutput("mpg123 -q -s " + ShellQuote(path) + " 2>/dev/null");
  // The division drops an odd last byte: 5 bytes give 2 samples. No output at all gives an empty
  // vector.
  std::vector<int16_t> samples(raw.size() / sizeof(int16_t));
  if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(int16_t));
  return samples;
}

std::vector<std::string> Mp3valProblems(const std::vector<std::string>& paths) {
  std::vector<std::string> problems(paths.size());
  // Without paths there would be no problems[0] to take the unmatched lines below.
  if (paths.empty()) return problems;
  std::string command = "mp3val";
  for (const std::string& p : paths) command += " " + ShellQuote(p);
  std::istringstream lines(ShellOutput(command + " 2>&1"));
  std::string line;
  while (std::getline(lines, line)) {
    const bool problem = line.rfind("WARNING", 0) == 0 || line.rfind("ERROR", 0) == 0;
    if (!problem || line.find("No supported tags in the file") != std::string::npos) continue;
    bool matched = false;
    for (size_t i = 0; i < paths.size() && !matched; ++i) {
      // With the quotes included, "a.mp3" is not found in a line about "ba.mp3".
      if (line.find("\"" + paths[i] + "\"") != std::string::npos) {
        problems[i] += line + "\n";
        matched = true;
      }
    }
    // A complaint that names none of the paths goes to the first file, so that it is not lost.
    if (!matched) problems[0] += line + "\n";
  }
  return problems;
}

}  // namespace testing_support
