// Streams that are not one clean chain of frames: a splice of damaged bytes behind an Info
// frame, chains behind junk cut short by the end of the file, Layer III frames followed by
// frames that do not decode, an Info frame inside a Layer II stream, a bad frame among the
// last bytes of the file, and Layer II headers whose joint-stereo bound lies above the
// limit. Each is claimed and opened, and plays as the mpg123 program plays it or with
// silence where it cannot be decoded. Judge: the mpg123 program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "open_pass.h"
#include "support/outside_programs.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using decode_tests::WavSamples;
using decode_tests::AsSamples;

using decode_tests::Join;
using decode_tests::Slice;
using decode_tests::FrameStarts;
using decode_tests::Write;

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::RunPass;

Bytes RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

TEST(JoinedCutAndDamagedStreams, DamagedAndCutOffStreamsAreClaimed) {
  ProfileDir profile;
  TempDir dir;
  Bytes vbr = ReadFileBytes(MakeLameMp3(dir.path(), "vbr", 44100, 2, 3.0, "-V 2"));
  std::vector<size_t> vbrFrames = FrameStarts(vbr);
  ASSERT_GT(vbrFrames.size(), 10u);
  Bytes cbr = ReadFileBytes(MakeLameMp3(dir.path(), "cbr", 44100, 2, 3.0, "-t -b 128"));
  std::vector<size_t> cbrFrames = FrameStarts(cbr);
  ASSERT_GT(cbrFrames.size(), 30u);
  Bytes junk = RandomBytes(969, 969);
  const struct {
    const char* name;
    Bytes file;
  } kCases[] = {
      // An ID3v2 tag, the Info frame and one more frame, 700 damaged bytes in place of
      // three frames, then the rest of the stream.
      {"spliced", Join({MakeId3v2Tag(1000), Slice(vbr, 0, vbrFrames[2]), RandomBytes(700, 7),
                        Slice(vbr, vbrFrames[5], vbr.size())})},
      // 969 bytes of junk, six whole frames and a seventh cut short by the end of the file.
      {"junk_then_cut_off", Join({junk, Slice(cbr, cbrFrames[10], cbrFrames[16] + 200)})},
      // The same cut after the sixth frame, and with the seventh whole.
      {"junk_then_six", Join({junk, Slice(cbr, cbrFrames[10], cbrFrames[16])})},
      {"junk_then_seven", Join({junk, Slice(cbr, cbrFrames[10], cbrFrames[17])})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = Write(dir, std::string(c.name) + ".mp3", c.file);
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
    decode_tests::Pass pass = RunPass(path, 16384);
    ASSERT_TRUE(pass.opened);
    EXPECT_TRUE(pass.pcm == DecodeWithMpg123(path, /*gapless=*/true)) << pass.pcm.size();
  }
}

TEST(JoinedCutAndDamagedStreams, LayerTwoFramesBehindLayerThreeFramesPlayOn) {
  // Four Layer III frames, then a Layer II stream: the probe claims the file for its first
  // frames, and the open plays on into the Layer II frames as the mpg123 program does,
  // rather than fail there or give silence for them.
  ProfileDir profile;
  TempDir dir;
  Bytes mp3 = ReadFileBytes(MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-t -b 128"));
  std::vector<size_t> frames = FrameStarts(mp3);
  ASSERT_GT(frames.size(), 8u);
  std::string mp2 = dir.File("s.mp2");
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(dir.File("s.wav")) + " -c:a mp2 -b:a 128k -f mp2 " +
                         ShellQuote(mp2)));
  Bytes layer3 = Slice(mp3, frames[3], frames[7]);
  std::string path = Write(dir, "layer3_then_layer2.mp3", Join({layer3, ReadFileBytes(mp2)}));
  EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
  decode_tests::Pass pass = RunPass(path, 16384);
  ASSERT_TRUE(pass.opened);
  EXPECT_EQ(pass.description, "MPEG Layer-3, 128 Kbps");
  const Bytes expected = DecodeWithMpg123(path);
  ASSERT_GT(expected.size(), 4u * 4608);
  EXPECT_TRUE(pass.pcm == expected) << pass.pcm.size() << " bytes against " << expected.size();
}

TEST(JoinedCutAndDamagedStreams, AnInfoFrameInsideAStreamIsNotItsHeader) {
  // A Layer II stream with a Layer III Info frame among its first frames: the stream
  // starts with the Layer II frames, which the probe claims and the open decodes.
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 48000, 2, 1.0);
  std::string mp2 = dir.File("s.mp2");
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a mp2 -b:a 128k -f mp2 " + ShellQuote(mp2)));
  Bytes layer2 = ReadFileBytes(mp2);
  std::vector<size_t> frames = FrameStarts(layer2);
  ASSERT_GT(frames.size(), 10u);
  Bytes lame = ReadFileBytes(MakeLameMp3(dir.path(), "lame", 48000, 2, 1.0, "-b 128"));
  Bytes info = Slice(lame, 0, FrameStarts(lame)[1]);
  std::string path = Write(dir, "info_inside.mp2", Join({Slice(layer2, 0, frames[6]), info,
                                                          Slice(layer2, frames[6], layer2.size())}));
  EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
  decode_tests::Pass pass = RunPass(path, 16384);
  ASSERT_TRUE(pass.opened);
  EXPECT_EQ(pass.description.substr(0, 13), "MPEG Layer-2,");
  Bytes expected = DecodeWithMpg123(Write(dir, "first.mp2", Slice(layer2, 0, frames[6])));
  ASSERT_FALSE(expected.empty());
  ASSERT_GE(pass.pcm.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pass.pcm.begin()));
}

TEST(JoinedCutAndDamagedStreams, AFailureAfterTheEndOfInputIsConcealedLikeAnyOther) {
  // Without the bit reservoir (--nores) a bad frame harms no other frame's audio.
  ProfileDir profile;
  TempDir dir;
  std::string path = MakeLameMp3(dir.path(), "s", 44100, 2, 3.0, "-t --nores -b 128");
  Bytes file = ReadFileBytes(path);
  Bytes original = DecodeWithMpg123(path);
  std::vector<Bytes> frames = SplitMpegFrames(file);
  ASSERT_GT(frames.size(), 100u);
  // Eight frames before the end, well inside the file's last 16 KB (which the decoder
  // holds once the file has given its last byte), a frame that claims Layer II: at
  // 128 kbit/s it has the same length, so the stream goes on behind it, but it does not
  // decode as this stream.
  size_t at = 0;
  for (size_t i = 0; i + 8 < frames.size(); ++i) at += frames[i].size();
  file[at + 1] = static_cast<uint8_t>((file[at + 1] & ~0x06) | 0x04);
  WriteBytes(path, file);
  decode_tests::Pass pass = RunPass(path, 4608);
  ASSERT_TRUE(pass.opened);
  // The pass goes on to the end of the stream: as long as the file's audio, the bad
  // frame silent, the last frames the file's own (the library mutes the three frames
  // behind a frame of another layer, and its filter bank settles in the fourth).
  ASSERT_EQ(pass.pcm.size(), original.size());
  Bytes silence(4608, 0);
  size_t bad = (frames.size() - 8) * 4608;
  EXPECT_TRUE(std::equal(silence.begin(), silence.end(), pass.pcm.begin() + static_cast<long>(bad)));
  size_t tail = 3 * 4608;
  EXPECT_TRUE(std::equal(pass.pcm.end() - static_cast<long>(tail), pass.pcm.end(),
                         original.end() - static_cast<long>(tail)));
}

// Every header of a Layer II stream (no CRC) set to joint stereo with the given mode
// extension: bound 16 above the limit of 8 subbands at 64 kbit/s is plain stereo coded
// the joint way.
Bytes JointStereo(Bytes stream, size_t firstFrame, size_t lastFrame) {
  std::vector<Bytes> frames = SplitMpegFrames(stream);
  size_t at = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (i >= firstFrame && i <= lastFrame) stream[at + 3] = static_cast<uint8_t>((stream[at + 3] & 0x0f) | 0x70);
    at += frames[i].size();
  }
  return stream;
}

TEST(JoinedCutAndDamagedStreams, LayerTwoJointStereoAboveTheLimitDecodesQuietly) {
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 48000, 2, 2.0);
  std::string mp2 = dir.File("stereo.mp2");
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a mp2 -b:a 64k -f mp2 " + ShellQuote(mp2)));
  Bytes stereo = ReadFileBytes(mp2);
  ASSERT_EQ(stereo[3] >> 6, 0) << "ffmpeg wrote plain stereo";
  Bytes expected = DecodeWithMpg123(mp2);
  size_t frames = SplitMpegFrames(stereo).size();
  ASSERT_GT(frames, 20u);
  const struct {
    const char* name;
    size_t first, last;
  } kCases[] = {{"all_joint", 0, frames}, {"three_near_the_end", frames - 5, frames - 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(std::string(c.name) + ".mp2");
    WriteBytes(path, JointStereo(stereo, c.first, c.last));
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
    // Through vrlhost, so that anything the decoder writes to stderr shows.
    std::string out = dir.File(std::string(c.name) + ".wav");
    ProgramResult result = RunProgram({VRL_HOST_PATH, "decode", path, out},
                                      {{"VRLMPEG_PROFILE_DIR", profile.dir().path()}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    std::vector<int16_t> decoded = WavSamples(out);
    EXPECT_TRUE(decoded == AsSamples(expected)) << decoded.size() << " against " << expected.size() / 2;
  }
}

TEST(JoinedCutAndDamagedStreams, AVbriFrameBeforeALoneFrameIsClaimedAndPlays) {
  // MPEG 2.5, 8000 Hz mono, 32 kbit/s frames of 288 bytes: a VBRI frame, one frame of
  // silence whose next header is missing, then junk. What the probe claims the open must
  // open: the VBRI frame plays as a frame of silence, as the mpg123 program plays it.
  ProfileDir profile;
  TempDir dir;
  const Bytes header = {0xff, 0xe3, 0x48, 0xc4};
  Bytes vbri(288, 0);
  std::copy(header.begin(), header.end(), vbri.begin());
  const uint8_t fields[] = {'V', 'B', 'R', 'I', 0, 1, 0, 0, 0, 50, 0, 0, 0x09, 0x00,
                            0, 0, 0, 7, 0, 0, 0, 1, 0, 2, 0, 1};
  std::copy(fields, fields + sizeof(fields), vbri.begin() + 36);
  Bytes lone(288, 0);
  std::copy(header.begin(), header.end(), lone.begin());
  const std::string path = Write(dir, "vbri_then_lone.mp3", Join({vbri, lone, Bytes(288, 'U')}));
  EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
  decode_tests::Pass pass = RunPass(path, 16384);
  ASSERT_TRUE(pass.opened);
  const Bytes expected = DecodeWithMpg123(path, true);
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(pass.pcm == expected) << pass.pcm.size() << " bytes against " << expected.size();
}

TEST(JoinedCutAndDamagedStreams, StreamsCutAtTheFrontAreClaimedAndPlay) {
  // A stream whose first bytes are gone (a download resumed, an excerpt cut anywhere)
  // begins with the rest of a frame: the probe claims it for the chain of frames behind
  // that piece, Layer II as Layer III, and the open plays it as the mpg123 program does.
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 44100, 2, 1.0);
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a mp2 -b:a 192k -f mp2 " +
                         ShellQuote(dir.File("s.mp2"))));
  const Bytes layer2 = ReadFileBytes(dir.File("s.mp2"));
  const Bytes layer3 = ReadFileBytes(MakeLameMp3(dir.path(), "l3", 44100, 2, 1.0, "-b 128"));
  for (const auto& [name, stream] : {std::pair{"layer2", layer2}, std::pair{"layer3", layer3}}) {
    for (size_t cut : {size_t{1}, size_t{100}, size_t{700}}) {
      SCOPED_TRACE(std::string(name) + " cut " + std::to_string(cut));
      const std::string path = Write(dir, "cut.mp3", Slice(stream, cut, stream.size()));
      EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
      decode_tests::Pass pass = RunPass(path, 16384);
      ASSERT_TRUE(pass.opened);
      const Bytes expected = DecodeWithMpg123(path, true);
      ASSERT_FALSE(expected.empty());
      EXPECT_TRUE(pass.pcm == expected) << pass.pcm.size() << " bytes against " << expected.size();
    }
  }
}

}  // namespace
