// The probe claims MPEG audio and nothing else: every other kind of file is refused,
// MPEG files with junk or a large tag in front of the first frame are accepted.
#include <gtest/gtest.h>

#include <random>

#include "frame/exports.h"
#include "open_pass.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

namespace {

using namespace testing_support;

void MakeWithSox(const std::string& path, const std::string& format, const std::string& synth) {
  ASSERT_TRUE(RunQuietly("sox -R -n " + format + " '" + path + "' synth 2 " + synth)) << path;
}

TEST(Probe, RefusesAudioOtherThanMpegAndOtherFiles) {
  TempDir dir;
  std::vector<std::string> refused;
  const std::pair<const char*, const char*> kSignals[] = {
      {"tone", "sine 440 vol 0.5"},
      {"noise", "whitenoise vol 0.9"},
      {"silence", "sine 0 vol 0"},
      {"dithered_silence", "whitenoise vol 0.00003"},  // about one step either side
      {"few_lsb_noise", "pinknoise vol 0.0002"},
      {"music_minus60dB", "pluck C3 pluck E3 pluck G3 pluck C4 vol -60dB"},
  };
  for (int bits : {8, 16, 24}) {
    for (const auto& [name, synth] : kSignals) {
      std::string path = dir.File(std::string(name) + "_" + std::to_string(bits) + ".wav");
      MakeWithSox(path, "-r 44100 -c 2 -b " + std::to_string(bits), synth);
      refused.push_back(path);
    }
  }
  std::string music = dir.File("music_16.wav");
  MakeWithSox(music, "-r 44100 -c 2 -b 16", "pluck C3 pluck E3 pluck G3 pluck C4 vol -12dB");
  refused.push_back(music);
  for (const char* other : {"music.flac", "music.ogg", "music.aiff"}) {
    ASSERT_TRUE(RunQuietly("sox '" + music + "' '" + dir.File(other) + "'")) << other;
    refused.push_back(dir.File(other));
  }
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -f lavfi -i testsrc=size=320x240 -frames:v 1 '" +
                         dir.File("picture.png") + "'"));
  refused.push_back(dir.File("picture.png"));
  std::string text;
  for (int line = 0; line < 400; ++line) text += "Line " + std::to_string(line) + " of a text file.\r\n";
  WriteBytes(dir.File("notes.txt"), Bytes(text.begin(), text.end()));
  refused.push_back(dir.File("notes.txt"));
  WriteBytes(dir.File("empty"), {});
  refused.push_back(dir.File("empty"));
  refused.push_back(dir.File("does-not-exist"));
  Bytes onlyTag = MakeId3v2Tag(4000);
  WriteBytes(dir.File("tag-only.mp3"), onlyTag);
  refused.push_back(dir.File("tag-only.mp3"));

  for (const std::string& path : refused) {
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 0u) << path;
  }
}

TEST(Probe, RefusesRandomBytes) {
  TempDir dir;
  std::mt19937 random(20261215);
  std::string path = dir.File("random.bin");
  for (int round = 0; round < 400; ++round) {
    Bytes bytes(1 + random() % 20000);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    WriteBytes(path, bytes);
    ASSERT_EQ(FilterUnderstandsFormat(path.c_str()), 0u) << "round " << round;
  }
}

TEST(Probe, AcceptsMpegAudioBehindJunkOrATagAndShortStreams) {
  TempDir dir;
  Bytes mp3 = ReadFileBytes(decode_tests::MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-b 128"));
  std::mt19937 random(7);
  Bytes junk(700);
  for (uint8_t& byte : junk) byte = static_cast<uint8_t>(random());
  Bytes behindJunk = junk;
  behindJunk.insert(behindJunk.end(), mp3.begin(), mp3.end());
  WriteBytes(dir.File("junk.mp3"), behindJunk);

  // A tag larger than one read, as cover art makes it.
  Bytes behindTag = MakeId3v2Tag(400000);
  behindTag.insert(behindTag.end(), mp3.begin(), mp3.end());
  WriteBytes(dir.File("art.mp3"), behindTag);

  // One frame alone: 144 x 64000 / 48000 = 192 bytes.
  Bytes single = ReadFileBytes(decode_tests::MakeLameMp3(dir.path(), "one", 48000, 1, 0.1, "-t -b 64"));
  single.resize(192);
  WriteBytes(dir.File("one.mp3"), single);

  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i '" + dir.File("s.wav") + "' -c:a mp2 -b:a 192k '" +
                         dir.File("layer2.mp2") + "'"));
  std::string low = decode_tests::MakeLameMp3(dir.path(), "low", 8000, 1, 0.5, "-b 8");

  for (const std::string& path : {dir.File("s.mp3"), dir.File("junk.mp3"), dir.File("art.mp3"),
                                  dir.File("one.mp3"), dir.File("layer2.mp2"), low}) {
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u) << path;
  }
}

TEST(Probe, LoneFrameCountsOnlyWhereTheAudioStarts) {
  // Random bytes held now and then a chance header whose frame reached exactly the end
  // of the file; behind junk a lone frame is therefore not enough, even a real one.
  TempDir dir;
  Bytes single = ReadFileBytes(decode_tests::MakeLameMp3(dir.path(), "one", 48000, 1, 0.1, "-t -b 64"));
  single.resize(192);
  Bytes behindJunk(500, 0x20);
  behindJunk.insert(behindJunk.end(), single.begin(), single.end());
  WriteBytes(dir.File("junk-one.mp3"), behindJunk);
  EXPECT_EQ(FilterUnderstandsFormat(dir.File("junk-one.mp3").c_str()), 0u);
  Bytes two = behindJunk;
  two.insert(two.end(), single.begin(), single.end());
  WriteBytes(dir.File("junk-two.mp3"), two);
  EXPECT_EQ(FilterUnderstandsFormat(dir.File("junk-two.mp3").c_str()), 1u);
}

TEST(Probe, FreeFormatIsNotClaimed) {
  // Its header carries no frame length, so the frame chain cannot be checked; the open
  // itself still decodes such a stream.
  VRL_REQUIRE_TESTDATA(corpus, "conformance");
  std::string path = corpus + "l3-he_free.bit";
  EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 0u);
  EXPECT_TRUE(decode_tests::RunPass(path, 16384).opened);
}

}  // namespace
