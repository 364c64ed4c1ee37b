// WriteFilterOutput and CloseFilterOutput against a scripted encoder: the write loop, the
// diagnostic box, the end of a loop that makes no progress, failed file writes, the flush
// and the handles they refuse.
#include <gtest/gtest.h>

#include <vector>

#include "encode/output_context.h"
#include "frame/exports.h"
#include "frame/options_word.h"
#include "platform/memory.h"
#include "save_doubles.h"
#include "support/mp3_frames.h"
#include "support/temp_dir.h"

namespace {

using save_testing::EncodeStep;
using testing_support::ReadFileBytes;
using save_testing::ScriptedEncoder;

class WriteOutput : public ::testing::Test {
 protected:
  uint32_t Open(const std::string& path) {
    int32_t blockSize = 0;
    return OpenFilterOutput(path.c_str(), 44100, 16, 2, 0, &blockSize,
                            options::DefaultOptionsWord);
  }

  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
  std::string file_ = dir_.File("out.mp3");
  std::vector<uint8_t> block_ = std::vector<uint8_t>(16384, 0x55);
};

TEST_F(WriteOutput, LoopsUntilTheBlockIsTakenAndWritesEachCallsOutput) {
  ScriptedEncoder encoder({{4096, 100}, {4096, 0}, {8192, 300}}, {50, 20});
  const uint32_t handle = Open(file_);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(WriteFilterOutput(handle, block_.data(), 16384), 16384);
  ASSERT_EQ(encoder.calls().size(), 3u);
  EXPECT_EQ(encoder.calls()[1].input, block_.data() + 4096);
  EXPECT_EQ(encoder.calls()[1].inputBytes, 12288);
  EXPECT_EQ(encoder.calls()[2].input, block_.data() + 8192);
  EXPECT_EQ(encoder.calls()[2].capacity, 16384);
  CloseFilterOutput(handle);
  // Flush calls (0 input bytes) until one produces nothing.
  ASSERT_EQ(encoder.calls().size(), 6u);
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(encoder.calls()[i].inputBytes, 0);
  EXPECT_EQ(encoder.releases(), 1);

  // The bytes of calls 1, 3, 4 and 5, in order; nothing else (no tag without song information).
  std::vector<uint8_t> expected;
  expected.insert(expected.end(), 100, 1);
  expected.insert(expected.end(), 300, 3);
  expected.insert(expected.end(), 50, 4);
  expected.insert(expected.end(), 20, 5);
  EXPECT_EQ(ReadFileBytes(file_), expected);
}

TEST_F(WriteOutput, AnEncoderCallThatTakesNothingShowsTheWritingBox) {
  save_testing::DialogLog log(dir_.File("dialog.log"));
  ScriptedEncoder encoder({{0, 1000}});
  const uint32_t handle = Open(file_);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(WriteFilterOutput(handle, block_.data(), 16384), 16384);
  // Shown once, then the 1000 bytes go out and the same block is offered again.
  const std::vector<std::string> boxes = log.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("\"text\":\"lBytes=16384, In Used = 0, Out Used = 1000, "
                          "totalused=0, totalwritten=0\""),
            std::string::npos)
      << boxes[0];
  EXPECT_NE(boxes[0].find("\"caption\":\"Writing\""), std::string::npos);
  EXPECT_NE(boxes[0].find("\"icon\":\"information\""), std::string::npos);
  EXPECT_NE(boxes[0].find("\"buttons\":\"ok\""), std::string::npos);
  ASSERT_EQ(encoder.calls().size(), 2u);
  EXPECT_EQ(encoder.calls()[1].input, block_.data());
  EXPECT_EQ(encoder.calls()[1].inputBytes, 16384);
  CloseFilterOutput(handle);
  EXPECT_EQ(ReadFileBytes(file_), std::vector<uint8_t>(1000, 1));
}

TEST_F(WriteOutput, AnEncoderThatNeitherTakesNorGivesEndsTheLoop) {
  save_testing::DialogLog log(dir_.File("dialog.log"));
  ScriptedEncoder encoder({{2048, 10}, {0, 0}, {0, 0}, {0, 0}});
  const uint32_t handle = Open(file_);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(WriteFilterOutput(handle, block_.data(), 16384), 2048);
  EXPECT_EQ(encoder.calls().size(), 2u);
  ASSERT_EQ(log.MessageBoxes().size(), 1u);
  EXPECT_NE(log.MessageBoxes()[0].find("lBytes=14336, In Used = 0, Out Used = 0, totalused=2048, "
                                       "totalwritten=10"),
            std::string::npos);
  CloseFilterOutput(handle);
}

TEST_F(WriteOutput, NothingHappensForAnEmptyBlockOrAHandleThatIsNoSave) {
  ScriptedEncoder encoder({});
  const uint32_t handle = Open(file_);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(WriteFilterOutput(handle, block_.data(), 0), 0);
  EXPECT_EQ(WriteFilterOutput(handle, block_.data(), -4), 0);
  EXPECT_EQ(WriteFilterOutput(handle, nullptr, 16384), 0);
  EXPECT_EQ(WriteFilterOutput(0, block_.data(), 16384), 0);
  CloseFilterOutput(0);
  // Another kind of block (here the context's own output buffer) is not taken for a save.
  auto* context = static_cast<OutputContext*>(platform::MemLock(handle));
  const uint32_t bufferHandle = context->outputBufferHandle;
  platform::MemUnlock(handle);
  EXPECT_EQ(WriteFilterOutput(bufferHandle, block_.data(), 16384), 0);
  CloseFilterOutput(bufferHandle);
  EXPECT_TRUE(encoder.calls().empty());

  CloseFilterOutput(handle);
  EXPECT_EQ(encoder.releases(), 1);
  // A closed handle is stale: refused, not released twice.
  EXPECT_EQ(WriteFilterOutput(handle, block_.data(), 16384), 0);
  CloseFilterOutput(handle);
  EXPECT_EQ(encoder.releases(), 1);
  EXPECT_EQ(encoder.calls().size(), 1u);  // the one flush call of the close
}

TEST_F(WriteOutput, AFailedFileWriteAnswersZeroFromThenOn) {
  ScriptedEncoder encoder({{-1, 500}, {-1, 500}}, {400});
  const uint32_t handle = Open("/dev/full");
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(WriteFilterOutput(handle, block_.data(), 16384), 0);
  EXPECT_EQ(WriteFilterOutput(handle, block_.data(), 16384), 0);
  EXPECT_EQ(encoder.calls().size(), 1u);  // nothing more goes to a file that lost data
  CloseFilterOutput(handle);
  EXPECT_EQ(encoder.releases(), 1);
  EXPECT_EQ(platform::MemSize(handle), 0u);  // the context is gone
}

}  // namespace
