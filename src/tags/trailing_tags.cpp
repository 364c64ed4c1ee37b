// Trailing tags found backwards from the end: each kind has a fixed-length marker at its
// end that says how long it is, and a marker at its start that confirms it.
#include "tags/trailing_tags.h"

#include <cstring>

#include "frame/byte_order.h"
#include "tags/id3v2_tag.h"
#include "tags/tag_fields.h"

namespace tags {

namespace {

constexpr uint32_t kApeHeaderFlag = 0x80000000u;  // flags: the tag also has a header
constexpr uint32_t kApeIsHeaderFlag = 0x20000000u;
constexpr uint32_t kLyrics3BeginBytes = 11;       // "LYRICSBEGIN"
// No tag the taggers write comes near this; a bigger claim is a chance pattern.
constexpr uint32_t kLargestTagBytes = 256u << 20;

// The start of a trailing tag that ends at end, or -1 when none ends there.
int64_t TagEndingAt(platform::ByteSource& file, int64_t end, int64_t audioStart,
                    TrailingTags& found) {
  uint8_t tail[kApeFooterBytes];
  if (end - audioStart >= kApeFooterBytes && file.ReadAll(end - kApeFooterBytes, tail, kApeFooterBytes)) {
    uint32_t bytes = ApeTagBytes(tail);
    if (bytes != 0 && bytes <= end - audioStart) {
      uint8_t header[8];
      bool hasHeader = frame::LittleEndian32(tail + 20) & kApeHeaderFlag;
      int64_t start = end - bytes;
      // Where a header is announced, it must be there.
      if (!hasHeader || (file.ReadAll(start, header, 8) && std::memcmp(header, "APETAGEX", 8) == 0)) {
        return start;
      }
    }
  }
  if (end - audioStart >= kLyrics3EndBytes + kLyrics3BeginBytes &&
      file.ReadAll(end - kLyrics3EndBytes, tail, kLyrics3EndBytes)) {
    uint32_t bytes = Lyrics3v2Bytes(tail);
    uint8_t begin[kLyrics3BeginBytes];
    if (bytes != 0 && bytes <= end - audioStart && file.ReadAll(end - bytes, begin, kLyrics3BeginBytes) &&
        std::memcmp(begin, "LYRICSBEGIN", kLyrics3BeginBytes) == 0) {
      return end - bytes;
    }
  }
  if (end - audioStart >= 2 * kId3v2HeaderBytes &&
      file.ReadAll(end - kId3v2HeaderBytes, tail, kId3v2HeaderBytes)) {
    uint32_t bytes = Id3v2FooterTagBytes(tail);
    uint8_t header[kId3v2HeaderBytes];
    if (bytes != 0 && bytes <= end - audioStart && file.ReadAll(end - bytes, header, kId3v2HeaderBytes) &&
        Id3v2TagBytes(header) == bytes) {
      if (found.id3v2Offset < 0) {
        found.id3v2Offset = end - bytes;
        found.id3v2Bytes = bytes;
      }
      return end - bytes;
    }
  }
  return -1;
}

}  // namespace

uint32_t ApeTagBytes(const uint8_t footer[kApeFooterBytes]) {
  if (std::memcmp(footer, "APETAGEX", 8) != 0) return 0;
  uint32_t version = frame::LittleEndian32(footer + 8);
  uint32_t size = frame::LittleEndian32(footer + 12);  // items and footer, not the header
  uint32_t flags = frame::LittleEndian32(footer + 20);
  if ((version != 1000 && version != 2000) || size < kApeFooterBytes || size > kLargestTagBytes ||
      (flags & kApeIsHeaderFlag)) {
    return 0;
  }
  bool hasHeader = version == 2000 && (flags & kApeHeaderFlag);
  return size + (hasHeader ? kApeFooterBytes : 0);
}

uint32_t Lyrics3v2Bytes(const uint8_t end[kLyrics3EndBytes]) {
  if (std::memcmp(end + 6, "LYRICS200", 9) != 0) return 0;
  uint32_t size = 0;  // from "LYRICSBEGIN" to just before these six digits
  for (int i = 0; i < 6; ++i) {
    if (end[i] < '0' || end[i] > '9') return 0;
    size = size * 10 + static_cast<uint32_t>(end[i] - '0');
  }
  if (size < kLyrics3BeginBytes) return 0;
  return size + kLyrics3EndBytes;
}

TrailingTags LocateTrailingTags(platform::ByteSource& file, int64_t audioStart) {
  const int64_t fileBytes = file.Size();
  TrailingTags found;
  int64_t end = fileBytes;
  uint8_t marker[3];
  if (fileBytes > kId3v1TagBytes && fileBytes - kId3v1TagBytes >= audioStart &&
      file.ReadAll(fileBytes - kId3v1TagBytes, marker, 3) && std::memcmp(marker, "TAG", 3) == 0) {
    found.hasId3v1 = true;
    end -= kId3v1TagBytes;
  }
  for (;;) {
    int64_t start = TagEndingAt(file, end, audioStart, found);
    if (start < 0) break;
    found.hasOthers = true;
    end = start;
  }
  found.tagsStart = end;
  return found;
}

}  // namespace tags
