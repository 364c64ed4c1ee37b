// Frame headers: fields and frame lengths for every version and layer, the reserved
// values that make no header, free format, and which headers belong to one stream.
#include <gtest/gtest.h>

#include "frame_builder.h"
#include "mp3/frame_header.h"

namespace {

using namespace mp3_test;

struct HeaderCase {
  Fields fields;
  uint32_t rateHz;
  uint32_t bitrateBps;
  uint32_t samplesPerFrame;
  uint32_t frameBytes;
};

TEST(FrameHeader, FieldsAndLengthsOfEveryVersionAndLayer) {
  // Lengths worked out by hand from the bitrate, the rate and the samples per frame.
  const HeaderCase cases[] = {
      {{kMpeg1, 3, 9, 0, false, false, kJoint}, 44100, 128000, 1152, 417},
      {{kMpeg1, 3, 9, 0, true, false, kJoint}, 44100, 128000, 1152, 418},
      {{kMpeg1, 3, 14, 1, false, true, kMono}, 48000, 320000, 1152, 960},
      {{kMpeg1, 3, 1, 2, false, false, kStereo}, 32000, 32000, 1152, 144},
      {{kMpeg1, 2, 10, 0, false, false, kStereo}, 44100, 192000, 1152, 626},
      {{kMpeg1, 1, 1, 0, false, false, kStereo}, 44100, 32000, 384, 32},
      {{kMpeg1, 1, 1, 0, true, false, kStereo}, 44100, 32000, 384, 36},
      {{kMpeg1, 1, 14, 1, false, true, kMono}, 48000, 448000, 384, 448},
      {{kMpeg2, 3, 1, 2, false, true, kStereo}, 16000, 8000, 576, 36},
      {{kMpeg2, 3, 14, 1, false, false, kJoint}, 24000, 160000, 576, 480},
      {{kMpeg2, 3, 4, 0, true, false, kMono}, 22050, 32000, 576, 105},
      {{kMpeg2, 2, 14, 0, false, false, kStereo}, 22050, 160000, 1152, 1044},
      {{kMpeg2, 1, 14, 1, true, false, kStereo}, 24000, 256000, 384, 516},
      {{kMpeg25, 3, 8, 0, false, false, kJoint}, 11025, 64000, 576, 417},
      {{kMpeg25, 3, 1, 2, false, true, kMono}, 8000, 8000, 576, 72},
      {{kMpeg25, 2, 4, 1, false, false, kStereo}, 12000, 32000, 1152, 384},
      {{kMpeg25, 1, 1, 2, false, false, kStereo}, 8000, 32000, 384, 192},
  };
  for (const HeaderCase& c : cases) {
    const Fields& f = c.fields;
    uint8_t bytes[4];
    PutWord(bytes, Word(f));
    const mp3::FrameHeader h = mp3::ParseFrameHeader(bytes);
    SCOPED_TRACE(testing::Message() << std::hex << Word(f));
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(static_cast<uint32_t>(h.version), f.version);
    EXPECT_EQ(h.mpeg1(), f.version == kMpeg1);
    EXPECT_EQ(h.layer, f.layer);
    EXPECT_EQ(h.rateHz, c.rateHz);
    EXPECT_EQ(h.bitrateBps, c.bitrateBps);
    EXPECT_EQ(h.samplesPerFrame, c.samplesPerFrame);
    EXPECT_EQ(h.frameBytes, c.frameBytes);
    EXPECT_EQ(h.padding, f.padding);
    EXPECT_EQ(h.crc, f.crc);
    EXPECT_EQ(h.mono(), f.mode == kMono);
    EXPECT_EQ(static_cast<uint32_t>(h.mode), f.mode);
    EXPECT_FALSE(h.freeFormat);
  }
}

TEST(FrameHeader, ReservedValuesMakeNoHeader) {
  const uint32_t good = Word(Fields{});
  const uint32_t words[] = {
      good & ~0x00200000u,                  // a sync bit missing
      (good & ~0x00180000u) | 0x00080000u,  // version bits 01
      good & ~0x00060000u,                  // layer bits 00
      good | 0x0000f000u,                   // bitrate index 15
      good | 0x00000c00u,                   // rate index 3
  };
  for (uint32_t word : words) {
    const mp3::FrameHeader h = mp3::ParseFrameHeader(word);
    EXPECT_FALSE(h.valid) << std::hex << word;
    EXPECT_EQ(h.frameBytes, 0u) << std::hex << word;
  }
}

TEST(FrameHeader, FreeFormatTakesItsStreamsLength) {
  Fields layer3{kMpeg1, 3, 0, 0, false, false, kJoint};
  Fields layer3Padded = layer3;
  layer3Padded.padding = true;
  Fields layer1Padded{kMpeg2, 1, 0, 1, true, false, kStereo};

  const mp3::FrameHeader unknown = mp3::ParseFrameHeader(Word(layer3));
  EXPECT_TRUE(unknown.valid && unknown.freeFormat);
  EXPECT_EQ(unknown.bitrateBps, 0u);
  EXPECT_EQ(unknown.frameBytes, 0u);

  // The length without padding, the padding (a Layer I slot is 4 bytes) added back, and
  // learned back from a frame's length.
  struct Case {
    Fields fields;
    uint32_t baseBytes;
    uint32_t frameBytes;
  };
  for (const Case& c : {Case{layer3, 300, 300}, Case{layer3Padded, 300, 301},
                        Case{layer1Padded, 300, 304}}) {
    const mp3::FrameHeader h = mp3::ParseFrameHeader(Word(c.fields), c.baseBytes);
    EXPECT_EQ(h.frameBytes, c.frameBytes);
    EXPECT_EQ(mp3::FreeFormatBaseBytes(h, c.frameBytes), c.baseBytes);
  }
  // A header with a bitrate keeps its own length, and teaches no free-format one.
  const mp3::FrameHeader withBitrate = mp3::ParseFrameHeader(Word(Fields{}), 300);
  EXPECT_EQ(withBitrate.frameBytes, 417u);
  EXPECT_EQ(mp3::FreeFormatBaseBytes(withBitrate, 417), 0u);
  EXPECT_EQ(mp3::FreeFormatBaseBytes(mp3::ParseFrameHeader(0u), 417), 0u);
  // A distance must leave something behind the header and the padding.
  const mp3::FrameHeader padded = mp3::ParseFrameHeader(Word(layer3Padded));
  EXPECT_EQ(mp3::FreeFormatBaseBytes(padded, 5), 0u);
  EXPECT_EQ(mp3::FreeFormatBaseBytes(padded, 6), 5u);
}

TEST(FrameHeader, SameStreamAllowsWhatVariesFromFrameToFrame) {
  const Fields base{kMpeg1, 3, 9, 0, false, false, kJoint};
  struct Case {
    const char* change;
    Fields fields;
    bool same;
  };
  auto with = [&](auto change) {
    Fields f = base;
    change(f);
    return f;
  };
  const Case cases[] = {
      {"CRC", with([](Fields& f) { f.crc = true; }), true},
      {"bitrate", with([](Fields& f) { f.bitrateIndex = 14; }), true},
      {"padding", with([](Fields& f) { f.padding = true; }), true},
      {"stereo mode", with([](Fields& f) { f.mode = kStereo; }), true},
      {"mono", with([](Fields& f) { f.mode = kMono; }), false},
      {"rate", with([](Fields& f) { f.rateIndex = 1; }), false},
      {"layer", with([](Fields& f) { f.layer = 2; }), false},
      {"version", with([](Fields& f) { f.version = kMpeg2; }), false},
      {"free format", with([](Fields& f) { f.bitrateIndex = 0; }), false},
      {"no header", with([](Fields& f) { f.rateIndex = 3; }), false},
  };
  const mp3::FrameHeader a = mp3::ParseFrameHeader(Word(base));
  for (const Case& c : cases) {
    const mp3::FrameHeader b = mp3::ParseFrameHeader(Word(c.fields));
    EXPECT_EQ(mp3::SameStream(a, b), c.same) << c.change;
    EXPECT_EQ(mp3::SameStream(b, a), c.same) << c.change;
  }
}

// Free-format frames of base bytes without padding, the padded ones one byte longer;
// every byte behind the headers 0x55, so that no header hides in them by chance.
Bytes FreeFormatStream(const std::vector<bool>& padded, uint32_t base, uint32_t mode = kJoint) {
  Bytes stream;
  for (bool pad : padded) {
    Append(stream, MakeFrame(Fields{kMpeg1, 3, 0, 0, pad, false, mode}, base + (pad ? 1 : 0), 0x55));
  }
  return stream;
}

TEST(FreeFormatFrameBytes, DistanceToTheNextHeaderOfTheStream) {
  Bytes stream = FreeFormatStream({false, true, false}, 400);
  EXPECT_EQ(mp3::FreeFormatFrameBytes(stream.data(), stream.size(), 0), 400u);
  EXPECT_EQ(mp3::FreeFormatFrameBytes(stream.data(), stream.size(), 400), 401u);
  // The last frame has no successor within the bytes.
  EXPECT_EQ(mp3::FreeFormatFrameBytes(stream.data(), stream.size(), 801), 0u);
  // A successor whose own successor lies beyond the bytes is taken.
  EXPECT_EQ(mp3::FreeFormatFrameBytes(stream.data(), 400 + 4, 0), 400u);
  // Nothing to learn from a header with a bitrate, or past the bytes.
  Bytes cbr = MakeFrame(Fields{}, 417);
  Append(cbr, MakeFrame(Fields{}, 417));
  EXPECT_EQ(mp3::FreeFormatFrameBytes(cbr.data(), cbr.size(), 0), 0u);
  EXPECT_EQ(mp3::FreeFormatFrameBytes(stream.data(), 3, 0), 0u);
}

TEST(FreeFormatFrameBytes, PassesOverChanceHeadersAndOtherStreams) {
  Bytes stream = FreeFormatStream({false, false, false, false}, 400);
  // A copy of the stream's header in the first frame's data, with no header a frame's
  // length behind it: chance.
  PutWord(stream.data() + 100, Word(Fields{kMpeg1, 3, 0, 0, false, false, kJoint}));
  EXPECT_EQ(mp3::FreeFormatFrameBytes(stream.data(), stream.size(), 0), 400u);
  // A mono header where the stereo stream's next frame would start belongs elsewhere.
  Bytes mixed = FreeFormatStream({false}, 400);
  Append(mixed, FreeFormatStream({false, false}, 400, kMono));
  EXPECT_EQ(mp3::FreeFormatFrameBytes(mixed.data(), mixed.size(), 0), 0u);
}

TEST(FreeFormatFrameBytes, NextHeaderWithinTheDecodersFrameStore) {
  // The next header's four bytes lie within the store's bytes behind the frame's start.
  const uint32_t longest = mp3::kMaxFreeFormatFrameBytes - 3;
  for (uint32_t base : {longest, longest + 1}) {
    Bytes stream = FreeFormatStream({false, false}, base);
    EXPECT_EQ(mp3::FreeFormatFrameBytes(stream.data(), stream.size(), 0), base == longest ? base : 0u)
        << base;
  }
}

}  // namespace
