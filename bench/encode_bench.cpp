// Encode throughput through the kit (EncoderCreate/EncoderEncode in 16384-byte blocks, as
// the save path drives it) on raw 16-bit PCM, and the speed of every quality field with
// and without HQ. Built and run by bench/encode_bench, which also times the lame program.
//   encode_bench RAW RATE CHANNELS BITRATE_BPS QUALITY HQ        one timed encode
//   encode_bench --qualities RAW RATE CHANNELS BITRATE_BPS       the quality table
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "codec/lame_quality.h"

namespace {

std::vector<unsigned char> ReadAll(const char* path) {
  std::vector<unsigned char> bytes;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  unsigned char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  return bytes;
}

// Seconds for one whole encode; the stream's size goes to *streamBytes. -1 on failure.
double TimeEncode(const std::vector<unsigned char>& pcm, int rateHz, int channels, int bitrateBps,
                  int quality, bool hq, size_t* streamBytes) {
  const codec::SourceFormat source{channels, static_cast<float>(rateHz), 1, 32768.0f, 0};
  codec::EncoderFormat format{};
  format.channels = channels;
  format.sampleRateHz = static_cast<float>(rateHz);
  format.bitrateBps = bitrateBps;
  format.stereoCoding = channels == 2 ? 1 : 0;
  format.hq = hq ? 1 : 0;
  codec::EncoderSettings settings;
  settings.quality = quality;
  const auto start = std::chrono::steady_clock::now();
  codec::Encoder* encoder = nullptr;
  if (codec::EncoderCreate(&encoder, source, format, &settings) != nullptr) return -1.0;
  std::vector<unsigned char> out(16384);
  size_t total = 0;
  for (size_t offset = 0; offset < pcm.size();) {
    int32_t consumed = 0, produced = 0;
    const int32_t block = static_cast<int32_t>(std::min<size_t>(16384, pcm.size() - offset));
    codec::EncoderEncode(encoder, pcm.data() + offset, block, out.data(), 16384, &consumed, &produced);
    if (consumed == 0 && produced == 0) break;
    offset += consumed;
    total += produced;
  }
  for (;;) {
    int32_t consumed = 0, produced = 0;
    codec::EncoderEncode(encoder, nullptr, 0, out.data(), 16384, &consumed, &produced);
    if (produced == 0) break;
    total += produced;
  }
  codec::EncoderRelease(encoder);
  *streamBytes = total;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool table = argc > 1 && std::strcmp(argv[1], "--qualities") == 0;
  char** args = argv + (table ? 2 : 1);
  if (argc - (table ? 2 : 1) < (table ? 4 : 6)) {
    std::fprintf(stderr, "usage: encode_bench RAW RATE CHANNELS BITRATE_BPS QUALITY HQ\n"
                         "       encode_bench --qualities RAW RATE CHANNELS BITRATE_BPS\n");
    return 1;
  }
  const std::vector<unsigned char> pcm = ReadAll(args[0]);
  const int rateHz = std::atoi(args[1]);
  const int channels = std::atoi(args[2]);
  const int bitrateBps = std::atoi(args[3]);
  const double audioSeconds = static_cast<double>(pcm.size()) / (2.0 * channels * rateHz);
  size_t bytes = 0;
  if (!table) {
    const double seconds = TimeEncode(pcm, rateHz, channels, bitrateBps, std::atoi(args[4]), std::atoi(args[5]) != 0, &bytes);
    if (seconds < 0) return 1;
    std::printf("%.3f %zu\n", seconds, bytes);
    return 0;
  }
  std::printf("quality  HQ  LAME -q  seconds  x realtime\n");
  for (int hq = 0; hq <= 1; ++hq) {
    for (int quality = 0; quality <= 15; ++quality) {
      const double seconds = TimeEncode(pcm, rateHz, channels, bitrateBps, quality, hq != 0, &bytes);
      if (seconds < 0) return 1;
      std::printf("%7d  %2d  %7d  %7.3f  %10.1f\n", quality, hq, codec::LameQuality(quality, hq != 0), seconds,
                  audioSeconds / seconds);
    }
  }
  return 0;
}
