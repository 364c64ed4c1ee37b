// Every entry point refuses a handle that is no live input context (none, a closed one,
// a made-up one, a save's context, which answers only the questions its head answers),
// the open refuses missing arguments and files, and a failed allocation fails the open
// and the probe cleanly.
#include <gtest/gtest.h>

#include <random>

#include "decode/input_context.h"
#include "frame/exports.h"
#include "open_pass.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::RunPass;

TEST(HandlesAndFailedOpens, EntryPointsRefuseHandlesThatAreNoInputContext) {
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "s", 44100, 2, 0.5, "-b 128");
  int32_t rate = 0, block = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = OpenFilterInput(mp3.c_str(), &rate, &bits, &channels, 0, &block);
  ASSERT_NE(handle, 0u);
  CloseFilterInput(handle);  // now stale

  // A save's context begins with the same head; its questions answer from it, the rest
  // refuse it.
  platform::MemHandle other = platform::MemAlloc(sizeof(ContextHead) + 40);
  auto* head = static_cast<ContextHead*>(platform::MemLock(other));
  head->dataSize = 4242;
  head->options = 0;
  platform::MemUnlock(other);
  EXPECT_EQ(FilterGetFileSize(other), 4242);
  EXPECT_EQ(FilterOptions(other), 0u);

  char text[64] = "untouched";
  uint8_t pcm[64];
  for (uint32_t bad : {0u, handle, 0x7fff1234u, other}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ReadFilterInput(bad, pcm, sizeof(pcm)), 0);
    EXPECT_EQ(FilterOptionsString(bad, text), 0u);
    EXPECT_STREQ(text, "untouched");
    CloseFilterInput(bad);
    if (bad != other) {
      EXPECT_EQ(FilterGetFileSize(bad), 0);
      EXPECT_EQ(FilterOptions(bad), 0u);
    }
  }
  EXPECT_EQ(FilterGetFileSize(other), 4242) << "closing refused it, too";
  platform::MemFree(other);

  EXPECT_EQ(OpenFilterInput(mp3.c_str(), nullptr, &bits, &channels, 0, &block), 0u);
  EXPECT_EQ(OpenFilterInput(nullptr, &rate, &bits, &channels, 0, &block), 0u);
  EXPECT_EQ(FilterUnderstandsFormat(nullptr), 0u);
  block = 0;
  EXPECT_EQ(OpenFilterInput(dir.File("missing.mp3").c_str(), &rate, &bits, &channels, 0, &block), 0u);
  EXPECT_EQ(block, 0) << "no out-value when the file cannot be opened";
}

TEST(HandlesAndFailedOpens, FailedAllocationFailsTheOpenCleanly) {
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "s", 44100, 2, 0.5, "-b 128");
  // The context, the input block and the PCM block.
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    platform::FailAllocationAfter(n);
    int32_t rate = 0, block = 0;
    int16_t bits = 0, channels = 0;
    EXPECT_EQ(OpenFilterInput(mp3.c_str(), &rate, &bits, &channels, 0, &block), 0u);
    EXPECT_EQ(block, 16384);
    EXPECT_EQ(rate, 0);
    platform::FailAllocationAfter(n);
    EXPECT_EQ(FilterUnderstandsFormat(mp3.c_str()), n < 2 ? 0u : 1u);
    platform::ResetAllocationFailure();
  }
  EXPECT_TRUE(RunPass(mp3, 16384).opened);
}

TEST(HandlesAndFailedOpens, RandomBytesGetNoHandleEvenWithoutTheProbe) {
  // A megabyte of random bytes holds chance frame headers the decoder takes; a host that
  // opens it without asking the probe must get no handle, not noise. The same bytes in
  // front of a real stream still open behind them.
  // Each of these seeds makes bytes in which the decoder finds a first frame.
  ProfileDir profile;
  TempDir dir;
  Bytes noise(1 << 20);
  for (unsigned seed : {5u, 8u, 20u, 37u, 38u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    const std::string path = dir.File("noise.mp3");
    WriteBytes(path, noise);
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 0u);
    int32_t rate = 0, block = 0;
    int16_t bits = 0, channels = 0;
    EXPECT_EQ(OpenFilterInput(path.c_str(), &rate, &bits, &channels, 0, &block), 0u);
  }

  Bytes junkThenAudio(noise.begin(), noise.begin() + 6000);
  const Bytes audio = ReadFileBytes(MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-t -b 128"));
  junkThenAudio.insert(junkThenAudio.end(), audio.begin(), audio.end());
  const std::string behind = dir.File("junk_then_audio.mp3");
  WriteBytes(behind, junkThenAudio);
  decode_tests::Pass pass = RunPass(behind, 16384);
  ASSERT_TRUE(pass.opened);
  const Bytes expected = DecodeWithMpg123(behind, true);
  EXPECT_TRUE(pass.pcm == expected) << pass.pcm.size() << " bytes against " << expected.size();
}

}  // namespace
