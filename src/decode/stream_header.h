// The header that encoders put in place of the first Layer III frame's audio: Xing or
// Info (with LAME's extension for encoder delay and padding) and the VBRI header. It
// gives the stream's exact frame count, from which the open knows its length and
// average bitrate, and with LAME's extension the samples to drop for a gapless pass.
// It is read where the mpg123 program reads it, so that a file plays as that program
// plays it: the same frame, the same place in it, the same fields.
#pragma once
#include <cstdint>

namespace decode {

// libmpg123's synthesis delays its Layer III output by this many samples; LAME's delay
// counts only the encoder's own, so a gapless start drops both.
constexpr uint32_t kDecoderDelaySamples = 529;

struct StreamHeader {
  bool found = false;
  uint32_t frameOffset = 0;    // where the header's frame starts in the bytes searched
  uint32_t frameBytes = 0;     // its length: the audio's first frame follows it
  uint32_t frames = 0;         // audio frames behind the header frame
  uint32_t streamBytes = 0;    // the stream's bytes as the header gives them (the header
                               // frame included); 0 if not
  uint32_t samplesPerFrame = 0;
  uint32_t rateHz = 0;
  bool freeFormat = false;     // the frame's header carries no bitrate; its length was
                               // found from the distance to the next header
  bool vbri = false;           // a VBRI header, which the decoder takes for audio; a
                               // Xing/Info frame it passes over without a sample
  bool cutOff = false;         // the counts exceed the file: it was cut short, and
                               // the counts say only where the stream would have ended
  bool gapless = false;        // the frame count holds the trim: delay and padding
                               // (0 and 0 without LAME's extension) are dropped, as
                               // the mpg123 program drops them
  uint32_t delaySamples = 0;   // encoder delay
  uint32_t paddingSamples = 0; // padding at the end
};

// Looks for a Xing, Info or VBRI header in the first Layer III frame within data (bytes
// read from the audio's start). audioBytes, the length from that start to the trailing
// tags, shows a file cut short: counts of more bytes than that, or of more frames than
// fit in it, describe the original it was cut from.
StreamHeader FindStreamHeader(const uint8_t* data, uint32_t bytes, int64_t audioBytes);

// Whether the Layer III frame at frame (bytes of it at hand, its start at least) holds
// a Xing, Info or VBRI header: its name at its place, whatever fields follow it.
bool IsStreamHeaderFrame(const uint8_t* frame, uint32_t bytes);

// The length of the free-format frame whose header is at data[offset] (its padding
// included): the distance to the next header of the same stream within the bytes, 0
// when none is found there.
uint32_t FreeFormatFrameBytes(const uint8_t* data, uint32_t bytes, uint32_t offset);

// Samples per channel that a pass delivers from the header's frames: every frame, or
// with the gapless trim the encoder's original samples.
uint64_t StreamSamples(const StreamHeader& header);

}  // namespace decode
