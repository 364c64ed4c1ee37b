// The tags that players and taggers append behind an MP3 stream: APEv1 and APEv2 (with or
// without their header), Lyrics3v2, an ID3v2.4 tag closed by its footer, and the ID3v1
// tag at the very end. Each is found from its end backwards, in any order, so the audio
// is known to stop where the first of them starts.
#pragma once
#include <cstdint>

#include "platform/byte_source.h"

namespace tags {

struct TrailingTags {
  int64_t tagsStart = 0;         // first byte of the first trailing tag (the audio's end)
  bool hasId3v1 = false;         // the last 128 bytes are an ID3v1 tag
  bool hasOthers = false;        // at least one tag other than ID3v1 was found
  int64_t id3v2Offset = -1;      // an appended ID3v2.4 tag (the one nearest the end), or -1
  uint32_t id3v2Bytes = 0;       // its whole length, header and footer included
};

constexpr uint32_t kApeFooterBytes = 32;
constexpr uint32_t kLyrics3EndBytes = 15;  // six digits of size and "LYRICS200"

// Finds the trailing tags of the file whose audio starts at audioStart (no tag is taken
// to reach before it). Files of 128 bytes or less are not searched for an ID3v1 tag.
TrailingTags LocateTrailingTags(platform::ByteSource& file, int64_t audioStart);

// The length of an APE tag (its header included when it has one) whose 32-byte footer is
// given, or 0 when the bytes are no APE footer.
uint32_t ApeTagBytes(const uint8_t footer[kApeFooterBytes]);

// The length of a Lyrics3v2 block from its last 15 bytes, or 0 when they are none; the
// caller checks that "LYRICSBEGIN" opens it.
uint32_t Lyrics3v2Bytes(const uint8_t end[kLyrics3EndBytes]);

}  // namespace tags
