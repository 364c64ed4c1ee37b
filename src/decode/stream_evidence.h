// The evidence that bytes hold MPEG audio: the frame the decoder found first must begin a
// chain of frames of its stream. The probe and the open ask for it alike, so that no
// host that skips the probe gets noise from bytes that are no MP3.
#pragma once
#include <cstdint>

#include "platform/byte_source.h"

namespace decode {

// Where the audio starts (behind the leading tags and zeros) a stream needs three frames
// in a row for the probe and two for the open, or fewer that end exactly where the audio
// or a trailing tag does. Behind junk
// it needs eight, or two up to the end. The probe, which a host asks of every file it
// lists, also asks there for Layer II or III, a length in the headers (no free format)
// and at most 4096 bytes of junk, since program code and data hold chance chains; the
// open asks for the chain alone, so every stream it played before still plays.
enum class JunkRule { kProbe, kOpen };

// firstFrame: where the decoder found its first frame, frameBytes its length as the
// decoder measured it; audioStart and audioEnd: where the audio begins and ends.
bool IsMpegStream(platform::ByteSource& file, int64_t audioStart, int64_t audioEnd,
                  int64_t firstFrame, uint32_t frameBytes, JunkRule junkRule);

}  // namespace decode
