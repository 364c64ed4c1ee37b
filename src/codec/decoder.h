// The Layer III decoder kit: compressed bytes in through a bounded store, one frame of
// 16-bit PCM out per decode. Every operation answers with a DecoderStatus whose top two
// bits are its class. Only files in src/codec/ see the library underneath (libmpg123).
#pragma once
#include <cstdint>

namespace codec {

using DecoderStatus = uint32_t;

enum class DecoderStatusClass : uint32_t { Success = 0, Information = 1, Warning = 2, Error = 3 };

constexpr DecoderStatusClass ClassOf(DecoderStatus status) {
  return static_cast<DecoderStatusClass>(status >> 30);
}
// Good: a frame came out (success or information); failed: warning or error.
constexpr bool IsGood(DecoderStatus status) {
  return ClassOf(status) == DecoderStatusClass::Success ||
         ClassOf(status) == DecoderStatusClass::Information;
}

constexpr DecoderStatus kDecoderOk = 0x00000000u;
constexpr DecoderStatus kDecoderCrcError = 0x41010001u;
constexpr DecoderStatus kDecoderMainDataMissing = 0x41010002u;
constexpr DecoderStatus kDecoderSearchingHeader = 0x81010001u;
constexpr DecoderStatus kDecoderSyncLost = 0x81010002u;
constexpr DecoderStatus kDecoderNeedData = 0x81010003u;
constexpr DecoderStatus kDecoderEndOfStream = 0x81010004u;  // only after end of input
constexpr DecoderStatus kDecoderBadParameter = 0xC0000001u;
constexpr DecoderStatus kDecoderOutOfMemory = 0xC0000002u;
constexpr DecoderStatus kDecoderInvalidHandle = 0xC0000003u;
constexpr DecoderStatus kDecoderDecodeError = 0xC1010001u;
constexpr DecoderStatus kDecoderWrongLayer = 0xC1010002u;
constexpr DecoderStatus kDecoderOutputTooSmall = 0xC1010003u;

// The most recently decoded frame. layer, bitrateBps, channels and sampleRateHz are what
// the open path reads; channels and sampleRateHz describe the PCM that came out, which
// is the stream's own format unless DecoderCreate asked for less. frameOffset and
// frameBytes say where the frame sat in the bytes fed so far, so a caller can check
// that further frame headers follow where this one says.
struct StreamInfo {
  int32_t layer;         // 1, 2 or 3
  int32_t bitrateBps;    // from the header; for free format, from the frame's length
  int32_t channels;      // 1 or 2
  int32_t sampleRateHz;
  uint32_t frameOffset;  // first byte of the frame, counted over every byte fed
  uint32_t frameBytes;   // header included
};

struct Decoder;  // one decoding instance; opaque

// Creates an instance. rateShift must be 0 (the stream's own rate); eightBit asks for
// unsigned 8-bit samples instead of signed 16-bit ones; mono mixes two channels to one.
DecoderStatus DecoderCreate(Decoder** decoder, int32_t rateShift, int32_t eightBit,
                            int32_t mono);
// Frees the instance; null does nothing.
DecoderStatus DecoderRelease(Decoder* decoder);
// Copies up to bytes into the store; *taken says how many (down to 0 when it is full).
DecoderStatus DecoderFeed(Decoder* decoder, const void* data, uint32_t bytes,
                          uint32_t* taken);
// Decodes at most one frame into output. *produced is the PCM byte count, 0 when no
// frame came out. kDecoderNeedData asks for more input; kDecoderEndOfStream comes only
// after DecoderSetEndOfInput, once everything held has been decoded.
DecoderStatus DecoderDecode(Decoder* decoder, void* output, uint32_t limitBytes,
                            uint32_t* produced);
// The record of the last decoded frame, owned by the instance; null for a null instance.
const StreamInfo* DecoderGetInfo(Decoder* decoder);
// How many bytes DecoderFeed would take now: the room left in the store.
DecoderStatus DecoderGetWanted(Decoder* decoder, uint32_t* wanted);
// No more input will come: what is held is decoded, then the stream ends.
DecoderStatus DecoderSetEndOfInput(Decoder* decoder);

}  // namespace codec
