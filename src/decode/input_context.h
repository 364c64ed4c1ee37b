// InputContext, the state of one opened MP3 file, and the open path's operations: probe,
// open with pre-decode, read with concealment, close and the questions about the stream.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codec/decoder.h"
#include "frame/context_head.h"
#include "platform/memory.h"
#include "tags/tag_fields.h"

namespace decode {

constexpr uint32_t kFileReadBytes = 10240;    // one file read; the cap on a refill
constexpr uint32_t kDecodeLimitBytes = 32768; // handed to every decode; room kept free
constexpr uint32_t kPcmBufferBytes = 96000;   // so a decode never writes past the end
constexpr int kPreDecodeFrames = 8;           // frames decoded at open
constexpr int kDecodeAttempts = 5;            // per pass: at most 4 blocks of silence
constexpr int32_t kInputBlockBytes = 16384;   // block size reported to the host
// Marks a live InputContext, so that a save's handle or any other block handed to the
// read calls is refused instead of being taken for one.
constexpr uint32_t kInputContextMark = 0x494e5058u;  // "INPX"

struct InputContext {
  ContextHead head;  // file, dataSize, options: the places every context shares
  codec::Decoder* decoder;
  platform::MemHandle inputBufferHandle;
  uint8_t* inputBuffer;
  platform::MemHandle pcmBufferHandle;
  uint8_t* pcmBuffer;
  int32_t pcmFill;           // decoded bytes waiting at the start of pcmBuffer
  uint32_t endOfInput;       // 1 once the file has given all its bytes; never reset
  int32_t averageFrameBytes; // running average of decoded frame sizes
  uint32_t layer;            // of the first decoded frame
  int32_t bitrate;           // bit/s: the sum during the pre-decode, then the average
  uint32_t channels;         // of the first decoded frame
  uint32_t sampleRate;       // Hz, of the first decoded frame
  TagFields tag;             // the file's song information, read at open
  int32_t feedOffset;        // the file's next byte for the decoder; a refill moves it
                             // on by the bytes the decoder took
  int32_t feedEnd;           // the decoder gets the file's bytes up to here, not the
                             // trailing tags behind the audio
  uint32_t gapless;          // 1: the stream's header counts its frames; within them
                             // the pass drops skipSamples at its start and delivers
                             // samplesLeft, and every frame behind them whole
  uint32_t skipSamples;      // sample frames still to drop at the start
  uint64_t samplesLeft;      // sample frames the announced stream still delivers
  uint32_t announcedFramesLeft;  // frames of the announced stream still to come
  uint32_t mark;             // kInputContextMark while the context is live
};

// The context behind a handle when it is a live InputContext (locked: unlock after
// use), else null.
InputContext* LockInputContext(platform::MemHandle handle);

// 1 when the file holds MPEG audio that decodes, else 0.
uint32_t ProbeFile(const char* fileName);

struct OpenedFormat {
  int32_t sampleRateHz;
  int16_t bitsPerSample;
  int16_t channels;
};
// Opens the file and pre-decodes it. Returns the context's handle (0 on failure);
// fileOpened tells whether the file could be opened at all (then the host is told the
// block size even when the open fails); format is filled only on success.
platform::MemHandle OpenInput(const char* fileName, OpenedFormat& format, bool& fileOpened);
// Delivers up to count PCM bytes; the count written.
int32_t ReadInput(InputContext& context, uint8_t* destination, int32_t count);
// Releases everything of the context behind handle.
void CloseInput(platform::MemHandle handle);

// dataSize or options of whatever context the handle names; 0 when it names none.
int32_t ContextDataSize(platform::MemHandle handle);
uint32_t ContextOptions(platform::MemHandle handle);
// The most characters the description has; the host's buffer holds them and a zero.
constexpr size_t kDescriptionChars = 22;
// Writes "MPEG Layer-<n>, <kbit/s> Kbps" into text and returns the stream's options.
uint32_t DescribeStream(const InputContext& context, char* text);

}  // namespace decode
