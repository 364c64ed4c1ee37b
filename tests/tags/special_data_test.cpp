// Special data: the items delivered from a tag, in order and byte for byte, and what the
// host's chunks store in the tag fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tags/genre_table.h"
#include "tags/special_data.h"

namespace {

using tags::DeliverNextSpecialData;
using tags::StoreSpecialData;

// Copies the text with its terminating zero and checks no width, so the field must have room for
// one byte more than the characters: a text of 30 needs 31 bytes.
void SetText(char* field, const char* text) { std::memcpy(field, text, std::strlen(text) + 1); }

// Holds copies, because each call writes into the same record and buffer again.
struct Delivered {
  std::string listType;
  std::string chunkId;
  std::string data;  // every byte of dataLength
};

// Runs the sequence to its end as a host does, checking the record's fixed parts.
std::vector<Delivered> DeliverAll(TagFields& tags) {
  std::vector<Delivered> items;
  SpecialData item;
  // The 0xA5 fill makes bytes that a call leaves alone recognisable afterwards. The buffer pointer
  // and the cursor are set after it, since the fill overwrites them too.
  std::memset(&item, 0xA5, sizeof(item));
  char buffer[64];
  item.dataBuffer = buffer;
  item.cursor = 0;
  // Ten calls are more than the seven items a full tag gives, so a sequence that fails to end
  // shows up as a wrong item count instead of a hang.
  for (int guard = 0; guard < 10; ++guard) {
    // Refilled for each item: after a 35-byte title, a 5-byte year would otherwise have old title
    // bytes behind it and fail the check for writes past the data.
    std::memset(buffer, 0xA5, sizeof(buffer));
    if (DeliverNextSpecialData(tags, item) == 0) break;
    EXPECT_EQ(item.hostField4, 0u);
    EXPECT_EQ(item.hostFieldC, 1u);
    EXPECT_LE(item.dataLength, tags::kMaxItemBytes);
    for (size_t i = item.dataLength; i < sizeof(buffer); ++i) {
      EXPECT_EQ(static_cast<unsigned char>(buffer[i]), 0xA5) << "written past the data";
    }
    // Four letters and their zero take bytes 0 to 4 of each name, so bytes 5 to 7 must still hold
    // the fill.
    for (int i = 5; i < 8; ++i) {
      EXPECT_EQ(static_cast<unsigned char>(item.listType[i]), 0xA5) << "the host's bytes";
      EXPECT_EQ(static_cast<unsigned char>(item.chunkId[i]), 0xA5);
    }
    // The names are read up to their zero, but the data by its length, which keeps the zeros
    // inside a DISP item and at the end of a text.
    items.push_back({item.listType, item.chunkId, std::string(buffer, item.dataLength)});
  }
  return items;
}

// Artist and comment stay empty and give no item, so five of the seven positions are delivered.
TEST(DeliverNextSpecialData, FiveItemsInOrder) {
  TagFields tags{};
  tags.hasTag = 1;
  SetText(tags.title, "Song");
  SetText(tags.album, "Album");
  SetText(tags.year, "1999");
  tags.track = 3;
  tags.genre = 17;
  std::vector<Delivered> items = DeliverAll(tags);
  // The explicit lengths are needed because the data contains zeros. A title item is a four-byte
  // 1, low byte first, then the text and its zero: 4 + 4 + 1 = 9 bytes for "Song".
  const Delivered expected[] = {
      {"WAVE", "DISP", std::string("\x01\x00\x00\x00Song\0", 9)},
      {"INFO", "INAM", std::string("Album\0", 6)},
      {"INFO", "ICRD", std::string("1999\0", 5)},
      {"INFO", "ISBJ", std::string("3\0", 2)},
      {"INFO", "IGNR", std::string("Rock\0", 5)},
  };
  ASSERT_EQ(items.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(items[i].listType, expected[i].listType) << i;
    EXPECT_EQ(items[i].chunkId, expected[i].chunkId) << i;
    EXPECT_EQ(items[i].data, expected[i].data) << i;
  }
}

TEST(DeliverNextSpecialData, EveryFieldAtFullWidthStaysWithin35Bytes) {
  TagFields tags{};
  tags.hasTag = 1;
  std::string full(30, 'x');
  for (char* field : {tags.title, tags.artist, tags.album, tags.comment}) SetText(field, full.c_str());
  SetText(tags.year, "2024");
  tags.track = 255;  // read from a file: delivered, though not accepted back
  tags.genre = 47;   // "Instrumental Rock", the longest name
  std::vector<Delivered> items = DeliverAll(tags);
  // Four texts, the year, the track and the genre make seven. The title item is the longest: 4
  // bytes of number, 30 characters and a zero are 35.
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].data.size(), 35u);
  EXPECT_EQ(items[1].chunkId, "IART");
  EXPECT_EQ(items[1].data, full + '\0');
  EXPECT_EQ(items[3].chunkId, "ICMT");
  EXPECT_EQ(items[5].data, std::string("255\0", 4));
  EXPECT_EQ(items[6].data, std::string("Instrumental Rock\0", 18));
}

// A genre of 0 looks the same as a field that was never set, so the first tag delivers its artist
// alone.
TEST(DeliverNextSpecialData, GenreZeroIsNoItemAndPastTheListIsUnknown) {
  TagFields blues{};
  blues.hasTag = 1;
  SetText(blues.artist, "A");
  std::vector<Delivered> items = DeliverAll(blues);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].chunkId, "IART");

  TagFields past{};
  past.hasTag = 1;
  past.genre = 255;
  items = DeliverAll(past);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].data, std::string("Unknown\0", 8));
  EXPECT_EQ(past.genre, tags::kUnknownGenre) << "lowered in the context for later passes";
  // A second pass starts from the lowered genre and must still deliver its one item.
  EXPECT_EQ(DeliverAll(past).size(), 1u);
}

// hasTag stays 0 here, yet the comment is delivered: the field's own text decides. The next call
// finds nothing in the remaining positions and leaves the cursor at 8, the one after that adds 1,
// and at the largest 32-bit value the cursor stays put.
TEST(DeliverNextSpecialData, CursorKeepsRisingPastTheEnd) {
  TagFields tags{};
  SetText(tags.comment, "c");
  SpecialData item{};
  char buffer[64];
  item.dataBuffer = buffer;
  item.cursor = 0;
  ASSERT_EQ(DeliverNextSpecialData(tags, item), 1u);
  EXPECT_EQ(item.cursor, 4u) << "behind the comment at position 3";
  EXPECT_EQ(DeliverNextSpecialData(tags, item), 0u);
  EXPECT_EQ(item.cursor, 8u);
  EXPECT_EQ(DeliverNextSpecialData(tags, item), 0u);
  EXPECT_EQ(item.cursor, 9u);
  item.cursor = UINT32_MAX;
  EXPECT_EQ(DeliverNextSpecialData(tags, item), 0u);
  EXPECT_EQ(item.cursor, UINT32_MAX) << "never wraps round to the first item";
}

TEST(DeliverNextSpecialData, EmptyTagDeliversNothing) {
  TagFields tags{};
  EXPECT_TRUE(DeliverAll(tags).empty());
}

// One chunk sent to fresh fields, and what it leaves there.
struct StoreCase {
  const char* name;
  const char* listType;
  const char* chunkId;
  std::string data;
  // The fields start with 0 here, so 1 means the chunk was accepted and 0 that it was refused.
  uint32_t hasTag;
  uint32_t track;
  uint32_t genre;
  const char* year;
};

// A track text counts by the number it begins with: "  12th" gives 12. The values 0, 255, 300 and
// "abc" are refused, while -3 is accepted and kept in unsigned form as 4294967293. List type and
// chunk id must match exactly, in case and in length.
TEST(StoreSpecialData, MapsEachChunk) {
  const StoreCase cases[] = {
      {"year cut", "INFO", "ICRD", "1999-05-01", 1, 0, 12, "1999"},
      {"track 7", "INFO", "ISBJ", "7", 1, 7, 12, ""},
      {"track 0", "INFO", "ISBJ", "0", 0, 0, 12, ""},
      {"track 255", "INFO", "ISBJ", "255", 0, 0, 12, ""},
      {"track 300", "INFO", "ISBJ", "300", 0, 0, 12, ""},
      {"track abc", "INFO", "ISBJ", "abc", 0, 0, 12, ""},
      {"track -3", "INFO", "ISBJ", "-3", 1, static_cast<uint32_t>(-3), 12, ""},
      {"track blanks", "INFO", "ISBJ", "  12th", 1, 12, 12, ""},
      {"genre", "INFO", "IGNR", "Swing Jazz", 1, 0, 8, ""},
      {"unknown id", "INFO", "IKEY", "x", 0, 0, 12, ""},
      {"small letters", "info", "ICRD", "1999", 0, 0, 12, ""},
      {"padded list type", "INFO ", "ICRD", "1999", 0, 0, 12, ""},
      {"small chunk id", "INFO", "icrd", "1999", 0, 0, 12, ""},
      {"DISP format 2", "WAVE", "DISP", std::string("\x02\0\0\0Title", 9), 0, 0, 12, ""},
      {"other WAVE chunk", "WAVE", "LIST", std::string("\x01\0\0\0Title", 9), 0, 0, 12, ""},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    TagFields tags{};
    tags.genre = 99;  // reset to "Other" by the first call, accepted or not
    tags.track = 99;
    StoreSpecialData(tags, c.listType, c.chunkId, c.data.c_str());
    EXPECT_EQ(tags.hasTag, c.hasTag);
    EXPECT_EQ(tags.track, c.track);
    EXPECT_EQ(tags.genre, c.genre);
    EXPECT_STREQ(tags.year, c.year);
    EXPECT_STREQ(tags.title, "");
  }
}

// The title comes from DISP, behind its four-byte number, while INAM fills the album; the two are
// easily swapped.
TEST(StoreSpecialData, TextFieldsAndTitle) {
  TagFields tags{};
  StoreSpecialData(tags, "WAVE", "DISP", "\x01\0\0\0Song");
  StoreSpecialData(tags, "INFO", "IART", "Artist");
  StoreSpecialData(tags, "INFO", "INAM", "Album");
  StoreSpecialData(tags, "INFO", "ICMT", "Comment");
  EXPECT_EQ(tags.hasTag, 1u);
  EXPECT_STREQ(tags.title, "Song");
  EXPECT_STREQ(tags.artist, "Artist");
  EXPECT_STREQ(tags.album, "Album");
  EXPECT_STREQ(tags.comment, "Comment");
  EXPECT_EQ(tags.genre, 12u) << "a host that sends no genre gets Other";
}

// "Short" and its zero replace the six bytes of "A long", and " artist name here" stays behind
// them. The comparison takes all 30 bytes, since one that stopped at the zero would miss the tail.
TEST(StoreSpecialData, ShorterTextOverLongerKeepsTheTail) {
  TagFields tags{};
  StoreSpecialData(tags, "INFO", "IART", "A long artist name here");
  StoreSpecialData(tags, "INFO", "IART", "Short");
  std::string expected = std::string("Short") + '\0' + " artist name here";
  expected.resize(30, '\0');
  EXPECT_EQ(std::string(tags.artist, 30), expected);
}

// The copy stops after 30 bytes, so a 40-character text brings no zero along; the field ends
// properly because byte 30 was already zero. With 29 characters the text's own zero is the
// thirtieth byte.
TEST(StoreSpecialData, LongTextsFillTheFieldAndNoMore) {
  TagFields tags{};
  std::string longText(40, 'y');  // no zero within the field's width
  StoreSpecialData(tags, "INFO", "ICMT", longText.c_str());
  EXPECT_EQ(std::string(tags.comment), std::string(30, 'y'));
  EXPECT_EQ(tags.comment[30], '\0') << "the terminating byte is never written";
  EXPECT_EQ(tags.year[0], '\0') << "the neighbour is untouched";

  std::string exactly29(29, 'z');
  StoreSpecialData(tags, "INFO", "IART", exactly29.c_str());
  EXPECT_EQ(std::string(tags.artist, 30), exactly29 + '\0');
}

TEST(StoreSpecialData, ResetsGenreAndTrackOnlyUntilTheFirstAcceptedChunk) {
  TagFields tags{};
  StoreSpecialData(tags, "INFO", "IGNR", "Rock");
  EXPECT_EQ(tags.genre, 17u);
  StoreSpecialData(tags, "INFO", "ISBJ", "9");
  StoreSpecialData(tags, "INFO", "IKEY", "ignored");  // accepted before: no reset now
  StoreSpecialData(tags, "INFO", "ISBJ", "300");      // ignored: the last valid one stays
  EXPECT_EQ(tags.genre, 17u);
  EXPECT_EQ(tags.track, 9u);
  // The text also contains "Rock", which alone gives 17, but the longer name must win with 79.
  StoreSpecialData(tags, "INFO", "IGNR", "Hard Rock");  // the last one wins
  EXPECT_EQ(tags.genre, 79u);
}

// Each of the three arguments is null in turn while the other two are valid, so each null has to
// be caught by itself.
TEST(StoreSpecialData, NullArgumentsChangeNoText) {
  TagFields tags{};
  StoreSpecialData(tags, nullptr, "IART", "x");
  StoreSpecialData(tags, "INFO", nullptr, "x");
  StoreSpecialData(tags, "INFO", "IART", nullptr);
  EXPECT_EQ(tags.hasTag, 0u);
  EXPECT_STREQ(tags.artist, "");
}

}  // namespace
