// Input a host may hand a save that no format fits or that it cuts where it likes: bits
// per sample other than the two sample kinds and source rates too low for a whole stream
// are refused at open; blocks cut inside a sample frame save the bytes of whole blocks.
// Real LAME throughout; mpg123 and mp3val judge the files that are made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "encode/test_segment_length.h"
#include "frame/exports.h"
#include "frame/options_word.h"
#include "outside_judges.h"
#include "save_doubles.h"
#include "support/mp3_frames.h"
#include "support/outside_programs.h"
#include "support/temp_dir.h"

namespace {

using namespace options;
using testing_support::ReadFileBytes;

OptionsWord WordFor(uint32_t rateHz, uint32_t kbps, bool twoChannels) {
  OptionsWord word = Set(DefaultOptionsWord, TwoChannels, twoChannels ? 1 : 0);
  OptionsSetSampleRate(word, rateHz);
  return SetBitrateKbps(word, kbps);
}

class UnusualInput : public ::testing::Test {
 protected:
  // Opens a save; the handle, or 0 with the block size the open reported.
  uint32_t Open(int32_t rateHz, int16_t bits, int16_t channels, OptionsWord word,
                int32_t announcedBytes = 0) {
    blockSize_ = 0;
    std::filesystem::remove(file_);
    return OpenFilterOutput(file_.c_str(), rateHz, bits, channels, announcedBytes, &blockSize_,
                            word);
  }

  // Saves pcm in blocks whose sizes cycle through `blocks`; every write must take all of its
  // bytes. Returns the file's bytes.
  std::vector<uint8_t> Save(const std::vector<uint8_t>& pcm, int32_t rateHz, int16_t bits,
                            int16_t channels, OptionsWord word, bool announce,
                            const std::vector<size_t>& blocks) {
    const uint32_t handle =
        Open(rateHz, bits, channels, word, announce ? static_cast<int32_t>(pcm.size()) : 0);
    EXPECT_NE(handle, 0u);
    if (handle == 0) return {};
    size_t next = 0;
    for (size_t at = 0; at < pcm.size();) {
      const size_t bytes = std::min(blocks[next++ % blocks.size()], pcm.size() - at);
      const auto count = static_cast<int32_t>(bytes);
      EXPECT_EQ(WriteFilterOutput(handle, pcm.data() + at, count), count) << "at byte " << at;
      at += bytes;
    }
    CloseFilterOutput(handle);
    return ReadFileBytes(file_);
  }

  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
  std::string file_ = dir_.File("out.mp3");
  save_testing::DialogLog log_{dir_.File("dialog.log")};
  int32_t blockSize_ = 0;
};

// Read as 16-bit, 8-bit PCM saved as noise at half its length and 24-bit at one and a
// half times. Refused like any format the encoder cannot take: handle 0, the block size
// reported, no file, no box.
TEST_F(UnusualInput, BitsOtherThanSixteenAndThirtyTwoAreRefusedAtOpen) {
  for (const int16_t bits : {0, 1, 8, 12, 15, 17, 20, 24, 31, 33, 64, -16}) {
    SCOPED_TRACE(bits);
    EXPECT_EQ(Open(44100, bits, 2, DefaultOptionsWord), 0u);
    EXPECT_EQ(blockSize_, 16384);
    EXPECT_FALSE(std::filesystem::exists(file_));
  }
  for (const int16_t bits : {16, 32}) {
    const uint32_t handle = Open(44100, bits, 2, DefaultOptionsWord);
    EXPECT_NE(handle, 0u) << bits;
    CloseFilterOutput(handle);
  }
  EXPECT_TRUE(log_.MessageBoxes().empty());
}

// Below 64 Hz the stream's end came out cut (1 to 57 Hz, depending on the format) or
// padded with seconds of silence; from there on every format is whole. Both sides of the
// line, in the format that needs the most (24 kHz at 160 kbit/s), at the default word and
// at the lowest format, mono and stereo.
TEST_F(UnusualInput, SourceRatesTooLowForAWholeStreamAreRefusedAtOpen) {
  struct Case {
    const char* format;
    OptionsWord word;
    int16_t channels;
  };
  for (const Case& c : {Case{"24 kHz 160 kbit/s stereo", WordFor(24000, 160, true), 2},
                        Case{"default word", DefaultOptionsWord, 2},
                        Case{"8 kHz 8 kbit/s mono", WordFor(8000, 8, false), 1}}) {
    SCOPED_TRACE(c.format);
    for (const int32_t rateHz : {1, 10, 35, 57, 63}) {
      SCOPED_TRACE(rateHz);
      EXPECT_EQ(Open(rateHz, 16, c.channels, c.word), 0u);
      EXPECT_EQ(blockSize_, 16384);
      EXPECT_FALSE(std::filesystem::exists(file_));
    }
    for (const int32_t rateHz : {64, 65, 100}) {
      SCOPED_TRACE(rateHz);
      const double seconds = 2.5;
      const std::vector<float> music = save_testing::PluckedChords(rateHz, c.channels, seconds);
      const std::vector<uint8_t> bytes =
          Save(save_testing::Int16Pcm(music), rateHz, 16, c.channels, c.word, true, {16384});
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(testing_support::Mp3valProblems({file_})[0], "");
      const std::string quoted = testing_support::ShellQuote(file_);
      EXPECT_EQ(testing_support::ShellOutput("mpg123 -q -t " + quoted + " 2>&1"), "");
      // Every source sample is in the stream: it decodes to at least the source's length.
      const testing_support::Mp3Walk walk = testing_support::WalkMp3Frames(bytes);
      ASSERT_EQ(walk.error, "");
      ASSERT_FALSE(walk.frames.empty());
      const int frameSamples = walk.frames[0].rateHz >= 32000 ? 1152 : 576;
      const double frameSeconds = frameSamples / static_cast<double>(walk.frames[0].rateHz);
      EXPECT_GE(walk.frames.size() * frameSeconds, seconds);
      // and no more than its delay and the flush add.
      EXPECT_LE(walk.frames.size() * frameSeconds, seconds + 0.25);
    }
  }
  EXPECT_TRUE(log_.MessageBoxes().empty());
}

// A host may end a block anywhere, down to single bytes: the file is the one whole blocks
// make, byte for byte, every write reports all its bytes taken, and no box is shown. On
// one encoder and on a save made in short segments.
TEST_F(UnusualInput, BlocksCutInsideSampleFramesSaveTheBytesOfWholeBlocks) {
  struct Case {
    const char* name;
    int32_t rateHz;
    int16_t bits;
    int16_t channels;
    double seconds;
    bool segmented;
  };
  // 12,000 single bytes first (each less than a sample frame: handed to the encoder as they
  // come, each would show a box), then odd sizes that fall anywhere in a frame, a block
  // one byte short of the usual, and whole blocks among them.
  std::vector<size_t> cuts(12000, 1);
  for (const size_t odd : {3, 7, 4097, 16383, 2, 16384, 5, 6, 1, 9999}) cuts.push_back(odd);

  for (const Case& c : {Case{"16-bit stereo", 44100, 16, 2, 3.0, false},
                        Case{"float stereo", 44100, 32, 2, 3.0, false},
                        Case{"16-bit mono resampled", 48000, 16, 1, 3.0, false},
                        Case{"16-bit stereo in segments", 44100, 16, 2, 8.0, true},
                        Case{"float mono in segments", 44100, 32, 1, 8.0, true}}) {
    SCOPED_TRACE(c.name);
    encode::SetTestSegmentFrames(c.segmented ? 60 : 0);
    const std::vector<float> music = save_testing::PluckedChords(c.rateHz, c.channels, c.seconds);
    const std::vector<uint8_t> pcm =
        c.bits == 32 ? save_testing::FloatPcm(music) : save_testing::Int16Pcm(music);
    const OptionsWord word = c.channels == 1 ? WordFor(44100, 128, false) : DefaultOptionsWord;
    const int32_t frameBytes = c.channels * (c.bits == 32 ? 4 : 2);
    const std::vector<uint8_t> whole =
        Save(pcm, c.rateHz, c.bits, c.channels, word, true,
             {static_cast<size_t>(16384 / frameBytes * frameBytes)});
    save_testing::EncoderCount count;
    const std::vector<uint8_t> cut = Save(pcm, c.rateHz, c.bits, c.channels, word, true, cuts);
    encode::SetTestSegmentFrames(0);
    EXPECT_EQ(count.created() > 1, c.segmented);
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(cut == whole) << cut.size() << " bytes against " << whole.size();
  }
  for (const std::string& box : log_.MessageBoxes()) ADD_FAILURE() << box;
  EXPECT_EQ(testing_support::Mp3valProblems({file_})[0], "");
}

// The start of a frame that the save's last block leaves open is no audio: the file ends as
// it would without it.
TEST_F(UnusualInput, TheBytesOfAFrameLeftOpenAtCloseAddNothing) {
  const std::vector<uint8_t> pcm = save_testing::Int16Pcm(save_testing::PluckedChords(44100, 2, 1.0));
  const std::vector<uint8_t> whole = Save(pcm, 44100, 16, 2, DefaultOptionsWord, false, {16384});
  std::vector<uint8_t> open = pcm;
  open.insert(open.end(), {0x12, 0x34, 0x56});
  EXPECT_EQ(Save(open, 44100, 16, 2, DefaultOptionsWord, false, {16384}), whole);
  EXPECT_TRUE(log_.MessageBoxes().empty());
}

}  // namespace
