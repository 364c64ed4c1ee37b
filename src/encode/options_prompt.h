// How the save asks the user for an options word: FilterGetOptions (the options dialog)
// by default, replaceable so that tests can script the answer.
#pragma once
#include <cstdint>

#include "frame/abi.h"

namespace encode {

// parent, module, sample rate (Hz), channels, bits per sample, start word -> the confirmed
// word, or 0 when the user cancelled.
using OptionsPrompt = uint32_t(VRL_CALL*)(HWND parent, HINSTANCE module, int32_t sampleRateHz,
                                          int32_t channels, int32_t bitsPerSample,
                                          uint32_t options);

// The prompt the save uses now: FilterGetOptions unless a test replaced it.
OptionsPrompt CurrentOptionsPrompt();
// Replaces the prompt; null restores FilterGetOptions.
void SetOptionsPrompt(OptionsPrompt prompt);

}  // namespace encode
