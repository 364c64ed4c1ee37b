// Song information from an ID3v2 tag (versions 2.2, 2.3 and 2.4): the seven items the
// host knows, each in the host's code page and cut to its ID3v1 field's width.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tags/tag_fields.h"

namespace tags {

constexpr uint32_t kId3v2HeaderBytes = 10;  // and the same for a 2.4 footer

// The length that a ten-byte ID3v2 header declares for its whole tag (header, body and
// footer), or 0 when the bytes are no ID3v2 header.
uint32_t Id3v2TagBytes(const uint8_t header[kId3v2HeaderBytes]);

// The length of the whole tag that a ten-byte ID3v2.4 footer ("3DI") closes, or 0.
uint32_t Id3v2FooterTagBytes(const uint8_t footer[kId3v2HeaderBytes]);

// Reads title, artist, album, comment, year, track and genre from a tag that starts with
// its header; bytes may stop short of the declared size (frames cut off are left out).
// The buffer is changed on the way (unsynchronisation is undone in place). Fields that
// the tag has are written over, the others stay as they are; hasTag becomes 1 and the
// result is true when at least one item was found. Compressed and encrypted frames, and
// 2.2 tags marked compressed, are skipped.
bool ReadId3v2SongInfo(uint8_t* tag, size_t bytes, TagFields& fields);

// Writes the text of an ID3v2 text encoding (0 ISO-8859-1, 1 UTF-16 with byte-order
// mark, 2 UTF-16BE, 3 UTF-8) into out in the host's code page: up to the first
// terminator or the end of data, cut at a character boundary so that at most width bytes
// are written, then a zero. The count of data bytes used, the terminator included.
size_t ConvertId3v2Text(uint8_t encoding, const uint8_t* data, size_t bytes, char* out,
                        size_t width);

}  // namespace tags
