// Leading ID3v2 tags skipped by their declared size, and the ID3v1 tag read field by
// field from the end of the file.
#include "decode/file_tags.h"

#include <cstring>

namespace decode {

namespace {

constexpr uint32_t kId3v2HeaderBytes = 10;
constexpr uint8_t kId3v2FooterFlag = 0x10;  // ID3v2.4: a ten-byte footer follows the body

bool ReadAt(platform::FileHandle file, int32_t offset, void* buffer, uint32_t bytes) {
  return platform::FileSeek(file, offset, platform::SeekOrigin::Begin) == offset &&
         platform::FileRead(file, buffer, bytes) == static_cast<int32_t>(bytes);
}

}  // namespace

uint32_t Id3v2TagBytes(const uint8_t header[10]) {
  if (std::memcmp(header, "ID3", 3) != 0 || header[3] == 0xff || header[4] == 0xff) return 0;
  uint32_t body = 0;
  for (int i = 6; i < 10; ++i) {
    if (header[i] & 0x80) return 0;  // the size is stored seven bits a byte
    body = body << 7 | header[i];
  }
  uint32_t footer = (header[3] >= 4 && (header[5] & kId3v2FooterFlag)) ? kId3v2HeaderBytes : 0;
  return kId3v2HeaderBytes + body + footer;
}

uint32_t SkipLeadingId3v2(platform::FileHandle file, int32_t fileBytes) {
  uint32_t skipped = 0;
  uint8_t header[kId3v2HeaderBytes];
  while (skipped < static_cast<uint32_t>(fileBytes) &&
         ReadAt(file, static_cast<int32_t>(skipped), header, sizeof(header))) {
    uint32_t tagBytes = Id3v2TagBytes(header);
    if (tagBytes == 0) break;
    skipped += tagBytes;  // at most 10 + 2^28 + 10 bytes a tag, far below 2^32 in sum
  }
  if (skipped > static_cast<uint32_t>(fileBytes)) skipped = static_cast<uint32_t>(fileBytes);
  platform::FileSeek(file, static_cast<int32_t>(skipped), platform::SeekOrigin::Begin);
  return skipped;
}

bool ReadId3v1(platform::FileHandle file, int32_t fileBytes, TagFields& tag) {
  if (fileBytes <= static_cast<int32_t>(kId3v1TagBytes)) return false;
  uint8_t raw[kId3v1TagBytes];
  if (!ReadAt(file, fileBytes - static_cast<int32_t>(kId3v1TagBytes), raw, sizeof(raw)) ||
      std::memcmp(raw, "TAG", 3) != 0) {
    return false;
  }
  // Layout from "TAG": title 3, artist 33, album 63, year 93, comment 97 (30 bytes, or
  // 28 when byte 125 is 0 and byte 126 holds the track number), genre 127.
  tag.hasTag = 1;
  std::memcpy(tag.title, raw + 3, 30);
  std::memcpy(tag.artist, raw + 33, 30);
  std::memcpy(tag.album, raw + 63, 30);
  std::memcpy(tag.year, raw + 93, 4);
  std::memcpy(tag.comment, raw + 97, 28);
  if (raw[125] != 0) {
    tag.comment[28] = static_cast<char>(raw[125]);
    tag.comment[29] = static_cast<char>(raw[126]);
    tag.track = 0;
  } else {
    tag.track = raw[126];
  }
  tag.genre = raw[127];
  return true;
}

}  // namespace decode
