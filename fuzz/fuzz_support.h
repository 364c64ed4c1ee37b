// What every fuzz target of ours shares: a private folder for the files a run writes,
// and the rule that the plug-in never writes to the host's stderr, checked by sending
// stderr to a file around each input.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

// A fresh folder /tmp/vrl-NAME-fuzz-XXXXXX, made the settings folder of the plug-in.
inline std::string MakeRunFolder(const std::string& name) {
  std::string folder = "/tmp/vrl-" + name + "-fuzz-XXXXXX";
  if (mkdtemp(&folder[0]) == nullptr) std::abort();
  setenv("VRLMPEG_PROFILE_DIR", folder.c_str(), 1);
  return folder;
}

// Runs run() with stderr going to the file at path, and returns what was written there.
template <typename Run>
std::string CaptureStderr(const std::string& path, Run run) {
  std::fflush(stderr);
  int saved = dup(2);
  int watch = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
  if (saved < 0 || watch < 0) std::abort();
  dup2(watch, 2);
  run();
  std::fflush(stderr);
  std::string text;
  char chunk[4096];
  lseek(watch, 0, SEEK_SET);
  for (ssize_t got; (got = read(watch, chunk, sizeof(chunk))) > 0;) text.append(chunk, size_t(got));
  dup2(saved, 2);
  close(saved);
  close(watch);
  return text;
}

// Stops the run when text is not empty: the plug-in spoke on the host's stderr.
inline void AbortOnStderrText(const char* target, const std::string& text) {
  if (text.empty()) return;
  std::fprintf(stderr, "%s: written to stderr: %s\n", target, text.c_str());
  std::abort();
}

}  // namespace fuzz_support
