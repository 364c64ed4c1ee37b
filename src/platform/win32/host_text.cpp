// The ANSI code page of the running Windows, through WideCharToMultiByte: a character
// the page has no byte for becomes '?', never a look-alike ("best fit") character.
#include "platform/host_text.h"

#include "platform/win32.h"

namespace platform {

uint32_t EncodeHostChar(uint32_t codePoint, char out[kMaxHostCharBytes]) {
  out[0] = '?';
  wchar_t wide[2];
  int units = 1;
  if (codePoint >= 0xd800 && codePoint <= 0xdfff) return 1;  // a lone surrogate half
  if (codePoint < 0x10000) {
    wide[0] = static_cast<wchar_t>(codePoint);
  } else if (codePoint <= 0x10ffff) {
    uint32_t above = codePoint - 0x10000;
    wide[0] = static_cast<wchar_t>(0xd800 + (above >> 10));
    wide[1] = static_cast<wchar_t>(0xdc00 + (above & 0x3ff));
    units = 2;
  } else {
    return 1;
  }
  // UTF-8 as the ANSI page (a setting of recent Windows) takes neither the flag nor a
  // default character; it holds every character anyway.
  UINT page = GetACP();
  constexpr UINT kUtf8Page = 65001;
  bool utf8 = page == kUtf8Page;
  BOOL usedDefault = FALSE;
  int written = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, units, out,
                                    static_cast<int>(kMaxHostCharBytes), utf8 ? nullptr : "?",
                                    utf8 ? nullptr : &usedDefault);
  if (written <= 0 || usedDefault) {
    out[0] = '?';
    return 1;
  }
  return static_cast<uint32_t>(written);
}

}  // namespace platform
