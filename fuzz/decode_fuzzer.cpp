// libFuzzer target for the open path: arbitrary bytes become a file that goes through
// the probe, the open (which must succeed where the probe said yes), reads of sizes
// taken from the input, and the close. The parsers
// of the open (ID3v2, Xing/Info/VBRI with LAME's extension, the trailing APE, Lyrics3
// and ID3v2.4 tags) also get the bytes directly, so they are reached without a stream
// around them. Anything written to stderr on the way counts as a finding, like a crash.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "open_path_entry.h"

namespace {

std::string gPath;
std::string gStderrPath;

// Runs the open path with stderr going to a file; the plug-in must never write to the
// host's stderr, so anything found there stops the run.
void RunWithStderrWatched(const uint8_t* data, size_t size) {
  fuzz_support::AbortOnStderrText("decode_fuzzer", fuzz_support::CaptureStderr(gStderrPath, [&] {
                                    fuzz_entry::RunParsers(data, size);
                                    const std::string problem =
                                        fuzz_entry::RunOpenPath(gPath, data, size);
                                    if (!problem.empty()) {
                                      std::fprintf(stderr, "decode_fuzzer: %s\n", problem.c_str());
                                      std::abort();
                                    }
                                  }));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz_support::MakeRunFolder("decode");
  gPath = folder + "/input.mp3";
  gStderrPath = folder + "/stderr.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(gPath.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  RunWithStderrWatched(data, size);
  return 0;
}
