// The test hooks reach a save only at its open: one whose hooks change while it is open
// creates, runs and releases every encoder through the table it opened with, and cuts its
// segments as it opened cutting them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "encode/save_test_hooks.h"
#include "encode/segment_plan.h"
#include "frame/exports.h"
#include "frame/options_word.h"
#include "outside_judges.h"
#include "save_doubles.h"
#include "support/mp3_frames.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;

constexpr int32_t kRateHz = 44100;

// Opens a save, hands it the PCM, calls between() while it is open, and closes it.
template <typename Between>
void Save(const std::string& path, const std::vector<uint8_t>& pcm, int32_t announced,
          Between between) {
  int32_t blockSize = 0;
  const uint32_t handle = OpenFilterOutput(path.c_str(), kRateHz, 16, 2, announced, &blockSize,
                                           options::DefaultOptionsWord);
  ASSERT_NE(handle, 0u);
  const size_t half = pcm.size() / 2 / 4 * 4;
  ASSERT_EQ(WriteFilterOutput(handle, pcm.data(), static_cast<int32_t>(half)),
            static_cast<int32_t>(half));
  between();
  const auto rest = static_cast<int32_t>(pcm.size() - half);
  ASSERT_EQ(WriteFilterOutput(handle, pcm.data() + half, rest), rest);
  CloseFilterOutput(handle);
}

class SaveHooks : public ::testing::Test {
 protected:
  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
};

TEST_F(SaveHooks, OneEncodersSaveKeepsTheOperationsItOpenedWith) {
  const std::vector<uint8_t> pcm(4 * 4096, 0);
  save_testing::ScriptedEncoder scripted({}, {100, 50});
  const size_t before = scripted.calls().size();
  Save(dir_.File("one.mp3"), pcm, 0, [] { encode::SetEncoderOperations(nullptr); });
  // The flush at close went to the scripted encoder, which the save then released.
  EXPECT_EQ(scripted.creates(), 1);
  EXPECT_EQ(scripted.releases(), 1);
  EXPECT_GE(scripted.calls().size(), before + 2 + 3);  // two writes, two flushes and the end
  EXPECT_EQ(ReadFileBytes(dir_.File("one.mp3")).size(), 150u);
}

TEST_F(SaveHooks, ASegmentedSaveKeepsItsOperationsAndSegmentLength) {
  setenv("VRLMPEG_SAVE_THREADS", "2", 1);
  const int64_t shortFrames = encode::PrimingFrames(1152);
  // Four short segments of audio.
  const std::vector<uint8_t> pcm = save_testing::Int16Pcm(save_testing::PluckedChords(
      kRateHz, 2, 4.0 * static_cast<double>(shortFrames * 1152) / kRateHz));
  const auto announced = static_cast<int32_t>(pcm.size());
  int counted = 0;
  std::vector<unsigned char> unchanged;
  {
    encode::SetTestSegmentFrames(shortFrames);
    save_testing::EncoderCount count;
    Save(dir_.File("unchanged.mp3"), pcm, announced, [] {});
    counted = count.created();
    unchanged = ReadFileBytes(dir_.File("unchanged.mp3"));
  }
  ASSERT_GE(counted, 4) << "the save was not made in short segments";
  {
    encode::SetTestSegmentFrames(shortFrames);
    save_testing::EncoderCount count;
    Save(dir_.File("changed.mp3"), pcm, announced, [] {
      encode::SetEncoderOperations(nullptr);
      encode::SetTestSegmentFrames(0);
    });
    EXPECT_EQ(count.created(), counted);
  }
  EXPECT_EQ(ReadFileBytes(dir_.File("changed.mp3")), unchanged);
  encode::SetTestSegmentFrames(0);
  unsetenv("VRLMPEG_SAVE_THREADS");
}

}  // namespace
