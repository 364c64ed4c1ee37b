// The ID3v1 tag read field by field from the end, and the ID3v2 song information read
// from the tag's first bytes.
#include "decode/file_tags.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/memory.h"
#include "tags/id3v2_tag.h"

namespace decode {

uint32_t Id3v2TagBytes(const uint8_t header[10]) { return tags::Id3v2TagBytes(header); }

bool ReadId3v1(platform::ByteSource& file, TagFields& tag) {
  int64_t fileBytes = file.Size();
  // Past this check the tag's offset is at least 1: a 129-byte file is read from offset 1 to its
  // end.
  if (fileBytes <= static_cast<int64_t>(kId3v1TagBytes)) return false;
  uint8_t raw[kId3v1TagBytes];
  if (!file.ReadAll(fileBytes - kId3v1TagBytes, raw, sizeof(raw)) || std::memcmp(raw, "TAG", 3) != 0) {
    return false;
  }
  // Layout from "TAG": title 3, artist 33, album 63, year 93, comment 97 (30 bytes, or
  // 28 when byte 125 is 0 and byte 126 holds the track number), genre 127.
  tag.hasTag = 1;
  // The text fields are copied as raw bytes, with whatever padding the file has; no terminator is
  // added here.
  std::memcpy(tag.title, raw + 3, 30);
  std::memcpy(tag.artist, raw + 33, 30);
  std::memcpy(tag.album, raw + 63, 30);
  std::memcpy(tag.year, raw + 93, 4);
  // These 28 bytes belong to the comment in both layouts; byte 125 then decides what the last two
  // mean.
  std::memcpy(tag.comment, raw + 97, 28);
  if (raw[125] != 0) {
    tag.comment[28] = static_cast<char>(raw[125]);
    tag.comment[29] = static_cast<char>(raw[126]);
    tag.track = 0;
  } else {
    // The last two comment places are not written here and keep what the caller had in them.
    tag.track = raw[126];
  }
  tag.genre = raw[127];
  return true;
}

bool ReadId3v2At(platform::ByteSource& file, int64_t offset, uint32_t tagBytes, TagFields& tag) {
  // A tag declared as 3 MiB is read for its first 1048576 bytes only.
  uint32_t bytes = std::min(tagBytes, kMaxId3v2ReadBytes);
  if (bytes < tags::kId3v2HeaderBytes || offset < 0 || offset > INT32_MAX) return false;
  platform::MemHandle handle = platform::MemAlloc(bytes);
  auto* buffer = static_cast<uint8_t*>(platform::MemLock(handle));
  bool found = false;
  if (buffer != nullptr) {
    // A file cut short can give fewer bytes than asked, so the parser gets the count read, not the
    // tag's declared length.
    uint32_t got = file.ReadAt(offset, buffer, bytes);
    if (got >= tags::kId3v2HeaderBytes) found = tags::ReadId3v2SongInfo(buffer, got, tag);
    platform::MemUnlock(handle);
  }
  // Also reached when the allocation worked but the lock did not; then there is nothing to unlock,
  // only the block to free.
  if (handle != 0) platform::MemFree(handle);
  return found;
}

void ReadSongInformation(platform::ByteSource& file, const tags::TrailingTags& trailing, TagFields& tag) {
  // The three letters "TAG" are enough to end the search, even when the ID3v1 fields are blank.
  if (ReadId3v1(file, tag)) return;
  uint8_t header[tags::kId3v2HeaderBytes];
  if (file.ReadAll(0, header, sizeof(header))) {
    uint32_t leadingBytes = Id3v2TagBytes(header);
    // A leading tag that gives no item does not end the search; the appended tag is still tried.
    if (leadingBytes != 0 && ReadId3v2At(file, 0, leadingBytes, tag)) return;
  }
  if (trailing.id3v2Offset >= 0) ReadId3v2At(file, trailing.id3v2Offset, trailing.id3v2Bytes, tag);
}

}  // namespace decode
