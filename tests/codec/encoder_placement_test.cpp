// EncoderPlace: an instance placed at frame F of a stream, fed the stream's audio from
// that frame's first sample, makes frames of the sizes the stream's single encoder makes
// at F, F+1, ... (padding and mixed bitrates follow the frame numbers), and the frames it
// is told to start with an empty bit reservoir carry main_data_begin 0.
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

TEST_P(EncoderPlacement, FramesHaveTheStreamsSizesAndMarkedFramesAnEmptyReservoir) {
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
  ASSERT_EQ(codec::EncoderPlace(encoder, {first, {first + 5, first + 9}}), nullptr);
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
  EXPECT_NE(codec::EncoderPlace(encoder, {first, {-1, -1}}), nullptr);
  codec::EncoderRelease(encoder);
  out.resize(static_cast<size_t>(total));

  const Mp3Walk placed = WalkMp3Frames(out);
  ASSERT_EQ(placed.error, "");
  ASSERT_EQ(placed.frames.size(), stream.frames.size() - first);
  for (size_t j = 0; j < placed.frames.size(); ++j) {
    ASSERT_EQ(placed.frames[j].lengthBytes, stream.frames[first + j].lengthBytes) << "frame " << j;
  }
  EXPECT_EQ(MainDataBegin(out, placed.frames[5]), 0);
  EXPECT_EQ(MainDataBegin(out, placed.frames[9]), 0);
  // Elsewhere the reservoir is in use, so the zeros above are the marks' doing.
  int inUse = 0;
  for (size_t j = 10; j < placed.frames.size(); ++j) inUse += MainDataBegin(out, placed.frames[j]) > 0;
  EXPECT_GT(inUse, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, EncoderPlacement,
                         ::testing::Values(PlacementCase{"Mixed144At44100", 44100, 144000},
                                           PlacementCase{"Padded40At22050", 22050, 40000}),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
