// Song information between the host's special-data chunks and the ID3v1 tag fields:
// the sequence of items handed to the host, and the mapping of a chunk the host sends.
#pragma once
#include <cstdint>

#include "frame/host_records.h"
#include "tags/tag_fields.h"

namespace tags {

// Positions of the items in the order they are delivered (SpecialData::cursor).
enum ItemPosition : uint32_t {
  kTitleItem = 0,   // WAVE/DISP
  kArtistItem,      // INFO/IART
  kAlbumItem,       // INFO/INAM
  kCommentItem,     // INFO/ICMT
  kYearItem,        // INFO/ICRD
  kTrackItem,       // INFO/ISBJ
  kGenreItem,       // INFO/IGNR
  kItemCount,
};

// The most a delivered item writes into the host's data buffer: a DISP title of 30
// characters behind its 4-byte format value, and a terminator.
constexpr uint32_t kMaxItemBytes = 35;

// Delivers the first present item at or behind item.cursor and sets cursor behind it;
// returns 1, or 0 (cursor still raised) when none is left. A genre past the list is
// lowered to "Unknown" in tags first, so every later pass shows the same.
uint32_t DeliverNextSpecialData(TagFields& tags, SpecialData& item);

// Stores what the host's chunk carries into tags. Until the first chunk is accepted every
// call resets genre to "Other" and track to none. Unknown list types or ids are ignored.
void StoreSpecialData(TagFields& tags, const char* listType, const char* chunkId,
                      const void* data);

}  // namespace tags
