// The 128-byte ID3v1 tag that ends a saved file, laid out from the context's tag fields.
#pragma once
#include <array>
#include <cstdint>

#include "tags/tag_fields.h"

namespace encode {

using Id3v1Tag = std::array<uint8_t, kId3v1TagBytes>;

// "TAG", title, artist, album (30 bytes each), year (4), then either 30 comment bytes
// (track 0) or 28 comment bytes, a zero and the track's low byte (ID3v1.1), then the
// genre's low byte. Each text goes in as its bytes stand in the field, whatever follows
// its terminator, so a shorter text written over a longer one keeps the longer tail.
Id3v1Tag BuildId3v1Tag(const TagFields& fields);

}  // namespace encode
