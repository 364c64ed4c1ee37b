// The head that both contexts (a save's and an opened file's) share: FilterGetFileSize and
// FilterOptions read these places from whatever handle they are given.
#pragma once
#include <cstddef>
#include <cstdint>

struct ContextHead {
  int16_t file;      // the file's handle; -1 once closed
  int32_t dataSize;  // a save: the size given at open; an opened file: the PCM estimate
  uint32_t options;  // an opened file: the stream's options word; a save: always 0
};
