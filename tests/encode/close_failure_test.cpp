// A save that loses bytes is never silent: a file-size limit met while the blocks are
// written, at the flush of the close or in the tag, or a failure that only close()
// reports (network file systems), gives one box that names the file and the reason, and
// the file is left as far as it got. Each save runs in a forked child, since the limit
// and the failing close hold for the whole process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "frame/options_word.h"
#include "outside_judges.h"
#include "save_doubles.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// What the child reports through its exit status.
constexpr int kEveryWriteTookItsBlock = 10;
constexpr int kAWriteAnsweredZero = 11;
constexpr int kNoSave = 12;

class CloseFailure : public ::testing::Test {
 protected:
  // A save of a second of music with song information, so the file ends with a tag;
  // afterOpen runs once the file is open.
  int Save(const std::string& path, const std::function<void()>& afterOpen = {}) {
    int32_t blockSize = 0;
    const uint32_t handle =
        OpenFilterOutput(path.c_str(), 44100, 16, 2, 0, &blockSize, options::DefaultOptionsWord);
    if (handle == 0) return kNoSave;
    if (afterOpen) afterOpen();
    const char title[] = "\x01\x00\x00\x00Limits";
    FilterWriteSpecialData(handle, "WAVE", "DISP", title, 0);
    FilterWriteSpecialData(handle, "INFO", "IART", "The Artist", 0);
    bool everyWriteTookItsBlock = true;
    for (size_t at = 0; at + 16384 <= pcm_.size(); at += 16384) {
      if (WriteFilterOutput(handle, pcm_.data() + at, 16384) != 16384) everyWriteTookItsBlock = false;
    }
    CloseFilterOutput(handle);
    return everyWriteTookItsBlock ? kEveryWriteTookItsBlock : kAWriteAnsweredZero;
  }

  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
  std::vector<uint8_t> pcm_ = save_testing::Int16Pcm(save_testing::PluckedChords(44100, 2, 1.0));
};

TEST_F(CloseFailure, ALimitMetAnywhereGivesOneBoxAndLeavesTheFileAsFarAsItGot) {
  const std::string whole = dir_.File("whole.mp3");
  ASSERT_EQ(Save(whole), kEveryWriteTookItsBlock);
  const long wholeBytes = static_cast<long>(std::filesystem::file_size(whole));
  constexpr long kTagBytes = 128;

  struct Case {
    const char* where;
    long limitBytes;
    int childStatus;
  };
  // The flush always ends the stream with frames of its own, so a limit one byte short of
  // the tag cuts the flush's write; half the file falls among the blocks' writes.
  const Case cases[] = {
      {"writes", wholeBytes / 2, kAWriteAnsweredZero},
      {"flush", wholeBytes - kTagBytes - 1, kEveryWriteTookItsBlock},
      {"tag", wholeBytes - kTagBytes / 2, kEveryWriteTookItsBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::string file = dir_.File(std::string("cut-at-") + c.where + ".mp3");
    save_testing::DialogLog log(dir_.File(std::string("log-") + c.where + ".txt"));
    const testing_support::ChildOutcome outcome = testing_support::RunInChild([&] {
      testing_support::LimitFileSize(c.limitBytes, /*ignoreSignal=*/true);
      return Save(file);
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, c.childStatus);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(static_cast<long>(std::filesystem::file_size(file)), c.limitBytes);

    const std::vector<std::string> boxes = log.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"text\":\"The file " + file +
                            " could not be written completely: the file has reached the "
                            "largest size allowed. The file is incomplete.\""),
              std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("\"caption\":\"Saving MP3\""), std::string::npos);
    EXPECT_NE(boxes[0].find("\"icon\":\"error\""), std::string::npos);
    EXPECT_NE(boxes[0].find("\"buttons\":\"ok\""), std::string::npos);
  }
}

TEST_F(CloseFailure, AFailureOnlyTheCloseReportsFailsTheSaveWithItsBox) {
  const std::string whole = dir_.File("whole.mp3");
  ASSERT_EQ(Save(whole), kEveryWriteTookItsBlock);
  const struct {
    int error;
    std::string reason;
  } cases[] = {
      {EDQUOT, "the disk quota is used up"},
      {EIO, std::strerror(EIO)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string file = dir_.File("closed-with-" + std::to_string(c.error) + ".mp3");
    save_testing::DialogLog log(dir_.File("log-" + std::to_string(c.error) + ".txt"));
    const testing_support::ChildOutcome outcome = testing_support::RunInChild([&] {
      bool failing = false;
      const int saved = Save(file, [&] {
        failing = testing_support::FailCloseOf(testing_support::DescriptorOf(file), c.error);
      });
      return failing ? saved : kNoSave;
    });
    ASSERT_TRUE(outcome.exited);
    ASSERT_EQ(outcome.status, kEveryWriteTookItsBlock) << "the close could not be made to fail";
    // Every byte was written; only the close said that they did not all arrive.
    EXPECT_EQ(std::filesystem::file_size(file), std::filesystem::file_size(whole));
    const std::vector<std::string> boxes = log.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"text\":\"The file " + file + " could not be written completely: " +
                            c.reason + ". The file is incomplete.\""),
              std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("\"icon\":\"error\""), std::string::npos);
  }
}

TEST_F(CloseFailure, AFullDiskIsNamedAsSuch) {
  save_testing::DialogLog log(dir_.File("log.txt"));
  EXPECT_EQ(Save("/dev/full"), kAWriteAnsweredZero);
  const std::vector<std::string> boxes = log.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The file /dev/full could not be written completely: the disk is full."),
            std::string::npos)
      << boxes[0];
}

TEST_F(CloseFailure, ASaveThatFitsShowsNoBox) {
  save_testing::DialogLog log(dir_.File("log.txt"));
  EXPECT_EQ(Save(dir_.File("fits.mp3")), kEveryWriteTookItsBlock);
  EXPECT_TRUE(log.MessageBoxes().empty());
}

}  // namespace
