// The records whose byte layout the host audio editor fixes: the self-description
// filled by QueryVaroFilter and the special-data record of the song-information calls.
#pragma once
#include <cstddef>
#include <cstdint>

// 0x90 bytes. The host owns the record; the plug-in writes only the fields it names
// and never reads one, so the words at 0x70 and 0x7a and the bytes at 0x82-0x83 are
// kept as the host left them.
struct FilterDescription {
  char shortName[24];       // 0x00
  char longName[80];        // 0x18
  uint16_t hostWords[13];   // 0x68 .. 0x81, one 16-bit word every two bytes
  uint8_t hostBytes[2];     // 0x82
  uint32_t capabilities;    // 0x84
  char extension[4];        // 0x88
  int32_t blockSize;        // 0x8c
};
static_assert(offsetof(FilterDescription, longName) == 0x18, "host layout");
static_assert(offsetof(FilterDescription, hostWords) == 0x68, "host layout");
static_assert(offsetof(FilterDescription, hostBytes) == 0x82, "host layout");
static_assert(offsetof(FilterDescription, capabilities) == 0x84, "host layout");
static_assert(offsetof(FilterDescription, extension) == 0x88, "host layout");
static_assert(offsetof(FilterDescription, blockSize) == 0x8c, "host layout");
static_assert(sizeof(FilterDescription) == 0x90, "host layout");

// One item of song information. The layout up to 0x20 is the host's; dataBuffer is a
// native pointer (32 bits on the Windows target).
struct SpecialData {
  uint32_t cursor;      // 0x00 the plug-in's position in its sequence of items
  uint32_t hostField4;  // 0x04 set to 0 with every delivered item
  uint32_t dataLength;  // 0x08 bytes of the item's data
  uint32_t hostFieldC;  // 0x0c set to 1 with every delivered item
  char listType[8];     // 0x10 "WAVE" or "INFO" and a zero
  char chunkId[8];      // 0x18 four characters and a zero
  char* dataBuffer;     // 0x20 the host's buffer, at least 35 bytes
};
static_assert(offsetof(SpecialData, listType) == 0x10, "host layout");
static_assert(offsetof(SpecialData, chunkId) == 0x18, "host layout");
static_assert(offsetof(SpecialData, dataBuffer) == 0x20, "host layout");

// The block size both open calls report, and the self-description's BlockSize.
constexpr int32_t BlockSize = 16384;
