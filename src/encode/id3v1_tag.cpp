// Lays out the ID3v1 tag byte by byte.
#include "encode/id3v1_tag.h"

#include <cstring>

namespace encode {
namespace {

constexpr size_t kTextBytes = 30;    // title, artist, album, comment
constexpr size_t kYearBytes = 4;
constexpr size_t kShortCommentBytes = 28;  // ID3v1.1: the last two bytes hold 0, track
static_assert(3 + 3 * kTextBytes + kYearBytes + kTextBytes + 1 == kId3v1TagBytes,
              "marker, texts, year, comment and genre fill the tag");

}  // namespace

Id3v1Tag BuildId3v1Tag(const TagFields& fields) {
  Id3v1Tag tag{};
  uint8_t* at = tag.data();
  auto put = [&at](const void* bytes, size_t count) {
    std::memcpy(at, bytes, count);
    at += count;
  };
  put("TAG", 3);
  put(fields.title, kTextBytes);
  put(fields.artist, kTextBytes);
  put(fields.album, kTextBytes);
  put(fields.year, kYearBytes);
  if (fields.track == 0) {
    put(fields.comment, kTextBytes);
  } else {
    put(fields.comment, kShortCommentBytes);
    *at++ = 0;
    *at++ = static_cast<uint8_t>(fields.track & 0xffu);
  }
  *at++ = static_cast<uint8_t>(fields.genre & 0xffu);
  return tag;
}

}  // namespace encode
