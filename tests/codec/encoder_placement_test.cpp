// EncoderPlace: an instance placed at frame F of a stream, fed the stream's audio from
// that frame's first sample, makes frames of the sizes the stream's single encoder makes
// at F, F+1, ... (padding and mixed bitrates follow the frame numbers), and before each
// seam it is given it leaves the bit reservoir at the level asked for (EncoderSeamLevel
// tells it), so the frame at the seam begins its main data no further back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/encoder.h"
#include "encoder_harness.h"
#include "support/mp3_frames.h"

namespace {

using testing_support::Mp3Walk;
using testing_support::WalkMp3Frames;

// main_data_begin: the first 9 (MPEG-1) or 8 bits of the side information, behind the
// header and its CRC.
int MainDataBegin(const std::vector<unsigned char>& stream, const testing_support::Mp3Frame& frame) {
  const unsigned char* side = stream.data() + frame.offset + 4 + (frame.crc ? 2 : 0);
  return frame.version == testing_support::MpegVersion::Mpeg1 ? (side[0] << 1) | (side[1] >> 7)
                                                               : side[0];
}

struct PlacementCase {
  const char* name;
  int rateHz;
  int bitrateBps;  // 144000 mixes 128 and 160 kbit/s
};

class EncoderPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(EncoderPlacement, FramesHaveTheStreamsSizesAndEachSeamTheLevelAskedFor) {
  const PlacementCase& c = GetParam();
  const codec::SourceFormat source = encoder_test::Source(2, c.rateHz);
  const codec::EncoderFormat format = encoder_test::Format(2, c.rateHz, c.bitrateBps, 1, 1);
  const codec::EncoderSettings settings{};
  const std::vector<unsigned char> pcm =
      encoder_test::AsInt16Bytes(encoder_test::MusicLike(c.rateHz, 2, 12.0));
  const std::vector<unsigned char> whole = encoder_test::EncodeAll(source, format, settings, pcm);
  const Mp3Walk stream = WalkMp3Frames(whole);
  ASSERT_EQ(stream.error, "");

  // An odd frame number, so that padding and the bitrate mix are mid-pattern.
  const int32_t first = 77;
  const int32_t frameSamples = c.rateHz >= 32000 ? 1152 : 576;
  codec::Encoder* encoder = nullptr;
  ASSERT_EQ(codec::EncoderCreate(&encoder, source, format, &settings), nullptr);
  // Before frame 5 whatever the encoder holds there; before frame 40, marked later, 100
  // bytes (the frames before save up to it or stuff the rest).
  constexpr int32_t kLevelBytes = 100;
  ASSERT_EQ(codec::EncoderPlace(encoder, {first, {first + 5, -1}, {-1, -1}}), nullptr);
  ASSERT_EQ(codec::EncoderMarkSeam(encoder, first + 40, kLevelBytes), nullptr);
  EXPECT_NE(codec::EncoderMarkSeam(encoder, first + 60, 0), nullptr) << "two seams at most";
  EXPECT_EQ(codec::EncoderSeamLevel(encoder, first + 5), -1) << "not encoded yet";
  std::vector<unsigned char> out(1 << 20);
  const size_t from = static_cast<size_t>(first) * frameSamples * 4;
  int32_t consumed = 0, produced = 0, total = 0;
  for (size_t at = from; at < pcm.size(); at += static_cast<size_t>(consumed)) {
    codec::EncoderEncode(encoder, pcm.data() + at, static_cast<int32_t>(pcm.size() - at),
                         out.data() + total, static_cast<int32_t>(out.size()) - total, &consumed,
                         &produced);
    ASSERT_GT(consumed + produced, 0);
    total += produced;
  }
  do {  // the flush completes the last frames, as the stream's own did
    codec::EncoderEncode(encoder, nullptr, 0, out.data() + total,
                         static_cast<int32_t>(out.size()) - total, &consumed, &produced);
    total += produced;
  } while (produced > 0);
  // Placed once only, and never once it has encoded.
  EXPECT_NE(codec::EncoderPlace(encoder, {first, {-1, -1}, {-1, -1}}), nullptr);
  const int32_t level5 = codec::EncoderSeamLevel(encoder, first + 5);
  const int32_t level40 = codec::EncoderSeamLevel(encoder, first + 40);
  EXPECT_EQ(codec::EncoderSeamLevel(encoder, first + 7), -1) << "no seam there";
  codec::EncoderRelease(encoder);
  out.resize(static_cast<size_t>(total));

  const Mp3Walk placed = WalkMp3Frames(out);
  ASSERT_EQ(placed.error, "");
  ASSERT_EQ(placed.frames.size(), stream.frames.size() - first);
  for (size_t j = 0; j < placed.frames.size(); ++j) {
    ASSERT_EQ(placed.frames[j].lengthBytes, stream.frames[first + j].lengthBytes) << "frame " << j;
  }
  // The frame at a seam may stuff some of the room away before its own main data, so
  // its main_data_begin is the level or less.
  EXPECT_GE(level5, 0);
  EXPECT_LE(MainDataBegin(out, placed.frames[5]), level5);
  EXPECT_EQ(level40, kLevelBytes);
  EXPECT_LE(MainDataBegin(out, placed.frames[40]), kLevelBytes);
  // Elsewhere the reservoir runs fuller than the level asked for at frame 40.
  int fuller = 0;
  for (size_t j = 41; j < placed.frames.size(); ++j) fuller += MainDataBegin(out, placed.frames[j]) > kLevelBytes;
  EXPECT_GT(fuller, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, EncoderPlacement,
                         ::testing::Values(PlacementCase{"Mixed144At44100", 44100, 144000},
                                           PlacementCase{"Padded40At22050", 22050, 40000}),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
