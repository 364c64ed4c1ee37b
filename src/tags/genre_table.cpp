// The genre names in their published order and spelling (misspellings included, since
// other tag readers and writers use exactly these), and the lookup by name.
#include "tags/genre_table.h"

#include <cstring>

namespace tags {

const char GenreTable[kGenreCount][kGenreSlotBytes] = {
    // 0-79: the list of the original ID3v1 definition.
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",
    "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock",
    "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack",
    "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance",
    "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic",
    "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk",
    "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    // 80-125: the widely used extension.
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin",
    "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam",
    "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul",
    "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall",
    // 126: shown for every number past the list.
    "Unknown",
};

namespace {

// Only A-Z fold: the result must not depend on the process's locale.
char Folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (Folded(*a) != Folded(*b)) return false;
  }
  return *a == *b;
}

template <typename Matches>
bool FirstMatch(Matches matches, uint32_t& genre) {
  for (uint32_t i = 0; i < kUnknownGenre; ++i) {
    if (matches(GenreTable[i])) {
      genre = i;
      return true;
    }
  }
  return false;
}

}  // namespace

uint32_t LookupGenre(const char* text) {
  if (text == nullptr) return kOtherGenre;
  uint32_t genre = kOtherGenre;
  if (FirstMatch([&](const char* name) { return EqualIgnoringCase(name, text); }, genre) ||
      FirstMatch([&](const char* name) { return std::strstr(text, name) != nullptr; }, genre) ||
      FirstMatch([&](const char* name) { return std::strstr(name, text) != nullptr; }, genre)) {
    return genre;
  }
  return kOtherGenre;
}

}  // namespace tags
