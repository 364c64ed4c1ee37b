// The ID3v2 reader on tags built byte by byte: the three versions with their framing
// (unsynchronisation, extended header, footer, compressed frames), the four text
// encodings turned into Windows-1252 with '?' and cut to the field, and the choice of
// comment, year, track and genre.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host_text.h"
#include "tags/id3v2_tag.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Syncsafe(uint32_t value) {
  return {static_cast<uint8_t>((value >> 21) & 0x7f), static_cast<uint8_t>((value >> 14) & 0x7f),
          static_cast<uint8_t>((value >> 7) & 0x7f), static_cast<uint8_t>(value & 0x7f)};
}

Bytes BigEndian(uint32_t value, int bytes) {
  Bytes out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return out;
}

// A frame of version 2, 3 or 4 with the given format flags (the second flag byte).
Bytes Frame(int version, const std::string& id, const Bytes& data, uint8_t format = 0) {
  if (version == 2) return Cat({Text(id), BigEndian(static_cast<uint32_t>(data.size()), 3), data});
  Bytes size = version == 3 ? BigEndian(static_cast<uint32_t>(data.size()), 4)
                            : Syncsafe(static_cast<uint32_t>(data.size()));
  return Cat({Text(id), size, {0, format}, data});
}

Bytes Tag(int version, uint8_t flags, const Bytes& body) {
  Bytes tag = Cat({Text("ID3"), {static_cast<uint8_t>(version), 0, flags},
                   Syncsafe(static_cast<uint32_t>(body.size())), body});
  if (flags & 0x10) {
    tag.insert(tag.end(), {'3', 'D', 'I', static_cast<uint8_t>(version), 0, flags});
    Bytes size = Syncsafe(static_cast<uint32_t>(body.size()));
    tag.insert(tag.end(), size.begin(), size.end());
  }
  return tag;
}

Bytes Latin1(const std::string& text) { return Cat({{0}, Text(text)}); }
Bytes Utf8(const std::string& text) { return Cat({{3}, Text(text)}); }
// UTF-16 with a little-endian byte-order mark, from UTF-16 code units.
Bytes Utf16(const std::u16string& text) {
  Bytes out = {1, 0xff, 0xfe};
  for (char16_t unit : text) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return out;
}

TagFields Read(Bytes tag) {
  TagFields fields{};
  tags::ReadId3v2SongInfo(tag.data(), tag.size(), fields);
  return fields;
}

TEST(Id3v2SongInfo, Version23InUtf16WithCommentChoiceAndTrackOfTotal) {
  Bytes plain = Utf16(u"Plain");
  Bytes body = Cat({
      Frame(3, "TIT2", Utf16(u"Fa\u00e7ade \u00dcberstra\u00dfe")),
      Frame(3, "TPE1", Utf16(u"\u03a9mega \U0001F600 \u20ac")),  // Greek, an emoji, the euro
      Frame(3, "TALB", Latin1("Album")),
      // A comment with a description comes first; the one without wins.
      Frame(3, "COMM", Cat({{0}, Text("eng"), Text("iTunNORM"), {0}, Text("numbers")})),
      Frame(3, "COMM", Cat({{1}, Text("eng"), {0xff, 0xfe, 0, 0}, Bytes(plain.begin() + 1, plain.end())})),
      Frame(3, "TYER", Latin1("1987")),
      Frame(3, "TRCK", Latin1("9/12")),
      Frame(3, "TCON", Latin1("(13)")),
  });
  TagFields fields = Read(Tag(3, 0, body));
  EXPECT_EQ(fields.hasTag, 1u);
  EXPECT_STREQ(fields.title, "Fa\xe7" "ade \xdc" "berstra\xdf" "e");
  EXPECT_STREQ(fields.artist, "?mega ? \x80");
  EXPECT_STREQ(fields.album, "Album");
  EXPECT_STREQ(fields.comment, "Plain");
  EXPECT_STREQ(fields.year, "1987");
  EXPECT_EQ(fields.track, 9u);
  EXPECT_EQ(fields.genre, 13u);
}

TEST(Id3v2SongInfo, Version24FramingUtf8AndRecordingTime) {
  // An extended header, a compressed TIT2 that is skipped, a TPE1 with grouping and a
  // data length indicator, unsynchronised frame data, a footer.
  Bytes extended = Cat({Syncsafe(6), {1, 0}});
  Bytes title = Utf8("T\xc3\xaftle that is longer than thirty bytes in all");
  Bytes unsynced = Cat({{0}, Text("\xff"), {0x00}, Text("x")});  // ÿ in ISO-8859-1
  Bytes body = Cat({
      extended,
      Frame(4, "TIT2", Utf8("compressed"), 0x08),
      Frame(4, "TIT2", title),
      Frame(4, "TPE1", Cat({{7}, Syncsafe(7), Utf8("Artist")}), 0x41),
      Frame(4, "TALB", unsynced, 0x02),
      Frame(4, "TDRC", Utf8("2021-05-01")),
      Frame(4, "TCON", Cat({Utf8("Hard Rock"), {0}, Text("Rock")})),
      Frame(4, "TRCK", Utf8("05")),
  });
  TagFields fields = Read(Tag(4, 0x40 | 0x10, body));
  EXPECT_STREQ(fields.title, "T\xeftle that is longer than thir");
  EXPECT_STREQ(fields.artist, "Artist");
  EXPECT_STREQ(fields.album, "\xffx");
  EXPECT_STREQ(fields.year, "2021");
  EXPECT_EQ(fields.genre, 79u);
  EXPECT_EQ(fields.track, 5u);
  EXPECT_EQ(fields.comment[0], '\0');
}

TEST(Id3v2SongInfo, Version22AndTagLevelUnsynchronisation) {
  Bytes body = Cat({
      Frame(2, "TT2", Latin1("Old \xff tag")),
      Frame(2, "TP1", Latin1("Someone")),
      Frame(2, "COM", Cat({{0}, Text("eng"), {0}, Text("A comment")})),
      Frame(2, "TYE", Latin1("1999")),
      Frame(2, "TRK", Latin1("7")),
      Frame(2, "TCO", Latin1("(17)Rock")),
  });
  // Unsynchronisation: every 0xff gets a 0x00 behind it in the file.
  Bytes unsynced;
  for (uint8_t byte : body) {
    unsynced.push_back(byte);
    if (byte == 0xff) unsynced.push_back(0);
  }
  TagFields fields = Read(Tag(2, 0x80, unsynced));
  EXPECT_STREQ(fields.title, "Old \xff tag");
  EXPECT_STREQ(fields.artist, "Someone");
  EXPECT_STREQ(fields.comment, "A comment");
  EXPECT_STREQ(fields.year, "1999");
  EXPECT_EQ(fields.track, 7u);
  EXPECT_EQ(fields.genre, 17u);
  // A 2.2 tag marked compressed is not read.
  EXPECT_EQ(Read(Tag(2, 0x40, body)).hasTag, 0u);
}

TEST(Id3v2SongInfo, GenreForms) {
  const struct {
    std::string text;
    uint32_t genre;
  } kCases[] = {
      {"(17)", 17}, {"17", 17}, {"(17)Rock", 17}, {"Rock", 17}, {"rock", 17},
      {"Hard Rock", 79}, {"(300)", 126}, {"((Weird) Jazz", 8}, {"Something else", 12},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    TagFields fields = Read(Tag(3, 0, Frame(3, "TCON", Latin1(c.text))));
    EXPECT_EQ(fields.genre, c.genre);
  }
  // An empty genre is none.
  TagFields none = Read(Tag(3, 0, Cat({Frame(3, "TCON", Latin1("")), Frame(3, "TIT2", Latin1("x"))})));
  EXPECT_EQ(none.genre, 0u);
}

TEST(Id3v2SongInfo, CutShortAndDamagedTagsKeepWhatCameBefore) {
  Bytes tag = Tag(3, 0, Cat({Frame(3, "TIT2", Latin1("First")), Frame(3, "TPE1", Latin1("Second"))}));
  // Cut in the middle of the second frame: the first still counts.
  TagFields cut = Read(Bytes(tag.begin(), tag.end() - 3));
  EXPECT_STREQ(cut.title, "First");
  EXPECT_EQ(cut.artist[0], '\0');
  // A frame that claims more than the tag holds ends the frames.
  Bytes liar = Tag(3, 0, Cat({Frame(3, "TIT2", Latin1("Kept")), Text("TPE1"), BigEndian(100000, 4), {0, 0}}));
  EXPECT_STREQ(Read(liar).title, "Kept");
  // An unknown encoding byte, and frames of nothing, give nothing.
  EXPECT_EQ(Read(Tag(3, 0, Cat({Frame(3, "TIT2", {9, 'x'}), Frame(3, "TPE1", {})}))).hasTag, 0u);
  EXPECT_EQ(Read(Text("ID3")).hasTag, 0u);
}

TEST(Id3v2SongInfo, FramesWithoutAValidNameDoNotEndTheTag) {
  // A player's encoder writes 2.3 tags whose frames carry 2.2 names padded with a zero
  // byte; they are read as the 2.2 frames they name. A frame under no name at all is
  // passed over by its size while that stays inside the tag.
  Bytes body = Cat({
      Frame(3, std::string("TT2\0", 4), Latin1("Padded title")),
      Frame(3, "tp1x", Latin1("lower-case name")),
      Frame(3, std::string("TP1\0", 4), Latin1("Padded artist")),
      Frame(3, "T?L!", Latin1("punctuation")),
      Frame(3, std::string("TAL\0", 4), Latin1("Padded album")),
      Frame(3, std::string("COM\0", 4), Cat({{0}, Text("eng"), {0}, Text("Padded comment")})),
      Frame(3, std::string("TY\0\0", 4), Latin1("2000")),  // two letters: no name
      Frame(3, "TRCK", Latin1("4")),
  });
  TagFields fields = Read(Tag(3, 0, body));
  EXPECT_STREQ(fields.title, "Padded title");
  EXPECT_STREQ(fields.artist, "Padded artist");
  EXPECT_STREQ(fields.album, "Padded album");
  EXPECT_STREQ(fields.comment, "Padded comment");
  EXPECT_EQ(fields.year[0], '\0');
  EXPECT_EQ(fields.track, 4u);
  // In 2.4 as well, with its sizes.
  EXPECT_STREQ(Read(Tag(4, 0, Cat({Frame(4, "x-y!", Latin1("?")), Frame(4, std::string("TP1\0", 4),
                                                                       Latin1("Artist"))})))
                   .artist,
               "Artist");
  // A nameless frame whose size leaves the tag ends the frames there.
  Bytes liar = Tag(3, 0, Cat({Frame(3, "TIT2", Latin1("Kept")), Text("t?p1"), BigEndian(100000, 4), {0, 0},
                              Frame(3, "TPE1", Latin1("Lost"))}));
  TagFields cut = Read(liar);
  EXPECT_STREQ(cut.title, "Kept");
  EXPECT_EQ(cut.artist[0], '\0');
}

TEST(Id3v2Text, EncodingsIntoWindows1252CutAtACharacter) {
  char out[31];
  // UTF-8: an invalid byte and an overlong form each become one '?'.
  const uint8_t utf8[] = {'a', 0xff, 'b', 0xc0, 0xaf, 'c', 0xe2, 0x82, 0xac, 0};
  EXPECT_EQ(tags::ConvertId3v2Text(3, utf8, sizeof(utf8), out, 30), sizeof(utf8));
  EXPECT_STREQ(out, "a?b?c\x80");
  // UTF-16BE, with a lone surrogate half.
  const uint8_t be[] = {0, 'h', 0xd8, 0x00, 0, 'i', 0, 0, 'X'};
  EXPECT_EQ(tags::ConvertId3v2Text(2, be, sizeof(be), out, 30), 8u);
  EXPECT_STREQ(out, "h?i");
  // UTF-16 with a big-endian byte-order mark.
  const uint8_t bom[] = {0xfe, 0xff, 0x01, 0x52, 0, 'e'};
  tags::ConvertId3v2Text(1, bom, sizeof(bom), out, 30);
  EXPECT_STREQ(out, "\x8c" "e");
  // The cut: at most the width, whole characters.
  const uint8_t latin[] = {'1', '2', '3', '4', '5', '6'};
  tags::ConvertId3v2Text(0, latin, sizeof(latin), out, 4);
  EXPECT_STREQ(out, "1234");
}

TEST(HostText, Windows1252OnTheNativeTarget) {
  const struct {
    uint32_t codePoint;
    char byte;
  } kCases[] = {{'A', 'A'}, {0xe9, '\xe9'}, {0x20ac, '\x80'}, {0x0178, '\x9f'}, {0x0081, '\x81'},
                {0x0080, '?'}, {0x03a9, '?'}, {0x1f600, '?'}, {0xd800, '?'}, {0x110000, '?'}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.codePoint);
    char out[platform::kMaxHostCharBytes];
    EXPECT_EQ(platform::EncodeHostChar(c.codePoint, out), 1u);
    EXPECT_EQ(out[0], c.byte);
  }
}

}  // namespace
