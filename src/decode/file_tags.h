// The tags around an MP3 file's frames as the open path meets them: leading ID3v2 tags,
// skipped by their declared size and read for song information, the trailing tags behind
// the audio, and the 128-byte ID3v1 tag at the end.
#pragma once
#include <cstdint>

#include "platform/files.h"
#include "tags/tag_fields.h"
#include "tags/trailing_tags.h"

namespace decode {

// The most of one ID3v2 tag that is read for its song information. Taggers put the text
// frames first and pictures behind them; a larger tag is read up to here.
constexpr uint32_t kMaxId3v2ReadBytes = 1u << 20;

// The length that a ten-byte ID3v2 header declares for its whole tag (header, body and
// footer), or 0 when the bytes are no ID3v2 header.
uint32_t Id3v2TagBytes(const uint8_t header[10]);

// From the start of the file, seeks past every ID3v2 tag found there and returns the
// bytes skipped; the file is left at the first byte after them.
uint32_t SkipLeadingId3v2(platform::FileHandle file, int32_t fileBytes);

// The first byte at or behind from that is not zero, reading through buffer (of
// bufferBytes) as far as the file goes: the start of the audio behind a run of zero
// bytes of any length; fileBytes when the rest of the file is all zeros. The file
// position is not restored.
int64_t SkipZeroRun(platform::FileHandle file, int64_t from, int32_t fileBytes, uint8_t* buffer,
                    uint32_t bufferBytes);

// Reads the ID3v1 tag at the end of a file of fileBytes bytes into tag (hasTag = 1)
// and returns true; false, with tag untouched, when there is none. Files of 128 bytes
// or less are not searched. The file position is not restored.
bool ReadId3v1(platform::FileHandle file, int32_t fileBytes, TagFields& tag);

// The trailing tags of the file, none of them reaching before audioStart. The file
// position is not restored.
tags::TrailingTags LocateFileTrailingTags(platform::FileHandle file, int32_t fileBytes,
                                          int64_t audioStart);

// Song information from the ID3v2 tag of tagBytes at offset (at most kMaxId3v2ReadBytes
// of it are read); true when it gave an item. The file position is not restored.
bool ReadId3v2At(platform::FileHandle file, int64_t offset, uint32_t tagBytes, TagFields& tag);

}  // namespace decode
