// A long save under Wine is made in segments on worker threads as natively: the bytes are
// the same with one thread or several, and its frames line up with those of the same save
// made by one encoder (a save that announces no size).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/options_word.h"
#include "support/mp3_frames.h"
#include "win_host.h"

namespace {

using testing_support::Mp3Walk;
using testing_support::ReadFileBytes;
using testing_support::WalkMp3Frames;

// A save whose open is told size bytes of PCM are coming.
std::string SaveAnnouncing(winhost::Plugin& plugin, const std::string& path,
                           const winhost::Pcm& pcm, int32_t size) {
  int32_t blockSize = 0;
  const uint32_t handle = plugin.openFilterOutput(path.c_str(), pcm.rateHz, 16, pcm.channels, size,
                                                  &blockSize, options::DefaultOptionsWord);
  if (handle == 0) return "OpenFilterOutput refused the save";
  const auto* bytes = reinterpret_cast<const unsigned char*>(pcm.samples.data());
  const auto total = static_cast<int32_t>(pcm.samples.size() * 2);
  const int32_t block = blockSize / (pcm.channels * 2) * (pcm.channels * 2);
  std::string error;
  for (int32_t done = 0; done < total && error.empty(); done += block) {
    const int32_t chunk = total - done < block ? total - done : block;
    if (plugin.writeFilterOutput(handle, bytes + done, chunk) != chunk) error = "a block was not taken";
  }
  plugin.closeFilterOutput(handle);
  return error;
}

// A sweep with noise under it. Where the segments' encoders agree on the reservoir at
// the seams, as on a plain sweep, a segmented save is byte for byte one encoder's; the
// noise keeps the reservoir moving, so the two differ at the seams and the comparison
// shows the save was segmented.
winhost::Pcm SweepOverNoise(int32_t rateHz, int16_t channels, double seconds) {
  winhost::Pcm pcm;
  pcm.rateHz = rateHz;
  pcm.channels = channels;
  const size_t frames = static_cast<size_t>(seconds * rateHz);
  const double kPi = 3.14159265358979323846;
  double phase[2] = {0, 0};
  uint32_t noise = 1;
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / double(frames);
    for (int c = 0; c < channels; ++c) {
      const double hz = (200.0 + t * (rateHz / 5.0)) * (c == 0 ? 1.0 : 1.25);
      phase[c] += 2 * kPi * hz / rateHz;
      noise = noise * 1664525u + 1013904223u;  // a linear congruential generator
      const double hiss = double(int32_t(noise >> 16 & 0xffff)) / 65536.0 * 3000.0 - 1500.0;
      pcm.samples.push_back(static_cast<int16_t>(std::lround(12000.0 * std::sin(phase[c]) + hiss)));
    }
  }
  return pcm;
}

TEST(SegmentedSaveUnderWine, TheBytesDoNotDependOnTheThreadCount) {
  winhost::Plugin plugin;
  ASSERT_NE(plugin.openFilterOutput, nullptr);
  winhost::TempFolder folder;
  // 30 s: above the two segments (26.1 s at 44.1 kHz) from which a save is segmented.
  const winhost::Pcm pcm = SweepOverNoise(44100, 2, 30.0);
  const auto size = static_cast<int32_t>(pcm.samples.size() * 2);

  std::vector<std::vector<unsigned char>> files;
  for (const char* threads : {"VRLMPEG_SAVE_THREADS=1", "VRLMPEG_SAVE_THREADS=3"}) {
    _putenv(threads);
    const std::string path = folder.File(std::string("long") + threads[21] + ".mp3");
    ASSERT_EQ(SaveAnnouncing(plugin, path, pcm, size), "") << threads;
    files.push_back(ReadFileBytes(path));
  }
  _putenv("VRLMPEG_SAVE_THREADS=");
  EXPECT_EQ(files[0], files[1]);

  const std::string single = folder.File("single.mp3");
  ASSERT_EQ(SaveAnnouncing(plugin, single, pcm, 0), "");
  const std::vector<unsigned char> singleBytes = ReadFileBytes(single);
  EXPECT_NE(files[0], singleBytes) << "the long save was not segmented";
  const Mp3Walk segmented = WalkMp3Frames(files[0]);
  const Mp3Walk one = WalkMp3Frames(singleBytes);
  ASSERT_EQ(segmented.error, "");
  ASSERT_EQ(segmented.frames.size(), one.frames.size());
  for (size_t i = 0; i < one.frames.size(); ++i) {
    ASSERT_EQ(segmented.frames[i].lengthBytes, one.frames[i].lengthBytes) << "frame " << i;
  }
}

}  // namespace
