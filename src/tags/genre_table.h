// The genre names of the ID3v1 tag (the published list with its common extension to
// 125, and "Unknown" after it) and the lookup of a genre number from a host's text.
#pragma once
#include <cstdint>

namespace tags {

constexpr uint32_t kGenreSlotBytes = 32;  // the longest name has 17 characters
constexpr uint32_t kGenreCount = 127;
constexpr uint32_t kOtherGenre = 12;      // "Other": what unmatched text becomes
constexpr uint32_t kUnknownGenre = 126;   // "Unknown": what numbers past the list show as

extern const char GenreTable[kGenreCount][kGenreSlotBytes];

// The genre number for a name: first an entry equal to text ignoring the case of A-Z,
// then the first entry found inside text, then the first entry that contains text, else
// "Other". Entries 0 to 125 take part, "Unknown" never matches.
uint32_t LookupGenre(const char* text);

}  // namespace tags
