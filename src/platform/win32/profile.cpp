// Private-profile (INI) calls on Windows: the system's own, which put a bare file name in
// the Windows folder.
#include "platform/profile.h"

#include "platform/win32.h"

namespace platform {

uint32_t ProfileGetString(const char* section, const char* key, const char* defaultValue,
                          char* out, uint32_t outSize, const char* fileName) {
  if (out == nullptr || outSize == 0) return 0;
  return GetPrivateProfileStringA(section, key, defaultValue != nullptr ? defaultValue : "",
                                  out, outSize, fileName);
}

uint32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue,
                       const char* fileName) {
  return GetPrivateProfileIntA(section, key, defaultValue, fileName);
}

bool ProfileWriteString(const char* section, const char* key, const char* value,
                        const char* fileName) {
  return WritePrivateProfileStringA(section, key, value, fileName) != FALSE;
}

}  // namespace platform
