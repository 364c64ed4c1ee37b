// Windows-1252 on the native target: the host editor's text is this page wherever it
// runs natively, as it is on a Western Windows.
#include "platform/host_text.h"

namespace platform {

namespace {

// Unicode characters of bytes 0x80 to 0x9f. The five bytes the page leaves undefined
// (0x81, 0x8d, 0x8f, 0x90, 0x9d) stand for the C1 controls of the same number, as
// Windows itself converts them.
constexpr uint16_t kHighControls[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
    0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

}  // namespace

uint32_t EncodeHostChar(uint32_t codePoint, char out[kMaxHostCharBytes]) {
  out[0] = '?';
  if (codePoint < 0x80 || (codePoint >= 0xa0 && codePoint <= 0xff)) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  for (uint32_t i = 0; i < 32; ++i) {
    if (kHighControls[i] == codePoint) {
      out[0] = static_cast<char>(0x80 + i);
      break;
    }
  }
  return 1;
}

}  // namespace platform
