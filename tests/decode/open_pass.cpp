// The open-read-close pass and the lame-made files shared by the open path's tests.
#include "open_pass.h"

#include <stdexcept>
#include <vector>

#include "frame/exports.h"

namespace decode_tests {

Pass RunPass(const std::string& path, int32_t readBytes) {
  Pass pass;
  uint32_t handle = OpenFilterInput(path.c_str(), &pass.sampleRateHz, &pass.bitsPerSample,
                                    &pass.channels, 0, &pass.blockSize);
  if (handle == 0) return pass;
  pass.opened = true;
  pass.sizeEstimate = FilterGetFileSize(handle);
  pass.options = FilterOptions(handle);
  char text[64] = {};
  FilterOptionsString(handle, text);
  pass.description = text;
  std::vector<uint8_t> chunk(static_cast<size_t>(readBytes));
  for (;;) {
    int32_t got = ReadFilterInput(handle, chunk.data(), readBytes);
    if (got <= 0) break;
    pass.pcm.insert(pass.pcm.end(), chunk.begin(), chunk.begin() + got);
  }
  CloseFilterInput(handle);
  return pass;
}

std::string MakeLameMp3(const std::string& dir, const std::string& name, int rateHz,
                        int channels, double seconds, const std::string& lameArgs) {
  std::string wav = testing_support::MakeSweepWav(dir, name, rateHz, channels, seconds);
  std::string mp3 = dir + "/" + name + ".mp3";
  if (!testing_support::RunQuietly("lame --quiet " + lameArgs + " '" + wav + "' '" + mp3 + "'")) {
    throw std::runtime_error("lame failed for " + name);
  }
  return mp3;
}

}  // namespace decode_tests
