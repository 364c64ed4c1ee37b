// Handles of closed saves and closed files stay refused for the life of the process: a
// 16-bit generation per slot once came round again after 65,535 opens, and the old handle
// then reached a new save. Here 70,000 further opens, failed and successful, come between
// the close and the use.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "frame/options_word.h"
#include "outside_judges.h"
#include "support/temp_dir.h"

namespace {

constexpr int kFurtherOpens = 70000;

uint32_t OpenSave(const std::string& path, int32_t sizeBytes) {
  int32_t blockSize = 0;
  return OpenFilterOutput(path.c_str(), 44100, 16, 2, sizeBytes, &blockSize,
                          options::DefaultOptionsWord);
}

uint32_t OpenFile(const std::string& path) {
  int32_t rateHz = 0, blockSize = 0;
  int16_t bits = 0, channels = 0;
  return OpenFilterInput(path.c_str(), &rateHz, &bits, &channels, 0, &blockSize);
}

TEST(StaleHandles, StayRefusedAfter70000FurtherOpensFailedAndSuccessful) {
  testing_support::ProfileDir profile;
  const testing_support::TempDir& dir = profile.dir();
  const std::string mp3 = dir.File("short.mp3");
  const std::vector<uint8_t> pcm = save_testing::Int16Pcm(save_testing::PluckedChords(44100, 2, 0.2));
  const uint32_t save = OpenSave(mp3, 1111);
  ASSERT_NE(save, 0u);
  WriteFilterOutput(save, pcm.data(), static_cast<int32_t>(pcm.size() / 4 * 4));
  CloseFilterOutput(save);
  const uint32_t file = OpenFile(mp3);
  ASSERT_NE(file, 0u);
  CloseFilterInput(file);

  // A file that is no MP3: its open takes a context and gives it back.
  const std::string noMp3 = dir.File("no.mp3");
  std::ofstream(noMp3, std::ios::binary) << std::string(5000, 'x');
  int successful = 0;
  for (int i = 0; i < kFurtherOpens; ++i) {
    if (i % 2 == 0) {
      ASSERT_EQ(OpenFile(noMp3), 0u);
      continue;
    }
    const uint32_t opened = OpenFile(mp3);
    ASSERT_NE(opened, 0u);
    ASSERT_NE(opened, save);
    ASSERT_NE(opened, file);
    ASSERT_EQ(FilterGetFileSize(save), 0) << "after " << i + 1 << " opens";
    CloseFilterInput(opened);
    ++successful;
  }
  ASSERT_EQ(successful, kFurtherOpens / 2);

  // A live save beside them: its own handle answers, the old ones do not.
  const uint32_t fresh = OpenSave(dir.File("fresh.mp3"), 2222);
  ASSERT_NE(fresh, 0u);
  EXPECT_EQ(FilterGetFileSize(fresh), 2222);
  EXPECT_EQ(FilterGetFileSize(save), 0);
  EXPECT_EQ(FilterGetFileSize(file), 0);
  EXPECT_EQ(WriteFilterOutput(save, pcm.data(), 16384), 0);
  EXPECT_EQ(FilterWriteSpecialData(save, "INFO", "IART", "stale", 0), 0u);
  std::vector<uint8_t> buffer(16384);
  EXPECT_EQ(ReadFilterInput(file, buffer.data(), 16384), 0);
  char text[64] = "";
  EXPECT_EQ(FilterOptionsString(file, text), 0u);
  CloseFilterOutput(save);  // refused: the live save goes on
  CloseFilterInput(file);
  EXPECT_EQ(WriteFilterOutput(fresh, pcm.data(), 16384), 16384);
  CloseFilterOutput(fresh);
}

}  // namespace
