// libFuzzer target for the ID3v2 reader alone: the input is a tag (the reader gets a
// private copy, as it undoes unsynchronisation in place), read at its whole length and
// cut short, as the open path reads a tag larger than its read limit; and the text
// converter gets the input in each of the four encodings at several widths. Every field
// must come back terminated within its width. Anything written to stderr counts as a
// finding, like a crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tags/id3v2_tag.h"

namespace {

std::string gStderrPath;

void CheckTerminated(const char* field, size_t width) {
  if (std::memchr(field, '\0', width + 1) == nullptr) std::abort();
}

void ReadTag(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  TagFields fields{};
  tags::ReadId3v2SongInfo(copy.data(), copy.size(), fields);
  CheckTerminated(fields.title, 30);
  CheckTerminated(fields.artist, 30);
  CheckTerminated(fields.album, 30);
  CheckTerminated(fields.comment, 30);
  CheckTerminated(fields.year, 4);
  if (fields.track > 255) std::abort();
}

void Convert(const uint8_t* data, size_t size) {
  char text[64];
  for (uint8_t encoding = 0; encoding < 4; ++encoding) {
    for (size_t width : {0, 1, 4, 30, 63}) {
      std::memset(text, 'x', sizeof(text));
      size_t used = tags::ConvertId3v2Text(encoding, data, size, text, width);
      if (used > size || std::memchr(text, '\0', width + 1) == nullptr) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gStderrPath = fuzz_support::MakeRunFolder("id3v2") + "/stderr.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::AbortOnStderrText("id3v2_fuzzer", fuzz_support::CaptureStderr(gStderrPath, [&] {
                                    ReadTag(data, size);
                                    if (size > 16) ReadTag(data, size / 2);
                                    Convert(data, size);
                                  }));
  return 0;
}
