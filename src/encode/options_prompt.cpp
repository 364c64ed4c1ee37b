// The replaceable options prompt of the save and its default.
#include "encode/options_prompt.h"

namespace encode {
namespace {

// Stands in for the options dialog while none is connected: the answer of a dialog
// that the user cancelled.
uint32_t VRL_CALL NoDialogPrompt(HWND, HINSTANCE, int32_t, int32_t, int32_t, uint32_t) {
  return 0;
}

// Written only by SetOptionsPrompt, from the host's one calling thread.
OptionsPrompt g_prompt = &NoDialogPrompt;

}  // namespace

OptionsPrompt CurrentOptionsPrompt() { return g_prompt; }

void SetOptionsPrompt(OptionsPrompt prompt) {
  g_prompt = prompt != nullptr ? prompt : &NoDialogPrompt;
}

}  // namespace encode
