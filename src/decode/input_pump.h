// The steps that the open's pre-decode and every read share: refilling the decoder from
// the file, decoding one frame into the PCM buffer, and a block of silence in place of
// a frame that failed.
#pragma once
#include <cstdint>

#include "decode/input_context.h"

namespace decode {

enum class RefillResult {
  Fed,        // bytes went into the decoder
  StoreFull,  // the decoder took nothing: its store is full, the file goes on
  EndOfFile,  // the file had no more bytes; the decoder was told
};

// Reads what the decoder wants (at most one file read) and feeds it; bytes it did not
// take are read again later.
RefillResult Refill(InputContext& context);

// Decodes one frame at pcmFill. When the decoder needs data while the file still has
// bytes, it is fed and asked again: that is no broken frame. A good frame is added to
// pcmFill and to the running average frame size.
codec::DecoderStatus DecodeFrame(InputContext& context, uint32_t& produced);

// Appends one block of silence of the running average frame size, cut to whole sample
// frames so the channels stay in step; its size.
uint32_t AppendSilence(InputContext& context);

}  // namespace decode
