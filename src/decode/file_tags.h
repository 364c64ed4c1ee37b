// The tags around an MP3 file's frames as the open path meets them: a leading ID3v2
// tag, skipped by its declared size, and the 128-byte ID3v1 tag at the end.
#pragma once
#include <cstdint>

#include "platform/files.h"
#include "tags/tag_fields.h"

namespace decode {

// The length that a ten-byte ID3v2 header declares for its whole tag (header, body and
// footer), or 0 when the bytes are no ID3v2 header.
uint32_t Id3v2TagBytes(const uint8_t header[10]);

// From the start of the file, seeks past every ID3v2 tag found there and returns the
// bytes skipped; the file is left at the first byte after them.
uint32_t SkipLeadingId3v2(platform::FileHandle file, int32_t fileBytes);

// Reads the ID3v1 tag at the end of a file of fileBytes bytes into tag (hasTag = 1)
// and returns true; false, with tag untouched, when there is none. Files of 128 bytes
// or less are not searched. The file position is not restored.
bool ReadId3v1(platform::FileHandle file, int32_t fileBytes, TagFields& tag);

}  // namespace decode
