// How the save asks the user for an options word: through a replaceable function with the
// signature of the FilterGetOptions entry point, so the save can be built and exercised
// without the options dialog being linked in.
#pragma once
#include <cstdint>

#include "frame/abi.h"

namespace encode {

// parent, module, sample rate (Hz), channels, bits per sample, start word -> the confirmed
// word, or 0 when the user cancelled.
using OptionsPrompt = uint32_t(VRL_CALL*)(HWND parent, HINSTANCE module, int32_t sampleRateHz,
                                          int32_t channels, int32_t bitsPerSample,
                                          uint32_t options);

// The prompt the save uses now. By default no dialog is connected and the default
// answers 0 for every request, as a cancelled dialog does: an open that needs to ask the
// user then fails with 0 and creates no file. Connecting FilterGetOptions here makes the
// save ask through the options dialog.
OptionsPrompt CurrentOptionsPrompt();
// Replaces the prompt; null restores the default.
void SetOptionsPrompt(OptionsPrompt prompt);

}  // namespace encode
