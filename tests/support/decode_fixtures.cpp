// Test files made by the real tools and the mpg123 program as the reference decoder.
#include "support/decode_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "mp3/frame_header.h"

namespace testing_support {

// Makes input files for decoder tests and takes streams apart. MakeSweepWav has sox write a WAV,
// DecodeWithMpg123 turns an MP3 file into reference PCM, and both go through RunQuietly, which
// hides the tools' output and keeps just success or failure. SplitMpegFrames and MakeId3v2Tag work
// purely in memory. Failing to write a file or to run sox throws, while a failed decode returns
// empty bytes.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string MakeSweepWav(const std::string& dir, const std::string& name, int rateHz,
                         int channels, double seconds) {
  std::string path = dir + "/" + name + ".wav";
  // Two different sweeps for two channels, so a swapped or dropped channel shows; the
  // top stays below the Nyquist frequency of the lowest rate (8000 Hz).
  std::string command = "sox -R -n -r " + std::to_string(rateHz) + " -c " +
                        std::to_string(channels) + " -b 16 '" + path + "' synth " +
                        std::to_string(seconds) + " sine 100-3500" +
                        (channels == 2 ? " sine 3000-200" : "") + " vol 0.6";
  if (!RunQuietly(command)) throw std::runtime_error("sox failed: " + command);
  return path;
}

Bytes DecodeWithMpg123(const std::string& mp3Path, bool gapless) {
  // The raw file lies beside the MP3 under a fixed name, so two decodes of the same file must not
  // run at once.
  std::string rawPath = mp3Path + ".mpg123.raw";
  if (!RunQuietly(std::string("mpg123 -q ") + (gapless ? "" : "--no-gapless ") + "-e s16 -O '" +
                  rawPath + "' '" + mp3Path + "'")) {
    return {};
  }
  Bytes pcm = ReadFileBytes(rawPath);
  std::remove(rawPath.c_str());
  return pcm;
}

std::vector<Bytes> SplitMpegFrames(const Bytes& stream) {
  std::vector<Bytes> frames;
  size_t at = 0;
  while (at + 4 <= stream.size()) {
    mp3::FrameHeader header = mp3::ParseFrameHeader(&stream[at]);
    // A length of 0 has to end the loop, since the position would otherwise never advance. A frame
    // cut short at the end is left out.
    if (header.frameBytes == 0 || at + header.frameBytes > stream.size()) break;
    frames.emplace_back(stream.begin() + static_cast<long>(at),
                        stream.begin() + static_cast<long>(at + header.frameBytes));
    at += header.frameBytes;
  }
  return frames;
}

Bytes MakeId3v2Tag(uint32_t totalBytes) {
  // The size field leaves out the 10-byte header and stores 7 bits per byte. For totalBytes 1034
  // the body is 1024, stored as 0, 0, 8, 0. A total below 10 would wrap around.
  uint32_t body = totalBytes - 10;
  Bytes tag = {'I', 'D', '3', 3, 0, 0,
               static_cast<uint8_t>((body >> 21) & 0x7f), static_cast<uint8_t>((body >> 14) & 0x7f),
               static_cast<uint8_t>((body >> 7) & 0x7f), static_cast<uint8_t>(body & 0x7f)};
  tag.resize(totalBytes, 0);
  return tag;
}

}  // namespace testing_support
