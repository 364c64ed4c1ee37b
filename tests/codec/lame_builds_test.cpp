// The LAME builds the plug-in chooses between at run time write the bytes of LAME built as
// Debian builds it (-O2): every format the catalogue offers for stereo and mono sources,
// on music, full-scale noise, a full-scale sweep and digital silence, each quality field
// and HQ in turn, CRC, padding types, emphasis and header bits rotating over the rows. A
// faster build that contracted or reassociated floating point would differ within the
// first frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "codec/lame_builds.h"
#include "encoder_harness.h"

// The reference build's entry points (lib/libmp3lame-reference.a, prefix vrl_ref_).
VRL_LAME_DECLARE_PREFIXED_BUILD(vrl_ref_)

namespace {
using namespace codec;
using namespace encoder_test;

const LameCalls kReference VRL_LAME_BUILD_TABLE("reference", vrl_ref_);

// Restores the processor's choice of build when a test ends, however it ends.
struct ScopedLameCalls {
  explicit ScopedLameCalls(const LameCalls* calls) { SetLameCallsForTesting(calls); }
  ~ScopedLameCalls() { SetLameCallsForTesting(nullptr); }
};

// White noise near full scale from a fixed generator, so every run feeds the same samples.
std::vector<float> FullScaleNoise(int rateHz, int channels, double seconds) {
  std::vector<float> samples(static_cast<size_t>(rateHz * seconds) * channels);
  uint32_t state = 0x12345678u;
  for (float& s : samples) {
    state = state * 1664525u + 1013904223u;
    s = static_cast<float>(static_cast<int32_t>(state >> 16) - 32768);
  }
  return samples;
}

// A sine sweep near full scale from 40 Hz to 45 % of the rate, rising in the first channel
// and falling in the second: every band in turn, the psychoacoustic model's hardest
// steady tone.
std::vector<float> Sweep(int rateHz, int channels, double seconds) {
  const size_t frames = static_cast<size_t>(rateHz * seconds);
  std::vector<float> samples(frames * channels);
  const double lowHz = 40.0, highHz = 0.45 * rateHz, twoPi = 6.283185307179586;
  double phaseUp = 0.0, phaseDown = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(frames);
    phaseUp += twoPi * (lowHz + (highHz - lowHz) * t) / rateHz;
    phaseDown += twoPi * (highHz - (highHz - lowHz) * t) / rateHz;
    samples[i * channels] = static_cast<float>(29000.0 * std::sin(phaseUp));
    if (channels == 2) samples[i * channels + 1] = static_cast<float>(29000.0 * std::sin(phaseDown));
  }
  return samples;
}

struct Material {
  const char* name;
  std::vector<float> (*make)(int rateHz, int channels, double seconds);
};
const Material kMaterials[] = {
    {"music", MusicLike},
    {"noise", FullScaleNoise},
    {"sweep", Sweep},
    {"silence", [](int rateHz, int channels, double seconds) {
       return std::vector<float>(static_cast<size_t>(rateHz * seconds) * channels, 0.0f);
     }},
};

TEST(LameBuilds, TheFasterBuildIsChosenExactlyWhereTheCompilerSaysTheProcessorRunsIt) {
  // Our CPUID and XCR0 reading against the compiler's own view of x86-64-v3.
  __builtin_cpu_init();
  const bool runsV3 = __builtin_cpu_supports("x86-64-v3") != 0;
  EXPECT_EQ(Avx2LameIfSupported() != nullptr, runsV3);
  EXPECT_EQ(&ActiveLame(), runsV3 ? Avx2LameIfSupported() : &BaselineLame());
  if (!runsV3) std::printf("this processor lacks x86-64-v3: only the baseline build is compared\n");
}

class LameBuildBytes : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(LameBuildBytes, EveryCatalogueFormatMatchesTheReferenceBuild) {
  const auto [sourceChannels, sourceRateHz] = GetParam();
  std::vector<EncoderFormat> formats = EnumeratedFormats(sourceChannels, sourceRateHz);
  ASSERT_FALSE(formats.empty());
  // The enumeration at quality 9 stops below the top bitrates; the highest a channel
  // count reaches at the source's rate comes too (MPEG-1 rates only).
  if (sourceRateHz >= 32000) {
    EncoderFormat top{};
    top.channels = sourceChannels;
    top.sampleRateHz = static_cast<float>(sourceRateHz);
    top.bitrateBps = sourceChannels == 2 ? 320000 : 160000;
    top.stereoCoding = sourceChannels == 2 ? 1 : 0;
    formats.push_back(top);
  }
  std::vector<const LameCalls*> builds = {&BaselineLame()};
  if (const LameCalls* avx2 = Avx2LameIfSupported()) builds.push_back(avx2);

  // 1.5 s: over sixty frames at 44.1 kHz, so the bit reservoir, the psychoacoustic
  // model's history and the mixed bitrates' alternation all come into play.
  constexpr double kSeconds = 1.5;
  const int32_t emphasisCodes[3] = {0, 1, 3};
  int row = 0;
  for (const Material& material : kMaterials) {
    const std::vector<float> signal = material.make(sourceRateHz, sourceChannels, kSeconds);
    const std::vector<unsigned char> asInt = AsInt16Bytes(signal);
    const std::vector<unsigned char> asFloat = AsFloatBytes(signal);
    for (const EncoderFormat& offered : formats) {
      EncoderFormat format = offered;
      EncoderSettings settings;
      // Every quality field (LAME -q 6 to 0) and HQ meet every material and many formats.
      settings.quality = row % 16;
      format.hq = (row / 16) % 2;
      format.crc = row % 2;
      settings.paddingMode = row % 3;
      settings.headerBits = (row / 3) % 8;
      settings.emphasisCode = emphasisCodes[(row / 4) % 3];
      const bool integerInput = row % 7 != 0;
      ++row;
      const std::string label = std::string(material.name) + " " + std::to_string(format.channels) +
                                "ch " + std::to_string(static_cast<int>(format.sampleRateHz)) + " Hz " +
                                std::to_string(format.bitrateBps) + " bit/s, quality " +
                                std::to_string(settings.quality) + (format.hq ? " HQ" : "");
      SCOPED_TRACE(label);
      const SourceFormat source = Source(sourceChannels, sourceRateHz, integerInput);
      const std::vector<unsigned char>& pcm = integerInput ? asInt : asFloat;
      std::vector<unsigned char> reference;
      {
        ScopedLameCalls use(&kReference);
        bool created = false;
        reference = EncodeAll(source, format, settings, pcm, 16384, 16384, &created);
        ASSERT_TRUE(created);
        ASSERT_GT(reference.size(), 0u);
      }
      for (const LameCalls* build : builds) {
        ScopedLameCalls use(build);
        const std::vector<unsigned char> bytes = EncodeAll(source, format, settings, pcm);
        ASSERT_EQ(bytes.size(), reference.size()) << build->buildName;
        ASSERT_TRUE(bytes == reference) << build->buildName << " differs from the reference build";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, LameBuildBytes,
                         testing::Values(std::make_pair(2, 48000), std::make_pair(2, 44100),
                                         std::make_pair(1, 44100), std::make_pair(2, 22050)),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                           return std::to_string(info.param.first) + "ch_" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
