// The probe over the files of this machine: shared libraries, programs, shared data and,
// where Wine is installed, the Windows DLLs it ships. Programs and libraries hold byte
// patterns that look like chains of MPEG frames (jump tables of `ff 25` instructions
// are Layer I headers 64 bytes apart), so they are where a probe that claims too much
// shows it. A claimed file counts as MP3 only when ffprobe finds MPEG audio in it.
// Slow (a minute or more): labelled so, and run by scripts/test, not with every build.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/exports.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Wine's DLLs first, so that they are probed whatever the cap leaves of the rest; each
// file once, however many of these trees hold it.
constexpr const char* kSystemTrees[] = {
    "/usr/lib/i386-linux-gnu/wine", "/usr/lib/x86_64-linux-gnu/wine", "/usr/lib/wine",
    "/usr/lib",  "/usr/lib32", "/usr/lib64", "/usr/libexec", "/usr/bin", "/usr/sbin",
    "/usr/share",
};
constexpr size_t kMaxFiles = 100000;  // the trees of a desktop machine hold about this many

struct FoundFile {
  std::string path;
  bool wine;
};

// Regular files that this process can read (symbolic links not followed), in tree order.
std::vector<FoundFile> SystemFiles(size_t* unreadable) {
  std::vector<FoundFile> files;
  std::set<std::pair<dev_t, ino_t>> seen;
  *unreadable = 0;
  for (const char* tree : kSystemTrees) {
    std::error_code error;
    fs::recursive_directory_iterator it(tree, fs::directory_options::skip_permission_denied,
                                        error);
    bool wine = std::string(tree).find("wine") != std::string::npos;
    for (; !error && it != fs::recursive_directory_iterator() && files.size() < kMaxFiles;
         it.increment(error)) {
      struct stat info {};
      const std::string path = it->path().string();
      if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      if (!seen.insert({info.st_dev, info.st_ino}).second) continue;
      if (access(path.c_str(), R_OK) != 0) {
        ++*unreadable;
        continue;
      }
      files.push_back({path, wine});
    }
  }
  return files;
}

// True when ffprobe reads an MPEG audio stream (Layer I, II or III) from the file.
bool FfprobeSeesMpegAudio(const std::string& path) {
  testing_support::ProgramResult result = testing_support::RunProgram(
      {"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "stream=codec_name",
       "-of", "csv=p=0", path});
  if (result.exitStatus != 0) return false;
  for (const char* codec : {"mp3", "mp2", "mp1"}) {
    if (result.out.find(codec) != std::string::npos) return true;
  }
  return false;
}

TEST(SystemScan, ProbeClaimsNoFileOfTheSystemThatIsNotMp3) {
  size_t unreadable = 0;
  std::vector<FoundFile> files = SystemFiles(&unreadable);
  ASSERT_FALSE(files.empty()) << "no system files found";

  size_t wineFiles = 0;
  std::vector<std::string> claimed;
  auto started = std::chrono::steady_clock::now();
  for (const FoundFile& file : files) {
    wineFiles += file.wine ? 1 : 0;
    if (FilterUnderstandsFormat(file.path.c_str()) != 0) claimed.push_back(file.path);
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::vector<std::string> wrong;
  for (const std::string& path : claimed) {
    if (!FfprobeSeesMpegAudio(path)) wrong.push_back(path);
  }
  std::printf("probed %zu files (%zu of them Wine's, %zu unreadable skipped) in %.1f s, "
              "%.1f us a file; claimed %zu, of which %zu not MP3\n",
              files.size(), wineFiles, unreadable, seconds, seconds * 1e6 / files.size(),
              claimed.size(), wrong.size());
  for (const std::string& path : claimed) std::printf("  claimed: %s\n", path.c_str());
  for (const std::string& path : wrong) ADD_FAILURE() << "claimed, not MP3: " << path;
}

}  // namespace
