// The ID3v2 reader: header, extended header, unsynchronisation and frames of the three
// versions, and the text encodings turned into the host's code page character by
// character, so that a cut never splits one.
#include "tags/id3v2_tag.h"

#include <cstring>

#include "platform/host_text.h"
#include "tags/genre_table.h"

namespace tags {

namespace {

constexpr uint8_t kUnsyncFlag = 0x80;       // tag header: unsynchronisation
constexpr uint8_t kExtendedFlag = 0x40;     // 2.3 and 2.4: extended header follows
constexpr uint8_t kCompressedV22Flag = 0x40;  // 2.2: the whole tag is compressed
constexpr uint8_t kFooterFlag = 0x10;       // 2.4: a footer follows the body
constexpr uint32_t kReplacement = '?';
constexpr size_t kFieldBytes = 30;          // title, artist, album, comment
constexpr size_t kYearBytes = 4;
constexpr size_t kScratchBytes = 64;        // track and genre texts: numbers and names

uint32_t SyncsafeValue(const uint8_t* p) {
  return uint32_t{p[0]} << 21 | uint32_t{p[1]} << 14 | uint32_t{p[2]} << 7 | p[3];
}

uint32_t BigEndian(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

bool IsSyncsafe(const uint8_t* p) { return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0; }

// Undoes unsynchronisation (every 0xff 0x00 pair stands for 0xff); the new length.
size_t Resynchronise(uint8_t* data, size_t bytes) {
  size_t out = 0;
  for (size_t in = 0; in < bytes; ++in) {
    data[out++] = data[in];
    if (data[in] == 0xff && in + 1 < bytes && data[in + 1] == 0x00) ++in;
  }
  return out;
}

// Decodes one character of the encoding at data; the bytes it took (0 at a terminator
// or the end). codePoint receives the character.
size_t NextChar(uint8_t encoding, bool littleEndian, const uint8_t* data, size_t bytes,
                uint32_t& codePoint) {
  if (bytes == 0) return 0;
  if (encoding == 0) {
    codePoint = data[0];
    return codePoint == 0 ? 0 : 1;
  }
  if (encoding == 1 || encoding == 2) {
    if (bytes < 2) return 0;
    auto unitAt = [&](size_t i) {
      return littleEndian ? uint32_t{data[i]} | uint32_t{data[i + 1]} << 8
                          : uint32_t{data[i]} << 8 | data[i + 1];
    };
    uint32_t unit = unitAt(0);
    if (unit == 0) return 0;
    codePoint = unit;
    if (unit >= 0xd800 && unit <= 0xdbff && bytes >= 4) {
      uint32_t low = unitAt(2);
      if (low >= 0xdc00 && low <= 0xdfff) {
        codePoint = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
        return 4;
      }
    }
    if (unit >= 0xd800 && unit <= 0xdfff) codePoint = kReplacement;
    return 2;
  }
  // UTF-8; a byte that starts no valid sequence stands for itself as '?'.
  uint8_t lead = data[0];
  if (lead == 0) return 0;
  codePoint = kReplacement;
  size_t length = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3
                                    : (lead & 0xf8) == 0xf0 ? 4 : 0;
  if (length == 0 || length > bytes) return 1;
  uint32_t value = length == 1 ? lead : lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((data[i] & 0xc0) != 0x80) return 1;
    value = value << 6 | (data[i] & 0x3f);
  }
  static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
    return length;  // overlong, out of range or a surrogate: one '?'
  }
  codePoint = value;
  return length;
}

void StoreText(uint8_t encoding, const uint8_t* data, size_t bytes, char* field, size_t width) {
  char text[kFieldBytes + 1];
  ConvertId3v2Text(encoding, data, bytes, text, width);
  std::memcpy(field, text, width);  // the zero-filled tail replaces a longer old text
}

// "n/m" or "n": the number before '/'; 0 when there is none or it does not fit ID3v1.
uint32_t TrackNumber(const char* text) {
  uint32_t number = 0;
  const char* p = text;
  while (*p == ' ') ++p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + static_cast<uint32_t>(*p - '0');
    if (number > 255) return 0;
  }
  return number;
}

// "(17)", "17", "(17)Rock" and "Rock" (and "((" for a name that starts with '('): a
// number in parentheses or on its own is the genre, a name goes through the lookup.
bool GenreOf(const char* text, uint32_t& genre) {
  if (text[0] == '\0') return false;
  auto number = [](const char* p, const char** end) {
    uint32_t value = 0;
    const char* start = p;
    for (; *p >= '0' && *p <= '9' && p - start < 4; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
    *end = p == start ? nullptr : p;
    return value;
  };
  const char* end = nullptr;
  if (text[0] == '(' && text[1] != '(') {
    uint32_t value = number(text + 1, &end);
    if (end != nullptr && *end == ')') {
      genre = value > 255 ? kUnknownGenre : value;
      return true;
    }
  }
  uint32_t value = number(text, &end);
  if (end != nullptr && *end == '\0') {
    genre = value > 255 ? kUnknownGenre : value;
    return true;
  }
  genre = LookupGenre(text[0] == '(' && text[1] == '(' ? text + 1 : text);
  return true;
}

bool IsNameChar(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The frame's name from its header (nameBytes 3 for version 2.2, else 4) into id; false
// when it is no name. A player's encoder writes 2.3 tags whose frames carry the 2.2
// names padded with a zero byte ("TP1\0"): those are read as the 2.2 frames they name.
bool FrameName(const uint8_t* header, size_t nameBytes, char id[5]) {
  for (size_t i = 0; i < nameBytes; ++i) id[i] = static_cast<char>(header[i]);
  bool threeLetters = IsNameChar(header[0]) && IsNameChar(header[1]) && IsNameChar(header[2]);
  if (nameBytes == 4 && threeLetters && header[3] == 0) return true;
  return threeLetters && (nameBytes == 3 || IsNameChar(header[3]));
}

struct Found {
  bool title = false, artist = false, album = false, year = false, track = false,
       genre = false, comment = false, commentWithoutDescription = false, dateYear = false,
       commentFromUserText = false;
};

// One frame's content (after its flags' extra bytes). v22 names are three letters.
void TakeFrame(const char* id, const uint8_t* data, size_t bytes, TagFields& fields, Found& found) {
  if (bytes < 1) return;
  uint8_t encoding = data[0];
  if (encoding > 3) return;
  const uint8_t* text = data + 1;
  size_t textBytes = bytes - 1;
  auto is = [&](const char* name4, const char* name3) {
    return std::strcmp(id, name4) == 0 || std::strcmp(id, name3) == 0;
  };
  auto once = [&](bool& flag, char* field, size_t width) {
    if (flag) return;
    StoreText(encoding, text, textBytes, field, width);
    flag = true;
  };
  if (is("TIT2", "TT2")) {
    once(found.title, fields.title, kFieldBytes);
  } else if (is("TPE1", "TP1")) {
    once(found.artist, fields.artist, kFieldBytes);
  } else if (is("TALB", "TAL")) {
    once(found.album, fields.album, kFieldBytes);
  } else if (is("TYER", "TYE")) {
    // The year frame wins over the first four characters of a recording time.
    if (!found.year || found.dateYear) {
      StoreText(encoding, text, textBytes, fields.year, kYearBytes);
      found.year = true;
      found.dateYear = false;
    }
  } else if (std::strcmp(id, "TDRC") == 0) {
    if (!found.year) {
      StoreText(encoding, text, textBytes, fields.year, kYearBytes);
      found.year = found.dateYear = true;
    }
  } else if (is("TRCK", "TRK")) {
    char scratch[kScratchBytes];
    ConvertId3v2Text(encoding, text, textBytes, scratch, sizeof(scratch) - 1);
    uint32_t number = TrackNumber(scratch);
    if (!found.track && number != 0) {
      fields.track = number;
      found.track = true;
    }
  } else if (is("TCON", "TCO")) {
    char scratch[kScratchBytes];
    ConvertId3v2Text(encoding, text, textBytes, scratch, sizeof(scratch) - 1);
    if (!found.genre) found.genre = GenreOf(scratch, fields.genre);
  } else if (is("COMM", "COM")) {
    // Encoding, three letters of language, a description, then the text. The first
    // comment without a description is the comment; failing that, the first one.
    if (bytes < 4 || found.commentWithoutDescription) return;
    if (found.commentFromUserText) found.comment = false;
    char description[kScratchBytes];
    size_t descriptionBytes =
        ConvertId3v2Text(encoding, data + 4, bytes - 4, description, sizeof(description) - 1);
    bool plain = description[0] == '\0';
    if (found.comment && !plain) return;
    StoreText(encoding, data + 4 + descriptionBytes, bytes - 4 - descriptionBytes,
              fields.comment, kFieldBytes);
    found.comment = true;
    found.commentFromUserText = false;
    found.commentWithoutDescription = plain;
  } else if (std::strcmp(id, "TXXX") == 0 && !found.comment) {
    // ffmpeg writes a file's comment as user text named "comment"; a COMM frame, where
    // there is one, still wins.
    char description[kScratchBytes];
    size_t descriptionBytes = ConvertId3v2Text(encoding, text, textBytes, description, sizeof(description) - 1);
    bool named = std::strlen(description) == 7;
    for (size_t i = 0; named && i < 7; ++i) named = (description[i] | 0x20) == "comment"[i];
    if (!named) return;
    StoreText(encoding, text + descriptionBytes, textBytes - descriptionBytes, fields.comment, kFieldBytes);
    found.comment = found.commentFromUserText = true;
  }
}

}  // namespace

uint32_t Id3v2TagBytes(const uint8_t header[kId3v2HeaderBytes]) {
  if (std::memcmp(header, "ID3", 3) != 0 || header[3] == 0xff || header[4] == 0xff ||
      !IsSyncsafe(header + 6)) {
    return 0;
  }
  uint32_t footer = (header[3] >= 4 && (header[5] & kFooterFlag)) ? kId3v2HeaderBytes : 0;
  return kId3v2HeaderBytes + SyncsafeValue(header + 6) + footer;
}

uint32_t Id3v2FooterTagBytes(const uint8_t footer[kId3v2HeaderBytes]) {
  if (std::memcmp(footer, "3DI", 3) != 0 || footer[3] != 4 || footer[4] == 0xff ||
      !IsSyncsafe(footer + 6)) {
    return 0;
  }
  return 2 * kId3v2HeaderBytes + SyncsafeValue(footer + 6);
}

size_t ConvertId3v2Text(uint8_t encoding, const uint8_t* data, size_t bytes, char* out,
                        size_t width) {
  size_t at = 0;
  size_t written = 0;
  bool littleEndian = encoding == 1;  // UTF-16 without a byte-order mark: as Windows writes it
  if (encoding == 1 && bytes >= 2) {
    if (data[0] == 0xff && data[1] == 0xfe) {
      at = 2;
    } else if (data[0] == 0xfe && data[1] == 0xff) {
      littleEndian = false;
      at = 2;
    }
  } else if (encoding == 3 && bytes >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf) {
    at = 3;  // a UTF-8 byte-order mark that some writers put in
  }
  bool full = false;
  for (;;) {
    uint32_t codePoint = 0;
    size_t used = NextChar(encoding, littleEndian, data + at, bytes - at, codePoint);
    if (used == 0) break;
    at += used;
    if (full) continue;
    char encoded[platform::kMaxHostCharBytes];
    uint32_t length = platform::EncodeHostChar(codePoint, encoded);
    if (written + length > width) {
      full = true;  // the rest is read only to find where the text ends
      continue;
    }
    std::memcpy(out + written, encoded, length);
    written += length;
  }
  out[written] = '\0';
  // Step over the terminator.
  size_t terminator = (encoding == 1 || encoding == 2) ? 2 : 1;
  return at + terminator <= bytes ? at + terminator : bytes;
}

bool ReadId3v2SongInfo(uint8_t* tag, size_t bytes, TagFields& fields) {
  if (bytes < kId3v2HeaderBytes || Id3v2TagBytes(tag) == 0) return false;
  uint8_t version = tag[3];
  uint8_t flags = tag[5];
  if (version < 2 || version > 4) return false;
  if (version == 2 && (flags & kCompressedV22Flag)) return false;
  size_t end = kId3v2HeaderBytes + SyncsafeValue(tag + 6);
  if (end > bytes) end = bytes;
  uint8_t* body = tag + kId3v2HeaderBytes;
  size_t bodyBytes = end - kId3v2HeaderBytes;
  // Up to 2.3 unsynchronisation covers the whole body; 2.4 applies it frame by frame.
  if (version < 4 && (flags & kUnsyncFlag)) bodyBytes = Resynchronise(body, bodyBytes);
  size_t at = 0;
  if (version >= 3 && (flags & kExtendedFlag)) {
    if (bodyBytes < 4) return false;
    size_t extended = version == 3 ? 4 + size_t{BigEndian(body, 4)} : size_t{SyncsafeValue(body)};
    if (extended > bodyBytes) return false;
    at = extended;
  }
  size_t headerBytes = version == 2 ? 6 : 10;
  Found found;
  while (at + headerBytes <= bodyBytes) {
    const uint8_t* header = body + at;
    if (header[0] == 0) break;  // padding
    char id[5] = {0, 0, 0, 0, 0};
    bool named = FrameName(header, version == 2 ? 3 : 4, id);
    size_t size = version == 2 ? BigEndian(header + 3, 3)
                  : version == 3 ? BigEndian(header + 4, 4)
                                 : SyncsafeValue(header + 4);
    at += headerBytes;
    // A frame under a name that is none is passed over by its size; where that size
    // leaves the tag, the bytes are no frame at all and the frames end here.
    if (size > bodyBytes - at) break;
    uint8_t* data = body + at;
    at += size;
    if (!named) continue;
    size_t dataBytes = size;
    if (version == 3) {
      uint8_t format = header[9];
      if (format & 0xc0) continue;  // compressed or encrypted
      if (format & 0x20) {          // grouping identity
        if (dataBytes < 1) continue;
        ++data;
        --dataBytes;
      }
    } else if (version == 4) {
      uint8_t format = header[9];
      if (format & 0x0c) continue;  // compressed or encrypted
      size_t extra = ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0);
      if (dataBytes < extra) continue;
      data += extra;
      dataBytes -= extra;
      if ((format & 0x02) || (flags & kUnsyncFlag)) dataBytes = Resynchronise(data, dataBytes);
    }
    TakeFrame(id, data, dataBytes, fields, found);
  }
  bool any = found.title || found.artist || found.album || found.year || found.track ||
             found.genre || found.comment;
  if (any) fields.hasTag = 1;
  return any;
}

}  // namespace tags
