// Text for the host: a Unicode character written in the host's 8-bit code page, the
// ANSI code page on Windows and Windows-1252 elsewhere, with '?' for a character the
// page cannot hold. Song information read from ID3v2 tags reaches the host this way.
#pragma once
#include <cstdint>

namespace platform {

// The most bytes one character takes in any 8-bit code page (double-byte pages use 2;
// a host running UTF-8 as its ANSI page uses up to 4).
constexpr uint32_t kMaxHostCharBytes = 4;

// Writes codePoint (a Unicode scalar value; others become '?') into out in the host's
// code page and returns its byte count, 1 to kMaxHostCharBytes.
uint32_t EncodeHostChar(uint32_t codePoint, char out[kMaxHostCharBytes]);

}  // namespace platform
