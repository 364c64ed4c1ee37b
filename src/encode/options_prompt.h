// How the save asks the user for an options word: FilterGetOptions (the options dialog),
// or a test's scripted answer (save_test_hooks.h).
#pragma once
#include <cstdint>

#include "frame/abi.h"

namespace encode {

// parent, module, sample rate (Hz), channels, bits per sample, start word -> the confirmed
// word, or 0 when the user cancelled.
using OptionsPrompt = uint32_t(VRL_CALL*)(HWND parent, HINSTANCE module, int32_t sampleRateHz,
                                          int32_t channels, int32_t bitsPerSample,
                                          uint32_t options);

}  // namespace encode
