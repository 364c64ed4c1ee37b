// The ID3v1 tag a save appends: its byte layout from the tag fields, and that close writes
// it after the last frame only when song information arrived.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "encode/id3v1_tag.h"
#include "encode/output_context.h"
#include "frame/exports.h"
#include "frame/options_word.h"
#include "platform/memory.h"
#include "save_doubles.h"
#include "support/mp3_frames.h"
#include "support/temp_dir.h"
#include "tags/special_data.h"

namespace {

using encode::BuildId3v1Tag;
using encode::Id3v1Tag;

TagFields SongFields() {
  TagFields fields{};
  fields.hasTag = 1;
  std::strcpy(fields.title, "Title");
  std::strcpy(fields.artist, "Artist");
  std::strcpy(fields.album, "Album");
  std::strcpy(fields.year, "1999");
  std::memcpy(fields.comment, "abcdefghijklmnopqrstuvwxyz0123", 30);  // full width
  fields.genre = 12;
  return fields;
}

std::string Bytes(const Id3v1Tag& tag, size_t offset, size_t count) {
  return std::string(reinterpret_cast<const char*>(tag.data()) + offset, count);
}

TEST(Id3v1Tag, LaysOutTheFieldsAtTheirOffsets) {
  const Id3v1Tag tag = BuildId3v1Tag(SongFields());
  EXPECT_EQ(Bytes(tag, 0, 3), "TAG");
  EXPECT_EQ(Bytes(tag, 3, 30), std::string("Title") + std::string(25, '\0'));
  EXPECT_EQ(Bytes(tag, 33, 30), std::string("Artist") + std::string(24, '\0'));
  EXPECT_EQ(Bytes(tag, 63, 30), std::string("Album") + std::string(25, '\0'));
  EXPECT_EQ(Bytes(tag, 93, 4), "1999");
  // Track 0: all 30 comment bytes, no track byte.
  EXPECT_EQ(Bytes(tag, 97, 30), "abcdefghijklmnopqrstuvwxyz0123");
  EXPECT_EQ(tag[127], 12);
}

TEST(Id3v1Tag, ATrackNumberTakesTheLastTwoCommentBytes) {
  TagFields fields = SongFields();
  fields.track = 7;
  fields.genre = 0x1ff;  // only the low byte reaches the file
  Id3v1Tag tag = BuildId3v1Tag(fields);
  EXPECT_EQ(Bytes(tag, 97, 28), "abcdefghijklmnopqrstuvwxyz01");
  EXPECT_EQ(tag[125], 0);
  EXPECT_EQ(tag[126], 7);
  EXPECT_EQ(tag[127], 0xff);

  fields.track = static_cast<uint32_t>(-3);  // stored as -3: its low byte is 253
  tag = BuildId3v1Tag(fields);
  EXPECT_EQ(tag[126], 253);
}

TEST(Id3v1Tag, AShorterTextOverALongerOneKeepsTheTail) {
  TagFields fields = SongFields();
  std::strcpy(fields.title, "A much longer first title");
  std::memcpy(fields.title, "Short", 6);  // what a later, shorter title leaves in the field
  const Id3v1Tag tag = BuildId3v1Tag(fields);
  EXPECT_EQ(Bytes(tag, 3, 30),
            std::string("Short\0 longer first title", 25) + std::string(5, '\0'));
}

class TagAtClose : public ::testing::Test {
 protected:
  // Saves one block; fill then changes the context's tag fields as song information would.
  std::vector<uint8_t> SaveWith(const std::function<void(TagFields&)>& fill) {
    save_testing::ScriptedEncoder encoder({{-1, 417}});
    int32_t blockSize = 0;
    const uint32_t handle = OpenFilterOutput(file_.c_str(), 44100, 16, 2, 0, &blockSize,
                                             options::DefaultOptionsWord);
    EXPECT_NE(handle, 0u);
    std::vector<uint8_t> pcm(4096);
    WriteFilterOutput(handle, pcm.data(), static_cast<int32_t>(pcm.size()));
    auto* context = static_cast<OutputContext*>(platform::MemLock(handle));
    fill(context->tags);
    platform::MemUnlock(handle);
    CloseFilterOutput(handle);
    return testing_support::ReadFileBytes(file_);
  }

  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
  std::string file_ = dir_.File("tagged.mp3");
};

TEST_F(TagAtClose, FollowsTheLastFrameOnlyWithSongInformation) {
  auto songWithTagFlag = [](uint32_t hasTag) {
    return [hasTag](TagFields& tags) {
      tags = SongFields();
      tags.hasTag = hasTag;
    };
  };
  const std::vector<uint8_t> tagged = SaveWith(songWithTagFlag(1));
  ASSERT_EQ(tagged.size(), 417u + 128u);
  const Id3v1Tag expected = BuildId3v1Tag(SongFields());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), tagged.begin() + 417));

  EXPECT_EQ(SaveWith(songWithTagFlag(0)).size(), 417u);
  EXPECT_EQ(SaveWith(songWithTagFlag(2)).size(), 417u);  // only exactly 1 means song information
}

TEST_F(TagAtClose, OnlyATitleGivesGenreOtherAndNoTrack) {
  const std::vector<uint8_t> file = SaveWith([](TagFields& tags) {
    const char display[] = "\x01\0\0\0Only a title";  // DISP: format 1 (text), then the text
    tags::StoreSpecialData(tags, "WAVE", "DISP", display);
  });
  ASSERT_EQ(file.size(), 417u + 128u);
  const std::string tag(file.end() - 128, file.end());
  EXPECT_EQ(tag.substr(0, 3), "TAG");
  EXPECT_EQ(tag.substr(3, 30), std::string("Only a title") + std::string(18, '\0'));
  EXPECT_EQ(tag.substr(97, 30), std::string(30, '\0'));  // no comment and no track byte
  EXPECT_EQ(tag[127], 12);                                // "Other"
}

}  // namespace
