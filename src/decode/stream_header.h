// The header that encoders put in place of the first Layer III frame's audio: Xing or
// Info (with LAME's extension for encoder delay and padding) and the VBRI header. It
// gives the stream's exact frame count, from which the open knows its length and
// average bitrate, and with LAME's extension the samples to drop for a gapless pass.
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
  uint32_t streamBytes = 0;    // the stream's bytes as the header gives them; 0 if not
  uint32_t samplesPerFrame = 0;
  uint32_t rateHz = 0;
  bool vbri = false;           // a VBRI header, which the decoder takes for audio; a
                               // Xing/Info frame it passes over without a sample
  bool cutOff = false;         // the counts exceed the file: it was cut short, and
                               // only the LAME extension's start trim holds
  bool gapless = false;        // a LAME extension with a valid CRC
  uint32_t delaySamples = 0;   // encoder delay
  uint32_t paddingSamples = 0; // padding at the end
};

// Looks for a Xing, Info or VBRI header in the first Layer III frame within data (bytes
// read from the audio's start). audioBytes, the length from that start to the trailing
// tags, rules out a header whose counts are implausible: no frames, or more bytes than
// that or more frames than fit, unless a whole LAME extension shows a file cut short.
StreamHeader FindStreamHeader(const uint8_t* data, uint32_t bytes, int64_t audioBytes);

// Whether the Layer III frame at frame (bytes of it at hand, its start at least) holds
// a Xing, Info or VBRI header: its name at its place, whatever fields follow it.
bool IsStreamHeaderFrame(const uint8_t* frame, uint32_t bytes);

// Samples per channel that a pass delivers from a found header: every frame, or with the
// gapless trim the encoder's original samples.
uint64_t StreamSamples(const StreamHeader& header);

// The CRC-16 of LAME's extension (polynomial 0x8005, bits taken low first, starting at 0).
uint16_t LameTagCrc(const uint8_t* data, uint32_t bytes);

}  // namespace decode
