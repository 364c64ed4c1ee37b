// Special data: each ID3v1 field as the host's chunk (list type, chunk id, bytes) and
// back. Texts are bounded by their field width on both sides, so neither a full field
// nor an unterminated host text is ever read past.
#include "tags/special_data.h"

#include <cstdio>
#include <cstring>

#include "frame/settings.h"
#include "tags/genre_table.h"

namespace tags {
namespace {

constexpr uint32_t kTextFieldChars = 30;  // title, artist, album, comment
constexpr uint32_t kYearChars = 4;
// In a RIFF DISP chunk the leading value is the clipboard format; 1 is plain text.
constexpr uint32_t kDispTextFormat = 1;
// A track number is accepted from 1 to 254 (and any negative value, as a signed test).
constexpr int32_t kTrackLimit = 255;

struct Item {
  const char* listType;
  const char* chunkId;
};

constexpr Item kItems[kItemCount] = {
    {"WAVE", "DISP"}, {"INFO", "IART"}, {"INFO", "INAM"}, {"INFO", "ICMT"},
    {"INFO", "ICRD"}, {"INFO", "ISBJ"}, {"INFO", "IGNR"},
};

// The text of item position, or null when the tag does not have that item.
const char* ItemText(TagFields& tags, uint32_t position, char (&number)[16]) {
  auto present = [](const char* field) { return field[0] != '\0' ? field : nullptr; };
  switch (position) {
    case kTitleItem: return present(tags.title);
    case kArtistItem: return present(tags.artist);
    case kAlbumItem: return present(tags.album);
    case kCommentItem: return present(tags.comment);
    case kYearItem: return present(tags.year);
    case kTrackItem:
      if (tags.track == 0) return nullptr;
      std::snprintf(number, sizeof(number), "%d", static_cast<int32_t>(tags.track));
      return number;
    case kGenreItem:
      if (tags.genre == 0) return nullptr;
      if (tags.genre > kUnknownGenre) tags.genre = kUnknownGenre;
      return GenreTable[tags.genre];
    default: return nullptr;
  }
}

// Writes the four characters and a zero, leaving the slot's last three bytes alone.
void PutName(char (&slot)[8], const char* name) { std::memcpy(slot, name, 5); }

// Copies the text with its terminator, but at most width bytes; the field's bytes behind
// the copy keep what they held.
void CopyText(char* field, uint32_t width, const char* text) {
  size_t count = strnlen(text, width) + 1;
  if (count > width) count = width;
  std::memcpy(field, text, count);
}

}  // namespace

uint32_t DeliverNextSpecialData(TagFields& tags, SpecialData& item) {
  char number[16];
  for (uint32_t position = item.cursor; position < kItemCount; ++position) {
    const char* text = ItemText(tags, position, number);
    if (text == nullptr) continue;
    // Field texts are at most 30 characters; strnlen keeps a damaged field from being
    // read past its width.
    uint32_t length = static_cast<uint32_t>(strnlen(text, kTextFieldChars));
    uint32_t prefix = position == kTitleItem ? sizeof(kDispTextFormat) : 0;
    PutName(item.listType, kItems[position].listType);
    PutName(item.chunkId, kItems[position].chunkId);
    item.hostField4 = 0;
    item.hostFieldC = 1;
    item.dataLength = prefix + length + 1;
    if (item.dataBuffer != nullptr) {
      if (prefix != 0) std::memcpy(item.dataBuffer, &kDispTextFormat, prefix);
      std::memcpy(item.dataBuffer + prefix, text, length);
      item.dataBuffer[prefix + length] = '\0';
    }
    item.cursor = position + 1;
    return 1;
  }
  // Past the end the cursor is set behind the position reached, so it keeps rising with
  // every further call (stopping at its largest value rather than wrapping round to the
  // first item).
  uint32_t reached = item.cursor < kItemCount ? static_cast<uint32_t>(kItemCount) : item.cursor;
  if (reached != UINT32_MAX) item.cursor = reached + 1;
  return 0;
}

void StoreSpecialData(TagFields& tags, const char* listType, const char* chunkId,
                      const void* data) {
  if (tags.hasTag == 0) {
    tags.genre = kOtherGenre;
    tags.track = 0;
  }
  if (listType == nullptr || chunkId == nullptr || data == nullptr) return;
  const char* text = static_cast<const char*>(data);

  if (std::strcmp(listType, "INFO") == 0) {
    if (std::strcmp(chunkId, "IART") == 0) {
      CopyText(tags.artist, kTextFieldChars, text);
    } else if (std::strcmp(chunkId, "INAM") == 0) {
      CopyText(tags.album, kTextFieldChars, text);
    } else if (std::strcmp(chunkId, "ICMT") == 0) {
      CopyText(tags.comment, kTextFieldChars, text);
    } else if (std::strcmp(chunkId, "ICRD") == 0) {
      CopyText(tags.year, kYearChars, text);
    } else if (std::strcmp(chunkId, "ISBJ") == 0) {
      int32_t track = static_cast<int32_t>(settings::ReadNumberModulo32(text));
      if (track == 0 || track >= kTrackLimit) return;
      tags.track = static_cast<uint32_t>(track);
    } else if (std::strcmp(chunkId, "IGNR") == 0) {
      tags.genre = LookupGenre(text);
    } else {
      return;
    }
    tags.hasTag = 1;
    return;
  }

  if (std::strcmp(listType, "WAVE") == 0 && std::strcmp(chunkId, "DISP") == 0) {
    uint32_t format;
    std::memcpy(&format, data, sizeof(format));
    if (format != kDispTextFormat) return;
    CopyText(tags.title, kTextFieldChars, text + sizeof(format));
    tags.hasTag = 1;
  }
}

}  // namespace tags
