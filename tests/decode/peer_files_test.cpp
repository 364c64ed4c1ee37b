// Files that other readers play, opened alike: files cut short keep their LAME tag's
// start trim and end with the file, a stream damaged behind its Xing frame and a chain
// behind junk cut short by the end of the file are claimed, a lone frame before a tag
// opens where the probe claims it, 2.2 frame names padded into 2.3 tags give their text,
// and files of other formats get no handle from the open; a splice behind an Info tag
// without fields is claimed. Judges: the mpg123 program, mutagen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "open_pass.h"
#include "support/outside_programs.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::RunPass;

Bytes RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// Where each frame of a stream that starts with a frame begins, and its end.
std::vector<size_t> FrameStarts(const Bytes& stream) {
  std::vector<size_t> starts;
  size_t at = 0;
  for (const Bytes& frame : SplitMpegFrames(stream)) {
    starts.push_back(at);
    at += frame.size();
  }
  starts.push_back(at);
  return starts;
}

std::string Write(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  std::string path = dir.File(name);
  WriteBytes(path, bytes);
  return path;
}

TEST(PeerFiles, CutOffFilesKeepTheDelayAndEndWithTheFile) {
  // The Xing/Info header and the LAME tag of a file cut short still describe the whole
  // original. The start is intact: the delay is dropped as the mpg123 program drops it.
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 44100, 2, 6.0);
  std::string ffmpegMp3 = dir.File("ffmpeg.mp3");  // ID3v2.4, Info, LAME tag by ffmpeg
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a libmp3lame -b:a 128k " +
                         ShellQuote(ffmpegMp3)));
  const struct {
    const char* name;
    std::string source;
    bool cbr;
    double keptShare;  // of the file's bytes, cutting a frame in two
    int keptBytesShort;  // or the whole file but this many bytes
  } kCases[] = {
      {"vbr", MakeLameMp3(dir.path(), "vbr", 44100, 2, 6.0, "-V 2"), false, 0.6, 0},
      {"cbr", MakeLameMp3(dir.path(), "cbr", 44100, 2, 6.0, "-b 128"), true, 0.6, 0},
      {"cbr_mono_mpeg2", MakeLameMp3(dir.path(), "mono", 22050, 1, 6.0, "-b 64"), true, 0.3, 0},
      {"ffmpeg", ffmpegMp3, true, 0.5, 0},
      // Cut within the last frame, whose samples are the original's padding: the end the
      // tag gives still lies within the file and holds.
      {"cbr_last_frame", dir.File("cbr.mp3"), true, 1.0, 100},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes whole = ReadFileBytes(c.source);
    size_t kept = c.keptBytesShort != 0 ? whole.size() - static_cast<size_t>(c.keptBytesShort)
                                        : static_cast<size_t>(static_cast<double>(whole.size()) * c.keptShare) + 77;
    std::string path = Write(dir, std::string(c.name) + "_cut.mp3", Slice(whole, 0, kept));
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
    Bytes expected = DecodeWithMpg123(path, /*gapless=*/true);
    ASSERT_FALSE(expected.empty());
    decode_tests::Pass pass = RunPass(path, 4608);
    ASSERT_TRUE(pass.opened);
    EXPECT_TRUE(pass.pcm == expected) << pass.pcm.size() << " against " << expected.size();
    // The lead-in is gone: 576 samples of LAME's delay and 529 of the decoder's.
    size_t sampleFrameBytes = 2 * static_cast<size_t>(pass.channels);
    if (c.keptBytesShort == 0) {
      EXPECT_EQ(DecodeWithMpg123(path).size() - pass.pcm.size(), 1105 * sampleFrameBytes);
    }
    // The estimate: the file's frames at the bitrate of its first frames, less the trim.
    if (c.cbr) {
      EXPECT_NEAR(pass.sizeEstimate, static_cast<double>(pass.pcm.size()), 0.02 * static_cast<double>(pass.pcm.size()));
    }
    int kbps = std::atoi(pass.description.c_str() + std::strlen("MPEG Layer-3, "));
    EXPECT_EQ(pass.options >> 24, static_cast<uint32_t>(kbps / 2)) << pass.description;
  }
  decode_tests::Pass cbr = RunPass(dir.File("cbr_cut.mp3"), 4608);
  EXPECT_EQ(cbr.description, "MPEG Layer-3, 128 Kbps");
  decode_tests::Pass mono = RunPass(dir.File("cbr_mono_mpeg2_cut.mp3"), 4608);
  EXPECT_EQ(mono.description, "MPEG Layer-3, 64 Kbps");
}

TEST(PeerFiles, DamagedAndCutOffStreamsAreClaimed) {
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

TEST(PeerFiles, LoneFrameBeforeATagIsClaimedAndOpens) {
  // The mpg123 program and ffmpeg give nothing for such a file; here the probe and the
  // open agree on the other answer: the frame is audio.
  ProfileDir profile;
  TempDir dir;
  Bytes stream = ReadFileBytes(MakeLameMp3(dir.path(), "one", 44100, 2, 0.5, "-t --nores -b 128"));
  std::vector<size_t> frames = FrameStarts(stream);
  ASSERT_GT(frames.size(), 4u);
  Bytes id3v1(128, 0);
  std::memcpy(id3v1.data(), "TAG" "Lone", 7);
  const std::string lyrics = "LYRICSBEGININD0000210LYR00005Hello000034LYRICS200";
  Bytes lone = Slice(stream, frames[2], frames[3]);
  for (const auto& [name, file] : {std::pair{"lone_id3v1", Join({lone, id3v1})},
                                   std::pair{"lone_lyrics3_id3v1", Join({lone, Bytes(lyrics.begin(), lyrics.end()), id3v1})}}) {
    SCOPED_TRACE(name);
    std::string path = Write(dir, std::string(name) + ".mp3", file);
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
    decode_tests::Pass pass = RunPass(path, 16384);
    ASSERT_TRUE(pass.opened);
    EXPECT_EQ(pass.pcm.size(), 1152u * 4);
  }
}

TEST(PeerFiles, FramesThatFailAfterTheFirstDoNotRefuseAClaimedFile) {
  // Four Layer III frames, then Layer II frames, none of which decodes as this stream:
  // the probe claims the file for its first frames, so the open keeps them and goes on
  // with silence where it cannot decode, instead of failing at the fifth failure.
  ProfileDir profile;
  TempDir dir;
  Bytes mp3 = ReadFileBytes(MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-t -b 128"));
  std::vector<size_t> frames = FrameStarts(mp3);
  ASSERT_GT(frames.size(), 8u);
  std::string mp2 = dir.File("s.mp2");
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(dir.File("s.wav")) + " -c:a mp2 -b:a 128k -f mp2 " +
                         ShellQuote(mp2)));
  Bytes layer3 = Slice(mp3, frames[3], frames[7]);
  std::string layer3Only = Write(dir, "layer3.mp3", layer3);
  std::string path = Write(dir, "layer3_then_layer2.mp3", Join({layer3, ReadFileBytes(mp2)}));
  EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
  decode_tests::Pass pass = RunPass(path, 16384);
  ASSERT_TRUE(pass.opened);
  EXPECT_EQ(pass.description, "MPEG Layer-3, 128 Kbps");
  Bytes first = DecodeWithMpg123(layer3Only);
  ASSERT_EQ(first.size(), 4u * 4608);
  ASSERT_GT(pass.pcm.size(), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), pass.pcm.begin()));
  EXPECT_TRUE(std::all_of(pass.pcm.begin() + static_cast<long>(first.size()), pass.pcm.end(),
                          [](uint8_t byte) { return byte == 0; }));
}

TEST(PeerFiles, AnInfoFrameInsideAStreamIsNotItsHeader) {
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

TEST(PeerFiles, LameTagCoveringTheWholeStreamIsNotTaken) {
  // lame on a WAV of no samples writes an Info frame and one frame whose delay and
  // padding cover all its samples. The mpg123 program delivers nothing; the open delivers
  // the frame's silence, so the host gets a file it can show and save again.
  ProfileDir profile;
  TempDir dir;
  std::string wav = dir.File("empty.wav");
  ASSERT_TRUE(RunQuietly("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(wav) + " trim 0 0"));
  std::string mp3 = dir.File("empty.mp3");
  ASSERT_TRUE(RunQuietly("lame --quiet " + ShellQuote(wav) + " " + ShellQuote(mp3)));
  ASSERT_TRUE(DecodeWithMpg123(mp3, /*gapless=*/true).empty());
  EXPECT_EQ(FilterUnderstandsFormat(mp3.c_str()), 1u);
  decode_tests::Pass pass = RunPass(mp3, 16384);
  ASSERT_TRUE(pass.opened);
  EXPECT_TRUE(pass.pcm == DecodeWithMpg123(mp3));
  EXPECT_EQ(pass.pcm.size(), 1152u * 4);
  EXPECT_EQ(pass.sizeEstimate, static_cast<int32_t>(pass.pcm.size()));
  EXPECT_TRUE(std::all_of(pass.pcm.begin(), pass.pcm.end(), [](uint8_t byte) { return byte == 0; }));
}

TEST(PeerFiles, ZeroPaddedTwoPointTwoNamesGiveTheirText) {
  // A 2.3 tag as a player's encoder writes it: 2.2 frame names padded with a zero byte.
  ProfileDir profile;
  TempDir dir;
  auto frame = [](const std::string& name, const std::string& content) {
    uint32_t size = static_cast<uint32_t>(content.size());
    Bytes header(name.begin(), name.end());
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(size >> shift));
    header.insert(header.end(), {0, 0});
    header.insert(header.end(), content.begin(), content.end());
    return header;
  };
  using std::string_literals::operator""s;
  Bytes body = Join({frame("TT2\0"s, "\0Padded title"s), frame("TP1\0"s, "\0Padded artist"s),
                     frame("TAL\0"s, "\0Padded album"s), frame("COM\0"s, "\0eng\0Padded comment"s),
                     Bytes(64, 0)});
  Bytes tag = MakeId3v2Tag(static_cast<uint32_t>(10 + body.size()));
  std::copy(body.begin(), body.end(), tag.begin() + 10);
  std::string audio = MakeLameMp3(dir.path(), "s", 44100, 2, 0.5, "-b 128");
  std::string path = Write(dir, "padded.mp3", Join({tag, ReadFileBytes(audio)}));

  std::string mutagen = ShellOutput(
      "/usr/bin/python3 -c \"import sys\nfrom mutagen.id3 import ID3\nt = ID3(sys.argv[1])\n"
      "print('|'.join(str(t.getall(k)[0].text[0]) for k in ('TIT2', 'TPE1', 'TALB', 'COMM')))\" " +
      ShellQuote(path));
  EXPECT_EQ(mutagen, "Padded title|Padded artist|Padded album|Padded comment\n");

  int32_t rate = 0, block = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = OpenFilterInput(path.c_str(), &rate, &bits, &channels, 0, &block);
  ASSERT_NE(handle, 0u);
  std::string delivered;
  SpecialData item{};
  char buffer[64];
  item.dataBuffer = buffer;
  for (uint32_t more = FilterGetFirstSpecialData(handle, &item); more != 0;
       more = FilterGetNextSpecialData(handle, &item)) {
    bool disp = std::string(item.chunkId) == "DISP";
    delivered += (delivered.empty() ? "" : "|") + std::string(buffer + (disp ? 4 : 0));
  }
  CloseFilterInput(handle);
  EXPECT_EQ(delivered + "\n", mutagen);
}

Bytes Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Whether the bytes hold a sync word the decoder could resynchronise on: 0xff and the
// three high bits of the next byte set.
bool HoldsSyncWord(const Bytes& bytes, size_t from) {
  for (size_t at = from; at + 1 < bytes.size(); ++at) {
    if (bytes[at] == 0xff && (bytes[at + 1] & 0xe0) == 0xe0) return true;
  }
  return false;
}

// An APEv2 tag with header and footer around a binary item (value: the bytes given).
Bytes ApeTagWithHeader(const Bytes& itemValue) {
  Bytes items = Join({Le32(static_cast<uint32_t>(itemValue.size())), Le32(2), Text("Cover"), {0}, itemValue});
  auto block = [&](uint32_t flags) {
    return Join({Text("APETAGEX"), Le32(2000), Le32(static_cast<uint32_t>(items.size() + 32)), Le32(1),
                 Le32(flags), Bytes(8, 0)});
  };
  constexpr uint32_t kHasHeader = 0x80000000u, kIsHeader = 0x20000000u;
  return Join({block(kHasHeader | kIsHeader), items, block(kHasHeader)});
}

void PutBigEndian32(Bytes& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

TEST(PeerFiles, SplicesBehindAnInfoFrameAreClaimedAndPlayAsMpg123PlaysThem) {
  // ID3v2.4 of 1,280 bytes, an Info frame of 626 bytes, 585 bytes of a frame of another
  // recording cut where the two were joined, 74 whole frames, then APEv2 (with header),
  // Lyrics3v2 and ID3v1. The cut frame swallows the first bytes of the next one, so the
  // chain breaks behind it; the Info frame at the start is what shows the stream. The
  // mpg123 program plays the cut frame and the 73 frames behind the one it swallowed.
  // Two Info frames: one whose tag announces no fields, and the peer's own layout: the
  // header FF FA B0 6C (a CRC behind it, copyright and original set), the tag 36 bytes
  // in all the same, flags 0x0F and stale counts of the recording it was cut from.
  const struct {
    const char* name;
    const char* lameArgs;
    bool fieldsKept;  // else the tag announces none
  } kCases[] = {
      {"info_without_fields", "-b 192", false},
      {"crc_header_and_stale_counts", "-p -b 192", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ProfileDir profile;
    TempDir dir;
    Bytes main = ReadFileBytes(MakeLameMp3(dir.path(), "main", 44100, 2, 4.0, c.lameArgs));
    Bytes other = ReadFileBytes(MakeLameMp3(dir.path(), "other", 44100, 2, 1.5, c.lameArgs));
    std::vector<size_t> frames = FrameStarts(main);
    std::vector<size_t> otherFrames = FrameStarts(other);
    ASSERT_GT(otherFrames.size(), 12u);
    constexpr size_t kInfoTagOffset = 4 + 32;  // MPEG-1 stereo side information, CRC or not
    constexpr size_t kInfoFrameBytes = 626;    // 192 kbit/s, 44100 Hz, no padding
    constexpr size_t kCutBytes = 585;
    constexpr size_t kWholeFrames = 74;
    Bytes info = Slice(main, 0, frames[1]);
    ASSERT_GE(info.size(), kInfoFrameBytes);
    ASSERT_EQ(std::string(info.begin() + kInfoTagOffset, info.begin() + kInfoTagOffset + 4), "Info");
    if (c.fieldsKept) {
      // Behind the tag's fields only zeros: the frame keeps its 626 bytes unpadded.
      info.resize(kInfoFrameBytes);
      const Bytes peerHeader = {0xff, 0xfa, 0xb0, 0x6c};
      std::copy(peerHeader.begin(), peerHeader.end(), info.begin());
      PutBigEndian32(info, kInfoTagOffset + 4, 0x0f);
      PutBigEndian32(info, kInfoTagOffset + 8, 8076);      // frames
      PutBigEndian32(info, kInfoTagOffset + 12, 5063783);  // bytes
    } else {
      ASSERT_EQ(info.size(), kInfoFrameBytes);
      std::fill(info.begin() + kInfoTagOffset + 4, info.end(), 0);  // flags 0: no counts, no LAME tag
    }
    Bytes cut = Slice(other, otherFrames[10], otherFrames[10] + kCutBytes);
    size_t swallowed = otherFrames[11] - otherFrames[10] - kCutBytes;
    // The frames behind the splice start where the frame whose head the cut frame
    // swallows holds no sync word in the rest of its bytes, so the decoders resynchronise
    // on the next frame and not on a chance pattern in its data.
    size_t first = 1;
    while (first + kWholeFrames < frames.size() - 1 &&
           HoldsSyncWord(Slice(main, frames[first], frames[first + 1]), swallowed)) {
      ++first;
    }
    ASSERT_LT(first + kWholeFrames, frames.size());
    Bytes stream = Join({MakeId3v2Tag(1280), info, cut, Slice(main, frames[first], frames[first + kWholeFrames])});
    stream[3] = 4;  // ID3v2.4
    // The APE item holds frames of the stream: fed to the decoder, they would be played.
    Bytes id3v1(128, 0);
    std::memcpy(id3v1.data(), "TAG" "Spliced", 10);
    const std::string lyrics = "LYRICSBEGININD0000210LYR00005Hello000034LYRICS200";
    Bytes file = Join({stream, ApeTagWithHeader(Slice(main, frames[2], frames[6])), Text(lyrics), id3v1});
    std::string streamOnly = Write(dir, "spliced_stream_only.mp3", stream);
    std::string path = Write(dir, std::string(c.name) + ".mp3", file);

    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
    decode_tests::Pass pass = RunPass(path, 16384);
    ASSERT_TRUE(pass.opened);
    EXPECT_EQ(pass.description, "MPEG Layer-3, 192 Kbps");
    Bytes expected = DecodeWithMpg123(streamOnly, /*gapless=*/true);
    // The stale counts lie far beyond the file: only LAME's delay is dropped, at the
    // start, and the estimate is what the file's bytes hold.
    size_t trimmed = c.fieldsKept ? (576 + 529) * 4 : 0;
    EXPECT_EQ(expected.size(), kWholeFrames * 4608 - trimmed);
    EXPECT_TRUE(pass.pcm == expected) << pass.pcm.size() << " against " << expected.size();
    double delivered = static_cast<double>(pass.pcm.size());
    if (c.fieldsKept) {
      EXPECT_NEAR(pass.sizeEstimate, delivered, 0.03 * delivered);
    }
  }
}

// A RIFF WAVE file around an MPEG stream: the format chunk names Layer III (0x55).
Bytes MpegWave(const Bytes& stream) {
  auto le32 = [](uint32_t value) {
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                 static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  };
  Bytes format = {0x55, 0, 2, 0, 0x44, 0xac, 0, 0, 0x00, 0x3e, 0, 0, 1, 0, 0, 0};
  Bytes chunks = Join({{'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}, le32(16), format,
                       {'d', 'a', 't', 'a'}, le32(static_cast<uint32_t>(stream.size())), stream});
  return Join({{'R', 'I', 'F', 'F'}, le32(static_cast<uint32_t>(chunks.size())), chunks});
}

TEST(PeerFiles, OtherFormatsGetNoHandleFromTheOpen) {
  // A host hands the open any file named .mp3; decoded, the chance headers in another
  // format's data are loud noise.
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 44100, 2, 1.0);
  std::vector<std::string> refused;
  for (const char* codec : {"aac -f adts", "ac3 -f ac3", "flac -f flac", "libvorbis -f ogg", "flac -f ogg"}) {
    std::string path = dir.File(std::string("other") + std::to_string(refused.size()) + ".mp3");
    ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a " + codec + " " + ShellQuote(path)))
        << codec;
    refused.push_back(path);
  }
  // ADTS behind an ID3v2 tag, as podcasts carry it.
  refused.push_back(Write(dir, "tagged-adts.mp3", Join({MakeId3v2Tag(500), ReadFileBytes(refused[0])})));
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 0u);
    int32_t rate = 0, block = 0;
    int16_t bits = 0, channels = 0;
    EXPECT_EQ(OpenFilterInput(path.c_str(), &rate, &bits, &channels, 0, &block), 0u);
    EXPECT_EQ(block, 16384);
  }
  // A WAVE file of MPEG audio opens from its data chunk: the stream's own audio.
  std::string mp3 = MakeLameMp3(dir.path(), "m", 44100, 2, 1.0, "-b 128");
  std::string wave = Write(dir, "mpeg.wav", MpegWave(ReadFileBytes(mp3)));
  EXPECT_EQ(FilterUnderstandsFormat(wave.c_str()), 1u);
  decode_tests::Pass pass = RunPass(wave, 16384);
  ASSERT_TRUE(pass.opened);
  decode_tests::Pass plain = RunPass(mp3, 16384);
  EXPECT_TRUE(pass.pcm == plain.pcm) << pass.pcm.size() << " against " << plain.pcm.size();
  EXPECT_EQ(pass.sizeEstimate, plain.sizeEstimate);
}

}  // namespace
