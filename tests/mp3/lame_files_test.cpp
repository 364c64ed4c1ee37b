// Files the lame program writes, read by the walk and the tag reader: the tag's frame
// count covers the frames behind it to the end of the file, and the gapless trim gives
// back exactly the samples encoded, for each version, mono and stereo, CRC, CBR and VBR.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mp3/frame_walk.h"
#include "mp3/stream_tag.h"
#include "support/mp3_frames.h"
#include "support/outside_programs.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ProgramAvailable;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::TempDir;

// Appends the low byte first: value 0x1234 in 2 bytes becomes 34 12. The value has 32 bits, so
// bytes may be 4 at the most.
void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 16-bit PCM WAVE file of a rising tone.
void WriteWave(const std::string& path, uint32_t rateHz, uint32_t channels, uint32_t samples) {
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  const uint32_t dataBytes = samples * channels * 2;
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36. For 30011 stereo samples the data takes 120044 bytes and the
  // field holds 120080.
  PutLittle(wav, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
  PutLittle(wav, 16, 4);
  // Format tag 1 stands for PCM.
  PutLittle(wav, 1, 2);
  PutLittle(wav, channels, 2);
  PutLittle(wav, rateHz, 4);
  // Bytes per second, 176400 for 44100 Hz stereo; the next field is the bytes of one sample across
  // all channels, 4 for stereo.
  PutLittle(wav, rateHz * channels * 2, 4);
  PutLittle(wav, channels * 2, 2);
  PutLittle(wav, 16, 2);
  for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
  PutLittle(wav, dataBytes, 4);
  for (uint32_t i = 0; i < samples * channels; ++i) {
    // The subtraction wraps in unsigned arithmetic and the cast to int16_t brings the sign back: i
    // = 0 gives -10000. With 30011 stereo samples i ends at 60021, whose square, 3602520441, still
    // fits in 32 bits.
    PutLittle(wav, static_cast<uint32_t>(static_cast<int16_t>((i * i / 7) % 20000 - 10000)), 2);
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(wav.data(), 1, wav.size(), file);
  std::fclose(file);
}

// options needs at least two entries, since the trace message prints the first two. A third entry
// is taken to be the CRC switch -p, both in the message and in the check of each header.
struct LameCase {
  uint32_t rateHz;
  uint32_t channels;
  std::vector<std::string> options;
};

TEST(LameFiles, TagCountsTheFramesAndTheTrimGivesTheSamples) {
  if (!ProgramAvailable("lame")) GTEST_SKIP() << "no lame program";
  const LameCase cases[] = {
      {44100, 2, {"-b", "128"}},
      {48000, 1, {"-b", "64", "-p"}},
      {22050, 2, {"-V", "4"}},
      {16000, 1, {"-b", "64", "-p"}},
      {11025, 2, {"-b", "32"}},
      {8000, 1, {"-V", "6", "-p"}},
  };
  TempDir dir;
  // 30011 is no multiple of 576 or 1152 (26 * 1152 = 29952), so the last frame cannot be filled
  // exactly and the result is right only if the trim is exact.
  const uint32_t samples = 30011;
  for (const LameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rateHz << " Hz, " << c.channels << " channels, " << c.options[0]
                                    << c.options[1] << (c.options.size() > 2 ? " CRC" : ""));
    const std::string wav = dir.File("in.wav");
    const std::string mp3 = dir.File("out.mp3");
    WriteWave(wav, c.rateHz, c.channels, samples);
    // lame takes the rate in kHz, such as 44.100000. Naming the input's own rate keeps lame from
    // choosing a lower one for a small bitrate, which would break the rate check below.
    std::vector<std::string> argv = {"lame", "--quiet", "--resample", std::to_string(c.rateHz / 1000.0)};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(wav);
    argv.push_back(mp3);
    ASSERT_EQ(RunProgram(argv).exitStatus, 0);
    const std::vector<uint8_t> bytes = ReadFileBytes(mp3);

    const mp3::StreamTag tag =
        mp3::FindStreamTag(bytes.data(), static_cast<uint32_t>(bytes.size()), static_cast<int64_t>(bytes.size()));
    ASSERT_TRUE(tag.found);
    EXPECT_EQ(tag.frameOffset, 0u);
    EXPECT_EQ(tag.rateHz, c.rateHz);
    EXPECT_TRUE(tag.gapless);
    EXPECT_FALSE(tag.cutOff);
    EXPECT_EQ(tag.streamBytes, bytes.size());
    // Frame count times samples per frame, less delay and padding, must come back to the 30011
    // samples written.
    EXPECT_EQ(mp3::StreamSamples(tag), samples);

    // The walk starts behind the tag's own frame, because the tag's count does not include it.
    mp3::FrameWalk walk(bytes.data(), bytes.size(), tag.frameBytes);
    mp3::Frame frame;
    uint32_t frames = 0;
    while (walk.Next(&frame)) {
      ++frames;
      EXPECT_EQ(frame.header.crc, c.options.size() > 2);
      EXPECT_EQ(frame.header.mono(), c.channels == 1);
    }
    EXPECT_EQ(frames, tag.frames);
    // Equal counts alone would not show bytes left over behind the last frame; the end offset
    // does.
    EXPECT_EQ(walk.offset(), bytes.size());
  }
}

}  // namespace
