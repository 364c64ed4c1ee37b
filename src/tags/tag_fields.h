// The ID3v1 fields that both contexts carry: filled from the host's special data on a
// save and from the file's tag on an open. Each text keeps one zero byte behind its
// width that is never written, so a full field still reads as a terminated string.
#pragma once
#include <cstdint>

struct TagFields {
  uint32_t hasTag;     // 1 once there is song information
  char title[31];
  char artist[31];
  char album[31];
  char year[5];
  char comment[31];
  uint32_t track;      // ID3v1.1 track number; 0 = none
  uint32_t genre;      // index into the genre table
};

constexpr uint32_t kId3v1TagBytes = 128;
