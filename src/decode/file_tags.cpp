// Leading ID3v2 tags skipped by their declared size, trailing tags located from the end,
// the ID3v2 song information and the ID3v1 tag read field by field from the end.
#include "decode/file_tags.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/memory.h"
#include "tags/id3v2_tag.h"

namespace decode {

namespace {

constexpr uint32_t kId3v2HeaderBytes = tags::kId3v2HeaderBytes;

bool ReadAt(platform::FileHandle file, int32_t offset, void* buffer, uint32_t bytes) {
  return platform::FileSeek(file, offset, platform::SeekOrigin::Begin) == offset &&
         platform::FileRead(file, buffer, bytes) == static_cast<int32_t>(bytes);
}

}  // namespace

uint32_t Id3v2TagBytes(const uint8_t header[10]) { return tags::Id3v2TagBytes(header); }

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

int64_t SkipZeroRun(platform::FileHandle file, int64_t from, int32_t fileBytes, uint8_t* buffer,
                    uint32_t bufferBytes) {
  if (from < 0 || from >= fileBytes ||
      platform::FileSeek(file, static_cast<int32_t>(from), platform::SeekOrigin::Begin) != from) {
    return from;
  }
  for (int64_t position = from; position < fileBytes;) {
    int32_t got = platform::FileRead(file, buffer, bufferBytes);
    if (got <= 0) break;
    uint8_t* end = buffer + got;
    uint8_t* nonZero = std::find_if(buffer, end, [](uint8_t byte) { return byte != 0; });
    if (nonZero != end) return position + (nonZero - buffer);
    position += got;
  }
  return fileBytes;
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

namespace {

bool ReadFileAt(void* source, int64_t offset, uint8_t* buffer, uint32_t bytes) {
  auto file = *static_cast<platform::FileHandle*>(source);
  return offset >= 0 && offset <= INT32_MAX && ReadAt(file, static_cast<int32_t>(offset), buffer, bytes);
}

}  // namespace

tags::TrailingTags LocateFileTrailingTags(platform::FileHandle file, int32_t fileBytes,
                                          int64_t audioStart) {
  return tags::LocateTrailingTags(ReadFileAt, &file, fileBytes, audioStart);
}

bool ReadId3v2At(platform::FileHandle file, int64_t offset, uint32_t tagBytes, TagFields& tag) {
  uint32_t bytes = std::min(tagBytes, kMaxId3v2ReadBytes);
  if (bytes < kId3v2HeaderBytes || offset < 0 || offset > INT32_MAX) return false;
  platform::MemHandle handle = platform::MemAlloc(bytes);
  auto* buffer = static_cast<uint8_t*>(platform::MemLock(handle));
  bool found = false;
  if (buffer != nullptr) {
    int32_t got = platform::FileSeek(file, static_cast<int32_t>(offset), platform::SeekOrigin::Begin) == offset
                      ? platform::FileRead(file, buffer, bytes)
                      : -1;
    if (got >= static_cast<int32_t>(kId3v2HeaderBytes)) {
      found = tags::ReadId3v2SongInfo(buffer, static_cast<size_t>(got), tag);
    }
    platform::MemUnlock(handle);
  }
  if (handle != 0) platform::MemFree(handle);
  return found;
}

}  // namespace decode
