// Inputs made to break the open path, and the fuzzer's findings kept in
// tests/fuzz_cases/decode/: each goes through probe, open, reads of odd sizes and close,
// and must end cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/exports.h"
#include "fuzz/open_path_entry.h"
#include "open_pass.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// Probe, open, a mix of read sizes to the end, close; the PCM bytes delivered.
size_t Exercise(const std::string& path) {
  FilterUnderstandsFormat(path.c_str());
  size_t total = 0;
  for (int32_t readBytes : {1, 4607, 100000}) {
    decode_tests::Pass pass = decode_tests::RunPass(path, readBytes);
    total = pass.pcm.size();
  }
  return total;
}

Bytes Header(uint32_t header) {
  return {static_cast<uint8_t>(header >> 24), static_cast<uint8_t>(header >> 16),
          static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)};
}

TEST(HostileInput, CraftedFilesEndCleanly) {
  ProfileDir profile;
  TempDir dir;
  Bytes audio = ReadFileBytes(decode_tests::MakeLameMp3(dir.path(), "s", 44100, 2, 0.3, "-b 128"));
  std::vector<Bytes> files;
  // A tag that claims 256 MB in front of a few frames.
  Bytes huge = {'I', 'D', '3', 3, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f};
  huge.insert(huge.end(), audio.begin(), audio.end());
  files.push_back(huge);
  // Headers of 128 kbit/s frames with bodies of zeros, of ones, and cut short.
  for (uint8_t fill : {0x00, 0xff}) {
    Bytes frames;
    for (int i = 0; i < 30; ++i) {
      Bytes header = Header(0xfffb9064u);
      frames.insert(frames.end(), header.begin(), header.end());
      frames.resize(frames.size() + 413, fill);
    }
    files.push_back(frames);
    files.push_back(Bytes(frames.begin(), frames.begin() + 600));
  }
  // Free-format headers only.
  Bytes free;
  for (int i = 0; i < 50; ++i) {
    Bytes header = Header(0xfffb0064u);
    free.insert(free.end(), header.begin(), header.end());
    free.resize(free.size() + 300, 0x55);
  }
  files.push_back(free);
  // Real frames whose every 97th byte is flipped, and real frames behind an ID3v1 tag.
  Bytes damaged = audio;
  for (size_t i = 0; i < damaged.size(); i += 97) damaged[i] ^= 0xff;
  files.push_back(damaged);
  Bytes tagFirst(128, 0);
  tagFirst[0] = 'T', tagFirst[1] = 'A', tagFirst[2] = 'G';
  tagFirst.insert(tagFirst.end(), audio.begin(), audio.end());
  files.push_back(tagFirst);
  // A layer change in the middle: Layer II headers spliced between Layer III frames.
  Bytes mixed = audio;
  for (size_t at = 2000; at + 4 < mixed.size(); at += 1500) {
    Bytes header = Header(0xfffd9064u);
    std::copy(header.begin(), header.end(), mixed.begin() + static_cast<long>(at));
  }
  files.push_back(mixed);

  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    std::string path = dir.File("case" + std::to_string(i));
    WriteBytes(path, files[i]);
    // No more PCM than the stream could hold: 4608 bytes for each 96-byte frame, the
    // smallest there is, plus the concealment of the pre-decode.
    EXPECT_LE(Exercise(path), (files[i].size() / 96 + 8) * 4608);
  }
}

// The open path's fuzz target's findings and the inputs that reach its hard paths, kept in
// tests/fuzz_cases/decode/, each replayed through the target's own steps
// (fuzz/open_path_entry.h): a file the probe claims must open, and every read and the
// close must end cleanly.
TEST(HostileInput, FuzzerFindingsEndCleanly) {
  ProfileDir profile;
  const std::filesystem::path cases =
      std::filesystem::path(VRL_SOURCE_DIR) / "tests" / "fuzz_cases" / "decode";
  size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cases)) {
    SCOPED_TRACE(entry.path().string());
    const Bytes bytes = ReadFileBytes(entry.path().string());
    fuzz_entry::RunParsers(bytes.data(), bytes.size());
    EXPECT_EQ(fuzz_entry::RunOpenPath(entry.path().string(), bytes.data(), bytes.size()), "");
    ++replayed;
  }
  EXPECT_GE(replayed, 2u) << "the findings are missing from " << cases;
}

}  // namespace
