// The save path behind OpenFilterOutput, WriteFilterOutput and CloseFilterOutput: settling
// the options word, creating the OutputContext with its encoder and file, the write loop,
// and the flush and tag at close.
#pragma once
#include <cstdint>

#include "encode/options_prompt.h"
#include "frame/options_word.h"

namespace encode {

// Turns the host's word into the word the save uses: 0 asks the user (starting from the
// default word); a word built from an opened stream is completed from the saved settings
// (or, when there are none, shown to the user) and then checked by the encoder. false
// when the user cancelled. prompt: how the user is asked.
bool SettleOptionsWord(options::OptionsWord& word, int32_t sampleRateHz, int16_t bitsPerSample,
                       int16_t channels, OptionsPrompt prompt);

// The check of a stream's completed word: when the encoder accepts its bitrate for this
// source, the sample-rate code, stereo mode and channel bit follow the checked format;
// otherwise the word comes back unchanged.
options::OptionsWord CheckStreamWord(options::OptionsWord word, int32_t sampleRateHz,
                                     int16_t bitsPerSample, int16_t channels);

// The handle of a new OutputContext, or 0. *blockSize is written on every outcome but a
// cancelled options prompt. Bits per sample other than 16 and 32 are refused, as is any
// format the encoder cannot make.
uint32_t OpenOutput(const char* fileName, int32_t sampleRateHz, int16_t bitsPerSample,
                    int16_t channels, int32_t size, int32_t* blockSize, options::OptionsWord word);
// Encodes bytes of interleaved PCM and appends the frames. The bytes may end inside a
// sample frame: those wait for the next call. The bytes taken (the waiting ones included),
// or 0 for an unknown handle and for every call once a file write has failed.
int32_t WriteOutput(uint32_t handle, const void* data, int32_t bytes);
// Flushes the encoder, appends the tag when there is song information, and releases
// everything the open acquired.
void CloseOutput(uint32_t handle);

}  // namespace encode
