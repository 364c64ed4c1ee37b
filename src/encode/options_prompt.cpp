// The replaceable options prompt of the save; the options dialog by default.
#include "encode/options_prompt.h"

#include "frame/exports.h"

namespace encode {
namespace {

// Written only by SetOptionsPrompt, from the host's one calling thread.
OptionsPrompt g_prompt = &FilterGetOptions;

}  // namespace

OptionsPrompt CurrentOptionsPrompt() { return g_prompt; }

void SetOptionsPrompt(OptionsPrompt prompt) {
  g_prompt = prompt != nullptr ? prompt : &FilterGetOptions;
}

}  // namespace encode
