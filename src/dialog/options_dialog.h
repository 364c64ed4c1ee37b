// The encoder-options dialog 101: its parameters and per-dialog state, the mapping
// between the controls and an options word, the explanation area, the quality scroll
// bar, and the dialog procedure behind DIALOGMsgProc and FilterGetOptions.
#pragma once
#include <cstdint>

#include "frame/options_word.h"
#include "platform/memory.h"
#include "platform/win32.h"

namespace dialog {

// The creation parameter of the dialog, built by FilterGetOptions.
struct OptionsDialogParams {
  int32_t sampleRateHz;
  uint32_t bitsPerSample;  // 0..65535
  uint32_t channels;       // 0..65535
  uint32_t options;        // the word the dialog starts from
};

// The dialog's own copy of its parameters, in a movable memory block that it owns: the
// block's handle first, then the parameters in the same order.
struct OptionsDialogState {
  platform::MemHandle handle;
  int32_t sampleRateHz;
  uint32_t bitsPerSample;
  uint32_t channels;
  uint32_t options;
};
static_assert(sizeof(OptionsDialogState) == 5 * 4, "five 32-bit fields");

// The highest target the target-bitrate box gives: the word's Bitrate field holds at
// most 255 units of 2 Kbps; larger values would wrap round to a small target.
constexpr int kMaxTargetKbps = 510;
constexpr int kMinTargetKbps = 2;
constexpr int kMaxQuality = 9;

void ApplyOptionsToControls(HWND dialog, options::OptionsWord word);
options::OptionsWord ReadOptionsFromControls(HWND dialog);
// The word as OK composes it: the format fields from the selected row of 1004 (when a row
// is selected; rowSelected tells) and everything else from the controls.
options::OptionsWord ComposeDialogWord(HWND dialog, bool* rowSelected = nullptr);
void ShowExplanation(HWND dialog, int controlId);
// One scroll request (the WM_HSCROLL wParam) of the quality bar, written into editId.
void ScrollQuality(HWND dialog, WPARAM request, HWND scrollBar, int editId);
// The explanation text of a control; empty for controls without one (and for the preset
// list, whose text comes from the settings file).
const char* ExplanationText(int controlId);
// The help file beside the module: everything after the last path separator replaced.
void HelpFilePathBeside(const char* modulePath, char* out, uint32_t outSize);

INT_PTR OptionsDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// FilterGetOptions: the start word (from the settings when word is 0), then dialog 101
// with the procedure found at ordinal 20 of module. The confirmed word, or 0.
uint32_t GetOptions(HWND parent, HINSTANCE module, int32_t sampleRateHz, int32_t channels,
                    int32_t bitsPerSample, uint32_t word);

}  // namespace dialog
