// The quality map: what each quality field and HQ give LAME, checked as properties over
// every field rather than as numbers, and shown to be applied by the kit: its frames equal
// those of the lame program at the mapped -q, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/lame_quality.h"
#include "encoder_harness.h"
#include "support/mp3_frames.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using codec::LameQuality;

// LAME's tiers: 7 and worse skip noise shaping (9 even the psychoacoustic model), 5-3 is
// the range its documentation recommends, 1 and 0 are its best.
constexpr int kWorstShapingLameQ = 6;

TEST(LameQualityMap, EveryFieldKeepsNoiseShapingAndNoStepGoesBackwards) {
  for (int field = 0; field <= 15; ++field) {
    for (bool hq : {false, true}) {
      SCOPED_TRACE(testing::Message() << "field " << field << (hq ? " HQ" : ""));
      const int q = LameQuality(field, hq);
      EXPECT_GE(q, 0);
      EXPECT_LE(q, kWorstShapingLameQ);
      if (field > 0) {
        EXPECT_LE(q, LameQuality(field - 1, hq)) << "a higher field is never faster and worse";
      }
    }
    EXPECT_LE(LameQuality(field, true), LameQuality(field, false)) << "HQ is never faster and worse";
  }
  for (bool hq : {false, true}) {
    EXPECT_LE(LameQuality(3, hq), 5) << "the default field in LAME's recommended range";
    EXPECT_GE(LameQuality(3, hq), 3);
  }
  EXPECT_LE(LameQuality(9, true), 1) << "the top of the dialog reaches LAME's best tier";
  // Fields outside the word's four bits never reach past the ends of the table.
  EXPECT_EQ(LameQuality(-3, false), LameQuality(0, false));
  EXPECT_EQ(LameQuality(99, true), LameQuality(15, true));
}

// The lame program with the settings the kit gives LAME for a 128 kbit/s joint-stereo
// save with CRC and no header bits, at LAME quality q.
std::vector<unsigned char> LameProgramFrames(const std::string& wav, const std::string& mp3, int q) {
  auto result = testing_support::RunProgram({"lame", "--quiet", "-t", "-b", "128", "-m", "j", "-p", "-o",
                                             "-q", std::to_string(q), wav, mp3});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  return testing_support::ReadFileBytes(mp3);
}

TEST(LameQualityMap, KitFramesEqualTheLameProgramsAtTheMappedSetting) {
  testing_support::TempDir dir;
  const std::vector<float> music = encoder_test::MusicLike(44100, 2, 2.0);
  const std::vector<unsigned char> pcm = encoder_test::AsInt16Bytes(music);
  const std::string wav = dir.File("music.wav");
  const std::string raw = dir.File("music.raw");
  testing_support::WriteBytes(raw, pcm);
  ASSERT_EQ(testing_support::RunProgram({"sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c",
                                         "2", raw, wav}).exitStatus, 0);
  for (int field : {0, 3, 9}) {
    for (int hq : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "field " << field << " HQ " << hq);
      codec::EncoderSettings settings;
      settings.quality = field;
      const std::vector<unsigned char> kit = encoder_test::EncodeAll(
          encoder_test::Source(2, 44100), encoder_test::Format(2, 44100, 128000, 1, 1, hq), settings, pcm);
      const int q = LameQuality(field, hq != 0);
      EXPECT_TRUE(kit == LameProgramFrames(wav, dir.File("lame.mp3"), q)) << "lame -q " << q;
      // And not merely equal to every setting: a setting of another tier differs.
      EXPECT_FALSE(kit == LameProgramFrames(wav, dir.File("other.mp3"), q >= 5 ? 2 : 7));
    }
  }
}

}  // namespace
