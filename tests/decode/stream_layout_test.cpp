// Where the layout puts the parts of a file, over files built from lame's streams: tags,
// zeros, junk and a WAVE header in front, a Xing/Info or VBRI header frame, the trailing
// tags, a file cut short, two files joined, and another format.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "decode/stream_layout.h"
#include "open_pass.h"
#include "support/decode_fixtures.h"
#include "support/temp_dir.h"

namespace {

using decode_tests::Join;

using testing_support::Bytes;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Little-endian, as RIFF chunk sizes and APE tag fields are stored.
Bytes Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// Big-endian, as the counts in a VBRI header are stored.
Bytes Be32(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// A RIFF WAVE file of Layer III: its data chunk's payload starts at byte 44.
Bytes MpegWave(const Bytes& stream) {
  // With 16 format bytes the headers add up to 12 for RIFF and WAVE, 8 + 16 for the format chunk
  // and 8 for the data chunk header, which is the 44 that the wave case expects. A longer format
  // chunk would move the audio start.
  Bytes format = {0x55, 0, 2, 0, 0x44, 0xac, 0, 0, 0x00, 0x3e, 0, 0, 1, 0, 0, 0};
  Bytes chunks = Join({Text("WAVEfmt "), Le32(16), format, Text("data"),
                       Le32(static_cast<uint32_t>(stream.size())), stream});
  return Join({Text("RIFF"), Le32(static_cast<uint32_t>(chunks.size())), chunks});
}

// A VBRI frame in front of a stream of 128 kbit/s at 44100 Hz, counting its frames.
Bytes VbriFrame(const Bytes& stream) {
  std::vector<Bytes> frames = testing_support::SplitMpegFrames(stream);
  // A Layer III frame at this rate is 144 * 128000 / 44100 bytes, rounded down to 417, plus one if
  // the padding bit is set.
  Bytes frame(417, 0);
  std::copy(frames[0].begin(), frames[0].begin() + 4, frame.begin());
  frame[2] &= ~0x02;  // no padding: 417 bytes
  // The byte count includes this header frame, while the frame count covers just the stream behind
  // it. The six bytes between the name and the counts put them at offsets 10 and 14 of the header.
  Bytes fields = Join({Text("VBRI"), {0, 1, 0, 0, 0, 0}, Be32(static_cast<uint32_t>(417 + stream.size())),
                       Be32(static_cast<uint32_t>(frames.size()))});
  // Offset 36 is the 4-byte frame header plus the 32 bytes after which a VBRI header sits.
  std::copy(fields.begin(), fields.end(), frame.begin() + 36);
  return frame;
}

Bytes ApeTag() {  // version 2000, header and footer, no items
  auto block = [](uint32_t flags) {
    // The size field of 32 counts the footer and the items, of which there are none, but not the
    // header. Both blocks together take 64 bytes.
    return Join({Text("APETAGEX"), Le32(2000), Le32(32), Le32(0), Le32(flags), Bytes(8, 0)});
  };
  return Join({block(0xa0000000u), block(0x80000000u)});
}

Bytes Lyrics3v2() {
  Bytes content = Text("LYRICSBEGINLYR00002hi");
  // The size field must have six digits. The content is 21 characters, so four zeros in front give
  // 000021; content of another number of digits would need different padding. The whole block is
  // 21 + 6 + 9 = 36 bytes.
  return Join({content, Text("0000" + std::to_string(content.size())), Text("LYRICS200")});
}

Bytes AppendedId3v24() {  // an empty 2.4 tag closed by its footer
  // Flag 0x10 announces the footer, and a size of zero leaves just the two 10-byte blocks.
  return Join({Text("ID3"), {4, 0, 0x10, 0, 0, 0, 0}, Text("3DI"), {4, 0, 0x10, 0, 0, 0, 0}});
}

Bytes Id3v1() {
  Bytes tag(128, 0);
  std::memcpy(tag.data(), "TAG", 3);
  return tag;
}

struct Expected {
  uint32_t leadingTagBytes;
  int64_t audioStart;
  // In the cases below, 300 or 5000 zeros leave this at the end of the leading tags, while 10240
  // or more move it to the audio start.
  int64_t firstReadStart;
  int64_t audioEnd;
  int64_t appendedId3v2;  // the trailing ID3v2 tag's offset, or -1
  bool header;
  bool vbri;
  bool cutOff;
  int64_t feedStart;
  // Where the second of two joined streams begins, or -1 if there is none.
  int64_t joinedStart;
};

struct Case {
  const char* name;
  Bytes file;
  bool otherFormat;
  Expected expected;
};

TEST(StreamLayout, FindsEachPartOfTheFile) {
  testing_support::TempDir dir;
  // -t keeps lame from writing an Info frame, so plain begins with audio and info with a header
  // frame.
  const Bytes plain = testing_support::ReadFileBytes(
      decode_tests::MakeLameMp3(dir.path(), "plain", 44100, 2, 1.0, "-t -b 128"));
  const Bytes info = testing_support::ReadFileBytes(
      decode_tests::MakeLameMp3(dir.path(), "info", 44100, 2, 1.0, "-b 128"));
  const int64_t p = static_cast<int64_t>(plain.size());
  const int64_t i = static_cast<int64_t>(info.size());
  const Bytes tag = testing_support::MakeId3v2Tag(1000);
  const Bytes smallTag = testing_support::MakeId3v2Tag(300);
  const Bytes junk(100, 'x');
  const Bytes trailing = Join({ApeTag(), Lyrics3v2(), AppendedId3v24(), Id3v1()});
  // The Info frame at the front survives the cut, but its counts still describe the full length;
  // that mismatch is what cutOff reports.
  const Bytes cut(info.begin(), info.begin() + i / 2);
  const Bytes zeros(20000, 0);
  const Bytes aReadOfZeros(10240, 0);
  // The appended ID3v2 tag lies behind the 64 APE and 36 Lyrics3 bytes, so at p + 100, while the
  // audio already ends at p.
  const int64_t a = p + static_cast<int64_t>(ApeTag().size() + Lyrics3v2().size());

  // The "junk and info" row separates two offsets: the audio start stays at 0, but feeding starts
  // at the Info frame at 100. In "joined" the first header covers half of the file, yet the result
  // must be a second start at i and not a stream cut short.
  const Case cases[] = {
      // name, file, other format, {leading, audio start, first read, audio end,
      //   appended ID3v2, header, VBRI, cut off, feed start, joined start}
      {"plain", plain, false, {0, 0, 0, p, -1, false, false, false, 0, -1}},
      {"id3v2 tags", Join({tag, smallTag, plain}), false,
       {1300, 1300, 1300, 1300 + p, -1, false, false, false, 1300, -1}},
      {"zeros", Join({Bytes(300, 0), plain}), false, {0, 300, 0, 300 + p, -1, false, false, false, 300, -1}},
      {"a read of zeros", Join({aReadOfZeros, plain}), false,
       {0, 10240, 10240, 10240 + p, -1, false, false, false, 10240, -1}},
      {"tag and zeros", Join({tag, zeros, plain}), false,
       {1000, 21000, 21000, 21000 + p, -1, false, false, false, 21000, -1}},
      {"zeros only", Join({tag, Bytes(5000, 0)}), false,
       {1000, 6000, 1000, 6000, -1, false, false, false, 6000, -1}},
      {"wave", MpegWave(plain), false, {0, 44, 0, 44 + p, -1, false, false, false, 44, -1}},
      {"info", info, false, {0, 0, 0, i, -1, true, false, false, 0, -1}},
      {"junk and info", Join({junk, info}), false, {0, 0, 0, 100 + i, -1, true, false, false, 100, -1}},
      {"vbri", Join({VbriFrame(plain), plain}), false, {0, 0, 0, 417 + p, -1, true, true, false, 0, -1}},
      {"trailing tags", Join({plain, trailing}), false, {0, 0, 0, p, a, false, false, false, 0, -1}},
      {"cut off", cut, false, {0, 0, 0, i / 2, -1, true, false, true, 0, -1}},
      {"joined", Join({info, info}), false, {0, 0, 0, 2 * i, -1, true, false, false, 0, i}},
      {"another format", Join({tag, Text("fLaC"), plain}), true, {1000, 0, 0, 0, -1, false, false, false, 0, -1}},
      {"empty", Bytes{}, false, {0, 0, 0, 0, -1, false, false, false, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryByteSource source(c.file.data(), c.file.size());
    decode::StreamLayout layout = decode::LocateStream(source);
    const Expected& e = c.expected;
    EXPECT_EQ(layout.fileBytes, static_cast<int64_t>(c.file.size()));
    EXPECT_EQ(layout.leadingTagBytes, e.leadingTagBytes);
    EXPECT_EQ(layout.otherFormat, c.otherFormat);
    // For another format just the file size, the leading tags and the flag are checked; the
    // remaining values in that row are placeholders.
    if (c.otherFormat) continue;
    EXPECT_EQ(layout.audioStart, e.audioStart);
    EXPECT_EQ(layout.firstReadStart, e.firstReadStart);
    EXPECT_EQ(layout.audioEnd, e.audioEnd);
    // Without trailing tags this is the end of the file, so one expected value serves for both
    // fields.
    EXPECT_EQ(layout.trailing.tagsStart, e.audioEnd);
    EXPECT_EQ(layout.trailing.id3v2Offset, e.appendedId3v2);
    EXPECT_EQ(layout.header.found, e.header);
    EXPECT_EQ(layout.header.vbri, e.vbri);
    EXPECT_EQ(layout.header.cutOff, e.cutOff);
    EXPECT_EQ(layout.feedStart, e.feedStart);
    EXPECT_EQ(layout.joinedStart, e.joinedStart);
  }
}

}  // namespace
