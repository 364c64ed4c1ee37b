// Private-profile (INI) calls with the Windows rules: sections and keys match without
// regard to case, blanks around keys and values are trimmed, values are bytes. A bare
// file name is placed where the platform keeps such files (natively:
// $VRLMPEG_PROFILE_DIR, $XDG_CONFIG_HOME/vrlmpeg or $HOME/.config/vrlmpeg).
#pragma once
#include <cstdint>

namespace platform {

// Copies the value (or defaultValue when the file, section or key is missing) into
// out, cut to outSize - 1 bytes and always terminated; returns the bytes copied.
uint32_t ProfileGetString(const char* section, const char* key, const char* defaultValue,
                          char* out, uint32_t outSize, const char* fileName);
// The value read as GetPrivateProfileInt does (leading blanks, optional sign, decimal
// digits up to the first other character); defaultValue when missing.
uint32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue,
                       const char* fileName);
// Writes key = value, creating the file and section as needed and keeping every other
// line; a null value deletes the key, a null key deletes the whole section. The file is
// replaced atomically. false when it could not be written.
bool ProfileWriteString(const char* section, const char* key, const char* value,
                        const char* fileName);

}  // namespace platform
