// The song information of an opened MP3 file, from the tags around its frames: the
// 128-byte ID3v1 tag at the end, a leading ID3v2 tag, or an ID3v2 tag appended behind
// the audio. Where the tags lie (and so where the audio is) is the stream layout's.
#pragma once
#include <cstdint>

#include "platform/byte_source.h"
#include "tags/tag_fields.h"
#include "tags/trailing_tags.h"

namespace decode {

// The most of one ID3v2 tag that is read for its song information. Taggers put the text
// frames first and pictures behind them; a larger tag is read up to here.
constexpr uint32_t kMaxId3v2ReadBytes = 1u << 20;

// The length that a ten-byte ID3v2 header declares for its whole tag (header, body and
// footer), or 0 when the bytes are no ID3v2 header.
uint32_t Id3v2TagBytes(const uint8_t header[10]);

// Reads the ID3v1 tag at the end of the file into tag (hasTag = 1) and returns true;
// false, with tag untouched, when there is none. Files of 128 bytes or less are not
// searched.
bool ReadId3v1(platform::ByteSource& file, TagFields& tag);

// Song information from the ID3v2 tag of tagBytes at offset (at most kMaxId3v2ReadBytes
// of it are read); true when it gave an item.
bool ReadId3v2At(platform::ByteSource& file, int64_t offset, uint32_t tagBytes, TagFields& tag);

// Song information: the ID3v1 tag where there is one; else the leading ID3v2 tag, else
// the appended ID3v2 tag among the trailing ones.
void ReadSongInformation(platform::ByteSource& file, const tags::TrailingTags& trailing, TagFields& tag);

}  // namespace decode
