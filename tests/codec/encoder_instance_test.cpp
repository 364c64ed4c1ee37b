// The encoder instance: what EncoderCreate refuses, the EncoderEncode contract (capacity,
// progress, flush), equivalent inputs giving equal streams, and a decode by the mpg123
// program that keeps length and level.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "codec/encoder.h"
#include "encoder_harness.h"
#include "support/mp3_frames.h"
#include "support/temp_dir.h"

namespace {
using namespace codec;
using namespace encoder_test;

struct RefusedCase {
  const char* name;
  SourceFormat source;
  EncoderFormat format;
  EncoderSettings settings;
};

TEST(EncoderCreate, RefusesWhatItCannotProduceExactly) {
  const EncoderSettings plain{};
  auto withSettings = [](auto change) {
    EncoderSettings s{};
    change(s);
    return s;
  };
  const RefusedCase cases[] = {
      {"320 kbit/s above the table at 22050 Hz", Source(2, 44100), Format(2, 22050, 320000), plain},
      {"8 kbit/s below the table at 48000 Hz", Source(1, 48000), Format(1, 48000, 8000), plain},
      {"80 kbit/s beyond MPEG 2.5 at 8000 Hz", Source(1, 8000), Format(1, 8000, 80000), plain},
      {"24 kbit/s at 44100 Hz has no lower neighbour", Source(1, 44100), Format(1, 44100, 24000), plain},
      {"rate outside the nine", Source(2, 44100), Format(2, 44000, 128000), plain},
      {"rate 0", Source(2, 44100), Format(2, 0, 128000), plain},
      {"rate 96000", Source(2, 96000), Format(2, 96000, 128000), plain},
      {"fractional rate", Source(2, 44100), Format(2, 0, 128000), plain},
      {"bitrate not whole kbit/s", Source(2, 44100), Format(2, 44100, 128500), plain},
      {"bitrate 0", Source(2, 44100), Format(2, 44100, 0), plain},
      {"three channels out", Source(2, 44100), Format(3, 44100, 128000), plain},
      {"no channels out", Source(2, 44100), Format(0, 44100, 128000), plain},
      {"three channels in", Source(3, 44100), Format(2, 44100, 128000), plain},
      {"source rate 0", Source(2, 0), Format(2, 44100, 128000), plain},
      {"source rate 63 Hz, too low for a whole stream", Source(2, 63), Format(2, 24000, 160000), plain},
      {"full scale 0", Source(2, 44100, false, 0.0f), Format(2, 44100, 128000), plain},
      {"conversion routine", SourceFormat{2, 44100, 1, 32768.0f, 1}, Format(2, 44100, 128000), plain},
      {"padding mode 3", Source(2, 44100), Format(2, 44100, 128000),
       withSettings([](EncoderSettings& s) { s.paddingMode = 3; })},
      {"reserved emphasis 2", Source(2, 44100), Format(2, 44100, 128000),
       withSettings([](EncoderSettings& s) { s.emphasisCode = 2; })},
      {"quality 16", Source(2, 44100), Format(2, 44100, 128000),
       withSettings([](EncoderSettings& s) { s.quality = 16; })},
  };
  for (RefusedCase c : cases) {
    if (std::string(c.name) == "fractional rate") c.format.sampleRateHz = 44100.5f;
    SCOPED_TRACE(c.name);
    Encoder* encoder = reinterpret_cast<Encoder*>(0x1);
    EXPECT_NE(EncoderCreate(&encoder, c.source, c.format, &c.settings), nullptr);
    EXPECT_EQ(encoder, nullptr);
  }
  EXPECT_NE(EncoderCreate(nullptr, Source(2, 44100), Format(2, 44100, 128000), nullptr), nullptr);

  // The same shapes one step inside the limits are accepted.
  const std::pair<SourceFormat, EncoderFormat> accepted[] = {
      {Source(2, 44100), Format(2, 22050, 160000)}, {Source(1, 48000), Format(1, 48000, 32000)},
      {Source(1, 8000), Format(1, 8000, 64000)},     {Source(1, 8000), Format(1, 8000, 60000)},
      {Source(2, 96000), Format(2, 48000, 128000)},  {Source(1, 44100), Format(2, 44100, 128000)},
      {Source(2, 64), Format(2, 24000, 160000)},
  };
  for (const auto& [source, format] : accepted) {
    Encoder* encoder = nullptr;
    EXPECT_EQ(EncoderCreate(&encoder, source, format, nullptr), nullptr)
        << format.channels << "ch " << format.sampleRateHz << " Hz " << format.bitrateBps;
    EncoderRelease(encoder);
  }
}

TEST(EncoderEncode, CallsThatCanDoNothing) {
  Encoder* encoder = nullptr;
  ASSERT_EQ(EncoderCreate(&encoder, Source(2, 44100), Format(2, 44100, 128000), nullptr), nullptr);
  const std::vector<unsigned char> pcm = AsInt16Bytes(MusicLike(44100, 2, 0.5));
  std::vector<unsigned char> out(16384, 0xEE);
  int32_t consumed = -1, produced = -1;

  // Less room than one largest frame (417 bytes + padding at 128 kbit/s, 44100 Hz).
  EncoderEncode(encoder, pcm.data(), 16384, out.data(), 417, &consumed, &produced);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(produced, 0);
  EXPECT_EQ(out[0], 0xEE);
  // Less input than one sample frame.
  EncoderEncode(encoder, pcm.data(), 3, out.data(), 16384, &consumed, &produced);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(produced, 0);
  // Bad pointers: an error and both counts 0.
  consumed = produced = -1;
  EXPECT_NE(EncoderEncode(encoder, nullptr, 100, out.data(), 16384, &consumed, &produced), nullptr);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(produced, 0);
  EXPECT_NE(EncoderEncode(encoder, pcm.data(), 100, nullptr, 16384, &consumed, &produced), nullptr);
  EXPECT_NE(EncoderEncode(nullptr, pcm.data(), 100, out.data(), 16384, &consumed, &produced), nullptr);
  EXPECT_NE(EncoderEncode(encoder, pcm.data(), -4, out.data(), 16384, &consumed, &produced), nullptr);

  // Exactly one largest frame of room is enough.
  EncoderEncode(encoder, pcm.data(), 16384, out.data(), 418, &consumed, &produced);
  EXPECT_GT(consumed, 0);
  EXPECT_LE(produced, 418);

  // Flush to the end; afterwards every call does nothing, also with input.
  int calls = 0;
  do {
    EncoderEncode(encoder, nullptr, 0, out.data(), 16384, &consumed, &produced);
    EXPECT_EQ(consumed, 0);
  } while (produced > 0 && ++calls < 100);
  EXPECT_EQ(produced, 0);
  EncoderEncode(encoder, nullptr, 0, out.data(), 16384, &consumed, &produced);
  EXPECT_EQ(produced, 0);
  EncoderEncode(encoder, pcm.data(), 16384, out.data(), 16384, &consumed, &produced);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(produced, 0);
  EncoderRelease(encoder);
  EncoderRelease(nullptr);
}

// The stream does not depend on how the input is cut or how much room each call gets: a
// tiny block and the smallest room give the same bytes as whole blocks and a large buffer.
TEST(EncoderEncode, StreamIndependentOfBlocksAndRoom) {
  struct Case { int inRateHz, outRateHz, bitrateBps; };
  // 8000 Hz in, 48000 Hz 320 kbit/s out: each input byte makes six times the output; the
  // room then runs short long before the input does.
  const Case cases[] = {{44100, 44100, 128000}, {8000, 48000, 320000}, {48000, 8000, 8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inRateHz << " -> " << c.outRateHz);
    const std::vector<unsigned char> pcm = AsInt16Bytes(MusicLike(c.inRateHz, 2, 1.0));
    const int channels = c.bitrateBps >= 32000 ? 2 : 1;
    const EncoderFormat format = Format(channels, c.outRateHz, c.bitrateBps);
    const EncoderSettings settings{};
    const std::vector<unsigned char> reference = EncodeAll(Source(2, c.inRateHz), format, settings, pcm);
    ASSERT_FALSE(reference.empty());
    const int32_t largestFrame = (c.outRateHz >= 32000 ? 144 : 72) * c.bitrateBps / c.outRateHz + 1;
    EXPECT_EQ(EncodeAll(Source(2, c.inRateHz), format, settings, pcm, 4 * 37, largestFrame), reference);
    EXPECT_EQ(EncodeAll(Source(2, c.inRateHz), format, settings, pcm, 1 << 20, largestFrame + 1), reference);
    EXPECT_EQ(testing_support::WalkMp3Frames(reference).error, "");
  }
}

// The save path's write loop with upsampled input: one 16384-byte block of 8000 Hz makes
// about 45 KB of 48000 Hz 320 kbit/s frames, so each call stops when less than one frame
// (1045 bytes) of room is left, having taken part of the block; the next call hands out
// what was held back and takes more. No call consumes nothing while input is left (the
// save path would show its diagnostic box for that).
TEST(EncoderEncode, ReturnsWhenRoomRunsShort) {
  Encoder* encoder = nullptr;
  ASSERT_EQ(EncoderCreate(&encoder, Source(1, 8000), Format(2, 48000, 320000), nullptr), nullptr);
  const std::vector<unsigned char> pcm = AsInt16Bytes(MusicLike(8000, 1, 4.0));
  std::vector<unsigned char> out(16384);
  int partialCalls = 0;
  for (size_t offset = 0; offset < pcm.size();) {
    int32_t remaining = static_cast<int32_t>(std::min<size_t>(16384, pcm.size() - offset));
    while (remaining > 0) {
      int32_t consumed = 0, produced = 0;
      EncoderEncode(encoder, pcm.data() + offset, remaining, out.data(), 16384, &consumed, &produced);
      ASSERT_GT(consumed, 0) << "at offset " << offset;
      ASSERT_LE(produced, 16384);
      if (consumed < remaining) {
        ++partialCalls;
        EXPECT_GT(produced, 16384 - 1045);
      }
      offset += consumed;
      remaining -= consumed;
    }
  }
  EXPECT_GT(partialCalls, 4);
  EncoderRelease(encoder);
}

TEST(EncoderEncode, EquivalentInputsGiveEqualStreams) {
  const std::vector<float> stereo = MusicLike(44100, 2, 1.0);
  const EncoderFormat format = Format(2, 44100, 128000);
  const EncoderSettings settings{};
  const std::vector<unsigned char> fromInt = EncodeAll(Source(2, 44100), format, settings, AsInt16Bytes(stereo));
  ASSERT_FALSE(fromInt.empty());
  // 32-bit floats on the 16-bit scale, and on a scale of 1.0 with a full scale of 1.0.
  EXPECT_EQ(EncodeAll(Source(2, 44100, false), format, settings, AsFloatBytes(stereo)), fromInt);
  EXPECT_EQ(EncodeAll(Source(2, 44100, false, 1.0f), format, settings, AsFloatBytes(stereo, 1.0f)), fromInt);

  // Downmix: two equal channels averaged into one give the stream of that one channel.
  std::vector<float> mono(stereo.size() / 2), twin(stereo.size());
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = twin[2 * i] = twin[2 * i + 1] = stereo[2 * i];
  const EncoderFormat oneChannel = Format(1, 44100, 64000, 0);
  const std::vector<unsigned char> fromMono = EncodeAll(Source(1, 44100), oneChannel, settings, AsInt16Bytes(mono));
  ASSERT_FALSE(fromMono.empty());
  EXPECT_EQ(EncodeAll(Source(2, 44100), oneChannel, settings, AsInt16Bytes(twin)), fromMono);
}

double Rms(const std::vector<int16_t>& samples, size_t begin, size_t end, size_t stride, size_t phase) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = begin * stride + phase; i < end * stride && i < samples.size(); i += stride, ++n) {
    sum += static_cast<double>(samples[i]) * samples[i];
  }
  return n != 0 ? std::sqrt(sum / n) : 0.0;
}

// A music-like signal through the encoder and back through the mpg123 program: the length
// grows by no more than the encoder delay and one frame, and the level stays.
TEST(EncoderEncode, DecodedByMpg123KeepsLengthAndLevel) {
  struct Case { int channels, inRateHz, outRateHz, bitrateBps; bool downmix; };
  const Case cases[] = {{2, 44100, 44100, 128000, false}, {1, 22050, 22050, 48000, false},
                        {2, 48000, 24000, 64000, false},  {2, 44100, 44100, 64000, true}};
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.inRateHz << " -> " << c.outRateHz);
    const std::vector<float> signal = MusicLike(c.inRateHz, c.channels, 2.0);
    const std::vector<unsigned char> pcm = AsInt16Bytes(signal);
    const int outChannels = c.downmix ? 1 : c.channels;
    const std::string path = dir.File("music.mp3");
    testing_support::WriteBytes(path, EncodeAll(Source(c.channels, c.inRateHz), Format(outChannels, c.outRateHz, c.bitrateBps),
                              EncoderSettings{}, pcm));
    const std::vector<int16_t> decoded = testing_support::Mpg123Samples(path);
    const size_t inFrames = signal.size() / c.channels;
    const size_t expectedFrames = inFrames * c.outRateHz / c.inRateHz;
    const size_t decodedFrames = decoded.size() / outChannels;
    const size_t frameSamples = c.outRateHz >= 32000 ? 1152 : 576;
    // LAME's delay: 576 samples of its own plus 529 of the decoder's filter bank.
    const size_t delay = 576 + 529;
    EXPECT_GE(decodedFrames, expectedFrames);
    EXPECT_LE(decodedFrames, expectedFrames + delay + frameSamples);
    // Level: the decoded signal's RMS (skipping the delay) against the source's, per channel.
    // What the stream should carry: the source, or the mean of its two channels.
    std::vector<int16_t> expected(inFrames * outChannels);
    for (size_t i = 0; i < inFrames; ++i) {
      for (int ch = 0; ch < outChannels; ++ch) {
        const double value = c.downmix ? (std::lround(signal[2 * i]) + std::lround(signal[2 * i + 1])) / 2.0
                                       : std::lround(signal[i * c.channels + ch]);
        expected[i * outChannels + ch] = static_cast<int16_t>(value);
      }
    }
    for (int ch = 0; ch < outChannels; ++ch) {
      const double sourceRms = Rms(expected, 0, inFrames, outChannels, ch);
      const double decodedRms = Rms(decoded, delay, delay + expectedFrames, outChannels, ch);
      ASSERT_GT(sourceRms, 1000.0);
      EXPECT_NEAR(20.0 * std::log10(decodedRms / sourceRms), 0.0, 1.0) << "channel " << ch;
    }
  }
}

// Creations on several threads at once: each stream comes out as if made alone.
TEST(EncoderCreate, ConcurrentCreationsAreSerialised) {
  const std::vector<unsigned char> pcm = AsInt16Bytes(MusicLike(22050, 2, 0.5));
  const EncoderFormat format = Format(2, 22050, 64000);
  const std::vector<unsigned char> alone = EncodeAll(Source(2, 22050), format, EncoderSettings{}, pcm);
  std::vector<std::vector<unsigned char>> streams(4);
  std::vector<std::thread> threads;
  for (auto& stream : streams) {
    threads.emplace_back([&] { stream = EncodeAll(Source(2, 22050), format, EncoderSettings{}, pcm); });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& stream : streams) EXPECT_EQ(stream, alone);
}

}  // namespace

namespace {

// Digital silence at the lowest bitrate: a frame of 8 kbit/s MPEG-2 mono carries 11 bytes
// of main data and the bit reservoir up to 255, so LAME can hold the bytes of some twenty
// frames and hand them over in one call, more than the frames one call's input makes. The
// stream must still have every frame, whole: as many as a tone of the same length gives.
// (Found by the seams fuzz target: a save of silence lost a third of its frames and ended
// inside a frame.)
TEST(EncoderEncode, SilenceAtTheLowestBitrateKeepsEveryFrameWhole) {
  const EncoderFormat format = Format(1, 22050, 8000, 1, /*crc=*/1);
  const EncoderSettings settings{};
  const std::vector<float> tone = MusicLike(22050, 1, 2.0);
  const std::vector<unsigned char> silence(tone.size() * 2, 0);
  const testing_support::Mp3Walk silent =
      testing_support::WalkMp3Frames(EncodeAll(Source(1, 22050), format, settings, silence));
  const testing_support::Mp3Walk music =
      testing_support::WalkMp3Frames(EncodeAll(Source(1, 22050), format, settings, AsInt16Bytes(tone)));
  EXPECT_EQ(silent.error, "");
  EXPECT_EQ(music.error, "");
  EXPECT_EQ(silent.frames.size(), music.frames.size());
}

}  // namespace
