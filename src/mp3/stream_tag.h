// The tag that encoders put in place of the first Layer III frame's audio: Xing or Info
// (with LAME's extension for encoder delay and padding) and VBRI. It gives the stream's
// exact frame count, from which an opened file's length and average bitrate follow, and
// with LAME's extension the samples to drop for a gapless pass. It is read where the
// mpg123 program reads it, so that a file plays as that program plays it: the same
// frame, the same place in it, the same fields.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mp3 {

// libmpg123's synthesis delays its Layer III output by this many samples; LAME's delay
// counts only the encoder's own, so a gapless start drops both.
constexpr uint32_t kDecoderDelaySamples = 529;

struct StreamTag {
  bool found = false;
  uint32_t frameOffset = 0;    // where the tag's frame starts in the bytes searched
  uint32_t frameBytes = 0;     // its length: the audio's first frame follows it
  uint32_t frames = 0;         // audio frames behind the tag's frame
  uint32_t streamBytes = 0;    // the stream's bytes as the tag gives them (the tag's
                               // frame included); 0 if not
  uint32_t samplesPerFrame = 0;
  uint32_t rateHz = 0;
  bool freeFormat = false;     // the frame's header carries no bitrate; its length was
                               // found from the distance to the next header
  bool vbri = false;           // a VBRI tag, which the decoder takes for audio; a
                               // Xing/Info frame it passes over without a sample
  bool cutOff = false;         // the counts exceed the bytes of audio: the file was cut
                               // short, and the counts say only where the stream would
                               // have ended
  bool gapless = false;        // the frame count holds the trim: delay and padding
                               // (0 and 0 without LAME's extension) are dropped, as
                               // the mpg123 program drops them
  uint32_t delaySamples = 0;   // encoder delay
  uint32_t paddingSamples = 0; // padding at the end
};

// Looks for a Xing, Info or VBRI tag in the first Layer III frame within data (bytes read
// from the audio's start). audioBytes, the length from that start to the trailing tags,
// shows a file cut short: counts of more bytes than that, or of more frames than fit in
// it, describe the original it was cut from.
StreamTag FindStreamTag(const uint8_t* data, uint32_t bytes, int64_t audioBytes);

// Whether the Layer III frame at frame (bytes of it at hand, its start at least) holds a
// Xing, Info or VBRI tag: its name at its place, whatever fields follow it.
bool IsStreamTagFrame(const uint8_t* frame, uint32_t bytes);

// Samples per channel that a pass delivers from the tag's frames: every frame, or with
// the gapless trim the encoder's original samples.
uint64_t StreamSamples(const StreamTag& tag);

}  // namespace mp3
