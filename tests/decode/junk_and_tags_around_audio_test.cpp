// What lies around the audio stays out of the decoder and the estimate: a leading ID3v2
// tag larger than a read, and trailing APE (v1 and v2, with pictures full of frame
// headers), Lyrics3v2, appended ID3v2.4 and ID3v1 tags in any order, whose song title is
// still delivered; a lone frame before a trailing tag is claimed and opens as audio. Zero
// runs and junk in front of files with an Info frame are rows of the gapless table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "open_pass.h"
#include "support/temp_dir.h"

namespace {

using decode_tests::Join;
using decode_tests::Slice;
using decode_tests::FrameStarts;
using decode_tests::Write;

using namespace testing_support;
using decode_tests::DeliveredItems;
using decode_tests::Item;
using decode_tests::MakeLameMp3;
using decode_tests::RunPass;

TEST(JunkAndTagsAroundAudio, LeadingId3v2TagIsSkippedAndNotCounted) {
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-b 128");
  Bytes plain = ReadFileBytes(mp3);
  Bytes tagged = MakeId3v2Tag(500000);
  tagged.insert(tagged.end(), plain.begin(), plain.end());
  WriteBytes(dir.File("art.mp3"), tagged);
  decode_tests::Pass withTag = RunPass(dir.File("art.mp3"), 16384);
  decode_tests::Pass without = RunPass(mp3, 16384);
  ASSERT_TRUE(withTag.opened);
  EXPECT_EQ(withTag.sizeEstimate, without.sizeEstimate);
  EXPECT_TRUE(withTag.pcm == without.pcm);
}

// ---- Trailing tags --------------------------------------------------------------------

Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A binary "picture" that is full of frame headers, as compressed data can be.
Bytes FalseFrames(size_t bytes) {
  Bytes picture(bytes);
  std::mt19937 random(7);
  for (size_t i = 0; i < bytes; ++i) picture[i] = static_cast<uint8_t>(random());
  for (size_t at = 0; at + 4 < bytes; at += 417) {
    const uint8_t header[4] = {0xff, 0xfb, 0x90, 0x64};
    std::memcpy(&picture[at], header, 4);
  }
  return picture;
}

// An APE tag with one text item and one binary item; version 2000 with header and footer,
// or version 1000 with a footer only.
Bytes ApeTag(int version, size_t pictureBytes) {
  Bytes items = Concat({Le32(5), Le32(0), Str("Title"), {0}, Str("Hello"),
                        Le32(static_cast<uint32_t>(pictureBytes)), Le32(2), Str("Cover Art (Front)"), {0},
                        FalseFrames(pictureBytes)});
  uint32_t size = static_cast<uint32_t>(items.size() + 32);
  auto block = [&](uint32_t flags) {
    return Concat({Str("APETAGEX"), Le32(static_cast<uint32_t>(version)), Le32(size), Le32(2), Le32(flags),
                   Bytes(8, 0)});
  };
  if (version == 1000) return Concat({items, block(0)});
  return Concat({block(0xa0000000u), items, block(0x80000000u)});
}

Bytes Lyrics3v2() {
  Bytes content = Concat({Str("LYRICSBEGIN"), Str("IND00003"), Str("110"), Str("LYR00011"), Str("[00:01]Hey!")});
  char size[7];
  std::snprintf(size, sizeof(size), "%06zu", content.size());
  return Concat({content, Str(size), Str("LYRICS200")});
}

Bytes AppendedId3v24(const std::string& title) {
  Bytes frame = Concat({Str("TIT2"), {0, 0, 0, static_cast<uint8_t>(title.size() + 1)}, {0, 0}, {3}, Str(title)});
  Bytes size = {0, 0, 0, static_cast<uint8_t>(frame.size())};
  return Concat({Str("ID3"), {4, 0, 0x10}, size, frame, Str("3DI"), {4, 0, 0x10}, size});
}

Bytes Id3v1(const std::string& title) {
  Bytes tag(128, 0);
  std::memcpy(tag.data(), "TAG", 3);
  std::memcpy(&tag[3], title.data(), title.size());
  tag[127] = 255;
  return tag;
}

TEST(JunkAndTagsAroundAudio, TrailingTagsStayOutOfTheEstimateAndTheDecoder) {
  ProfileDir profile;
  TempDir dir;
  std::string basePath = MakeLameMp3(dir.path(), "base", 44100, 2, 2.0, "-t -b 128");
  Bytes audio = ReadFileBytes(basePath);
  decode_tests::Pass base = RunPass(basePath, 16384);
  ASSERT_TRUE(base.opened);
  const struct {
    const char* name;
    std::vector<Bytes> tags;  // in file order behind the audio
    const char* title;        // the delivered title, "" for none
  } kCases[] = {
      {"ape2_picture_52k", {ApeTag(2000, 52 * 1024)}, ""},
      {"ape2_picture_300k_id3v1", {ApeTag(2000, 300 * 1024), Id3v1("From v1")}, "From v1"},
      {"ape1_id3v1", {ApeTag(1000, 4000), Id3v1("From v1")}, "From v1"},
      {"lyrics3_id3v1", {Lyrics3v2(), Id3v1("From v1")}, "From v1"},
      {"appended_id3v24", {AppendedId3v24("Appended")}, "Appended"},
      {"ape_lyrics3_id3v1", {ApeTag(2000, 8000), Lyrics3v2(), Id3v1("From v1")}, "From v1"},
      {"id3v24_ape", {AppendedId3v24("Appended"), ApeTag(2000, 8000)}, "Appended"},
      {"lyrics3_ape_id3v24", {Lyrics3v2(), ApeTag(1000, 100), AppendedId3v24("Last")}, "Last"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes file = audio;
    for (const Bytes& tag : c.tags) file.insert(file.end(), tag.begin(), tag.end());
    std::string path = dir.File(std::string(c.name) + ".mp3");
    WriteBytes(path, file);
    decode_tests::Pass pass = RunPass(path, 4608);
    ASSERT_TRUE(pass.opened);
    EXPECT_TRUE(pass.pcm == base.pcm) << pass.pcm.size() << " against " << base.pcm.size();
    EXPECT_EQ(pass.sizeEstimate, base.sizeEstimate);
    std::vector<Item> items = DeliveredItems(path);
    if (std::string(c.title).empty()) {
      EXPECT_TRUE(items.empty());
    } else {
      ASSERT_FALSE(items.empty());
      EXPECT_EQ(items[0].data, c.title);
    }
  }
}

TEST(JunkAndTagsAroundAudio, LoneFrameBeforeATagIsClaimedAndOpens) {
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

TEST(JunkAndTagsAroundAudio, JunkThatBeginsLikeAnAdtsHeaderIsNoAacFile) {
  // ADTS headers begin like MPEG audio's (0xff, then 0xf0, 0xf1, 0xf8 or 0xf9); junk in
  // front of an MP3 stream can begin so by chance. Where no ADTS frame follows the first
  // header, the file is the MP3 stream behind the junk and plays as the mpg123 program
  // plays it.
  ProfileDir profile;
  TempDir dir;
  const Bytes stream = ReadFileBytes(MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-b 128"));
  for (uint8_t second : {0xf0, 0xf1, 0xf8, 0xf9}) {
    SCOPED_TRACE(int{second});
    Bytes junk(204, 0);
    junk[0] = 0xff, junk[1] = second, junk[2] = 0x50, junk[3] = 0x80;  // frame length 0
    const std::string path = Write(dir, "adts-like.mp3", Join({junk, stream}));
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
    decode_tests::Pass pass = RunPass(path, 16384);
    ASSERT_TRUE(pass.opened);
    const Bytes expected = DecodeWithMpg123(path, true);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(pass.pcm == expected) << pass.pcm.size() << " bytes against " << expected.size();
  }
}

}  // namespace
