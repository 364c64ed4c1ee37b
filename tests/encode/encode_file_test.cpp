// Whole saves with the real encoder: files judged frame by frame by our header walker, by
// mp3val and, decoded by the mpg123 program, by length and level. One save goes through
// the built plug-in loaded with dlopen, as a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "frame/exports.h"
#include "frame/options_word.h"
#include "outside_judges.h"
#include "platform/profile.h"
#include "save_doubles.h"
#include "support/mp3_frames.h"
#include "support/outside_programs.h"
#include "support/temp_dir.h"

namespace {

using namespace options;
using testing_support::ChannelMode;
using testing_support::Mp3Walk;
using testing_support::WalkMp3Frames;

// LAME's encoder delay (576 + 529 samples) plus one frame of 1152 for the padding at the end.
constexpr size_t kDelayAndOneFrame = 1105 + 1152;
// A lossy coder keeps the level of music within about 1 dB (factor 0.89 to 1.12); the
// faults this guards against (a wrong float scale, half a downmix, a lost channel) are
// 6 dB and more.
constexpr double kLevelTolerance = 0.11;

// Every channels-th sample from the first of channel ch.
template <typename Sample>
std::vector<float> Channel(const std::vector<Sample>& interleaved, int channels, int ch) {
  std::vector<float> out;
  for (size_t i = static_cast<size_t>(ch); i < interleaved.size(); i += static_cast<size_t>(channels)) {
    out.push_back(static_cast<float>(interleaved[i]));
  }
  return out;
}

struct SaveEntryPoints {
  decltype(&OpenFilterOutput) open = &OpenFilterOutput;
  decltype(&WriteFilterOutput) write = &WriteFilterOutput;
  decltype(&CloseFilterOutput) close = &CloseFilterOutput;
};

// Saves pcm as a host does: blocks of the size the open asked for. false when the open
// failed or a block was not taken whole.
bool Save(const SaveEntryPoints& entry, const std::string& path, const std::vector<uint8_t>& pcm,
          int32_t rateHz, int16_t bits, int16_t channels, OptionsWord word) {
  int32_t blockSize = 0;
  const uint32_t handle = entry.open(path.c_str(), rateHz, bits, channels,
                                     static_cast<int32_t>(pcm.size()), &blockSize, word);
  if (handle == 0) return false;
  bool whole = blockSize > 0;
  for (size_t at = 0; whole && at < pcm.size(); at += static_cast<size_t>(blockSize)) {
    const auto bytes = static_cast<int32_t>(std::min<size_t>(blockSize, pcm.size() - at));
    whole = entry.write(handle, pcm.data() + at, bytes) == bytes;
  }
  entry.close(handle);
  return whole;
}

Mp3Walk Walk(const std::string& path) {
  const Mp3Walk walk = WalkMp3Frames(testing_support::ReadFileBytes(path));
  EXPECT_EQ(walk.error, "") << path;
  EXPECT_FALSE(walk.frames.empty()) << path;
  return walk;
}

bool AllFrames(const Mp3Walk& walk, ChannelMode mode, int rateHz) {
  return std::all_of(walk.frames.begin(), walk.frames.end(), [&](const testing_support::Mp3Frame& f) {
    return f.mode == mode && f.rateHz == rateHz;
  });
}

class EncodeFile : public ::testing::Test {
 protected:
  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
  std::string file_ = dir_.File("song.mp3");
};

TEST_F(EncodeFile, AHostSavesMusicThatDecodesToItsLengthAndLevel) {
  void* module = dlopen(VRL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  SaveEntryPoints plugin;
  plugin.open = reinterpret_cast<decltype(plugin.open)>(dlsym(module, "OpenFilterOutput"));
  plugin.write = reinterpret_cast<decltype(plugin.write)>(dlsym(module, "WriteFilterOutput"));
  plugin.close = reinterpret_cast<decltype(plugin.close)>(dlsym(module, "CloseFilterOutput"));
  ASSERT_TRUE(plugin.open && plugin.write && plugin.close);

  const std::vector<float> music = save_testing::PluckedChords(44100, 2, 4.0);
  ASSERT_TRUE(Save(plugin, file_, save_testing::Int16Pcm(music), 44100, 16, 2, DefaultOptionsWord));
  // The plug-in has no options dialog to ask in place of word 0 here: the open fails cleanly.
  int32_t blockSize = -1;
  EXPECT_EQ(plugin.open(dir_.File("asked.mp3").c_str(), 44100, 16, 2, 0, &blockSize, 0), 0u);
  dlclose(module);

  const Mp3Walk walk = Walk(file_);
  EXPECT_FALSE(walk.hasId3v1);
  EXPECT_TRUE(AllFrames(walk, ChannelMode::JointStereo, 44100));
  for (const auto& frame : walk.frames) {
    ASSERT_EQ(frame.bitrateKbps, 128);
    ASSERT_TRUE(frame.crc);
  }
  EXPECT_EQ(testing_support::Mp3valProblems({file_})[0], "");

  // Per channel: as long as the music plus at most the delay and one frame, and as loud
  // (the two channels differ in level, so a swap or a lost channel shows).
  const std::vector<int16_t> decoded = testing_support::Mpg123Samples(file_);
  for (int ch = 0; ch < 2; ++ch) {
    const std::vector<float> in = Channel(music, 2, ch);
    const std::vector<float> out = Channel(decoded, 2, ch);
    ASSERT_GE(out.size(), in.size());
    EXPECT_LE(out.size() - in.size(), kDelayAndOneFrame);
    EXPECT_NEAR(save_testing::Rms(out) / save_testing::Rms(in), 1.0, kLevelTolerance) << ch;
  }
}

TEST_F(EncodeFile, FloatSamplesAndAnotherRateAreConverted) {
  // 32-bit float mono at 44100 Hz saved at the word's 22050 Hz, 64 kbit/s.
  const std::vector<float> music = save_testing::PluckedChords(44100, 1, 3.0);
  OptionsWord word = Set(SetBitrateKbps(DefaultOptionsWord, 64), TwoChannels, 0);
  OptionsSetSampleRate(word, 22050);
  ASSERT_TRUE(Save({}, file_, save_testing::FloatPcm(music), 44100, 32, 1, word));

  const Mp3Walk walk = Walk(file_);
  EXPECT_TRUE(AllFrames(walk, ChannelMode::SingleChannel, 22050));
  EXPECT_EQ(walk.frames[0].version, testing_support::MpegVersion::Mpeg2);
  EXPECT_EQ(testing_support::Mp3valProblems({file_})[0], "");
  const std::vector<int16_t> decoded = testing_support::Mpg123Samples(file_);
  const size_t expected = music.size() / 2;  // half the rate, half the samples
  EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(expected),
              static_cast<double>(kDelayAndOneFrame));
  EXPECT_NEAR(save_testing::Rms(decoded) / save_testing::Rms(music), 1.0, kLevelTolerance);
}

TEST_F(EncodeFile, TheChannelBitsDecideTheChannelsOfTheFrames) {
  const std::vector<float> mono = save_testing::PluckedChords(44100, 1, 1.0);
  // Left and right in opposite phase: their mean is silence, either channel alone is not.
  std::vector<float> opposed(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) {
    opposed[2 * i] = mono[i];
    opposed[2 * i + 1] = -mono[i];
  }
  struct Case {
    const char* what;
    const std::vector<float>& pcm;
    int16_t channels;
    uint32_t twoChannels, noDownmix, stereoMode;
    ChannelMode mode;
  };
  const Case cases[] = {
      {"mono source, TwoChannels set", mono, 1, 1, 1, 1, ChannelMode::SingleChannel},
      {"keep two channels, StereoMode 0", opposed, 2, 0, 1, 0, ChannelMode::JointStereo},
      {"keep two channels, StereoMode 2", opposed, 2, 0, 1, 2, ChannelMode::JointStereo},
      {"two channels, StereoMode 0", opposed, 2, 1, 1, 0, ChannelMode::Stereo},
      {"downmix", opposed, 2, 0, 0, 1, ChannelMode::SingleChannel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OptionsWord word = Set(Set(Set(DefaultOptionsWord, TwoChannels, c.twoChannels),
                                     NoDownmixQ, c.noDownmix),
                                 StereoMode, c.stereoMode);
    ASSERT_TRUE(Save({}, file_, save_testing::Int16Pcm(c.pcm), 44100, 16, c.channels, word));
    EXPECT_TRUE(AllFrames(Walk(file_), c.mode, 44100));
    const double level = save_testing::Rms(testing_support::Mpg123Samples(file_));
    if (c.mode == ChannelMode::SingleChannel && c.channels == 2) {
      EXPECT_LT(level, 0.02 * save_testing::Rms(c.pcm));  // the mean of the two channels
    } else {
      EXPECT_NEAR(level / save_testing::Rms(c.pcm), 1.0, kLevelTolerance);
    }
  }
}

TEST_F(EncodeFile, TheWordsHeaderOptionsReachEveryFrame) {
  // No CRC; original, copyright and private bits; 50/15 emphasis; every frame padded.
  OptionsWord word = Set(DefaultOptionsWord, CRC, 0);
  word = Set(Set(Set(word, OriginalBit, 1), CopyrightBit, 1), PrivateBit, 1);
  word = Set(Set(word, Emphasis, 1), Padding, 2);
  const std::vector<float> music = save_testing::PluckedChords(44100, 2, 1.0);
  ASSERT_TRUE(Save({}, file_, save_testing::Int16Pcm(music), 44100, 16, 2, word));
  for (const auto& frame : Walk(file_).frames) {
    ASSERT_FALSE(frame.crc);
    ASSERT_TRUE(frame.original && frame.copyright && frame.privateBit);
    ASSERT_EQ(frame.emphasis, 1);
    ASSERT_TRUE(frame.padding);
  }
}

TEST_F(EncodeFile, AStreamWordWithSavedSettingsIsSavedAsTheCheckCompletedIt) {
  ASSERT_TRUE(platform::ProfileWriteString("MP3 Filter", "StereoMode", "0", "varomp3.ini"));
  ASSERT_TRUE(platform::ProfileWriteString("MP3 Filter", "Quality", "3", "varomp3.ini"));
  OptionsWord word = Set(SetBitrateKbps(0, 128), FromStream, 1);
  OptionsSetSampleRate(word, 44100);
  const std::vector<float> music = save_testing::PluckedChords(44100, 2, 1.0);
  ASSERT_TRUE(Save({}, file_, save_testing::Int16Pcm(music), 44100, 16, 2, word));
  const Mp3Walk walk = Walk(file_);
  EXPECT_TRUE(AllFrames(walk, ChannelMode::JointStereo, 44100));
  for (const auto& frame : walk.frames) ASSERT_EQ(frame.bitrateKbps, 128);
}

TEST_F(EncodeFile, AnOpenedFilesHandleIsNoSave) {
  const std::vector<float> music = save_testing::PluckedChords(44100, 2, 1.0);
  const std::vector<uint8_t> pcm = save_testing::Int16Pcm(music);
  ASSERT_TRUE(Save({}, file_, pcm, 44100, 16, 2, DefaultOptionsWord));
  int32_t rateHz = 0, blockSize = 0;
  int16_t bits = 0, channels = 0;
  const uint32_t input = OpenFilterInput(file_.c_str(), &rateHz, &bits, &channels, 0, &blockSize);
  ASSERT_NE(input, 0u);
  EXPECT_EQ(WriteFilterOutput(input, pcm.data(), 16384), 0);
  CloseFilterOutput(input);  // refused: the opened file stays open and readable
  std::vector<uint8_t> decoded(16384);
  EXPECT_GT(ReadFilterInput(input, decoded.data(), 16384), 0);
  CloseFilterInput(input);
}

TEST_F(EncodeFile, ARateOutsideTheNineIsRefusedWithoutAFile) {
  save_testing::ScriptedPrompt noDialog(0);
  // Codes that name 6000, 64000 and 88200 Hz, and base code 3 (0 Hz).
  for (uint32_t code : {0x0u, 0x7u, 0xbu, 0xcu, 0xfu}) {
    SCOPED_TRACE(code);
    const OptionsWord word = Set(DefaultOptionsWord, SampleRateCode, code);
    int32_t blockSize = 0;
    EXPECT_EQ(OpenFilterOutput(file_.c_str(), 44100, 16, 2, 0, &blockSize, word), 0u);
    EXPECT_EQ(blockSize, 16384);
    EXPECT_FALSE(std::filesystem::exists(file_));
  }
}

TEST_F(EncodeFile, ThePlugInStopsAtAFullDisk) {
  const std::vector<uint8_t> pcm = save_testing::Int16Pcm(save_testing::PluckedChords(44100, 2, 1.0));
  int32_t blockSize = 0;
  const uint32_t handle =
      OpenFilterOutput("/dev/full", 44100, 16, 2, 0, &blockSize, DefaultOptionsWord);
  ASSERT_NE(handle, 0u);
  int32_t taken = 0;
  for (size_t at = 0; at + 16384 <= pcm.size(); at += 16384) {
    taken += WriteFilterOutput(handle, pcm.data() + at, 16384);
  }
  EXPECT_EQ(taken, 0);  // every block's frames were lost, and each write says so
  CloseFilterOutput(handle);
}

}  // namespace
