// Where the stream of an MP3 file lies, decided once and handed out as a value: the
// leading ID3v2 tags, the audio's start (behind them, at the data of a WAVE file of MPEG
// audio, behind a run of zero bytes), the trailing tags and so the audio's end, the
// Xing/Info/VBRI header frame with its counts (the original's, in a file cut short),
// where the decoder's feed begins, and where a second stream joined behind the announced
// one starts. The probe checks its evidence against the layout; the open feeds the
// decoder and estimates from it, and from the frames counted one by one to the end.
#pragma once
#include <cstdint>

#include "platform/byte_source.h"
#include "mp3/frame_header.h"
#include "mp3/stream_tag.h"
#include "tags/trailing_tags.h"

namespace decode {

struct StreamLayout {
  int64_t fileBytes = 0;
  uint32_t leadingTagBytes = 0;  // the ID3v2 tags at the start, by their declared sizes
  // The bytes behind the leading tags announce another format: no MP3, whatever chance
  // headers it holds. Nothing further is located.
  bool otherFormat = false;
  // The audio's first byte: behind the leading tags, at the data of a WAVE file of MPEG
  // audio, or behind a run of zero bytes of any length; fileBytes when only zeros follow.
  int64_t audioStart = 0;
  // Where the first read of at most kFileReadBytes that shows audioStart begins: behind
  // the leading tags, or at audioStart when a whole read of zeros lies before it. The
  // probe decodes what this read holds from audioStart on.
  int64_t firstReadStart = 0;
  tags::TrailingTags trailing;  // none reaching before audioStart
  int64_t audioEnd = 0;         // trailing.tagsStart: no tag is fed or counted as audio
  // A Xing, Info or VBRI header in the first kFileReadBytes at audioStart (its
  // frameOffset counted from there), for the open: the first frame of any kind decides.
  mp3::StreamTag header;
  // Where the open feeds the decoder from: audioStart, or the header frame when there is
  // one (behind it when it is a VBRI one, which the decoder would take for audio).
  int64_t feedStart = 0;
  // Where the stream that the header announces ends, when frames of its kind follow there
  // (two recordings joined); -1 when nothing follows, the header gives no bytes or the
  // file is cut short.
  int64_t joinedStart = -1;

  int64_t audioBytes() const { return audioEnd - audioStart; }
};

StreamLayout LocateStream(platform::ByteSource& file);

// The frames that the decoder plays from a first frame on, counted by their headers: one
// stream, and behind it any stream of another bitrate, rate, channel count or layer that
// starts right where the one before ends (files joined end to end), as the mpg123 program
// plays on into it. A frame that the end cuts short is not counted: no decoder plays it.
struct WalkedFrames {
  uint64_t frames = 0;
  // Samples per channel of every frame, each joined stream's at the output rate (the
  // first frame's: a later stream at another rate comes out resampled to it).
  uint64_t samples = 0;
  uint64_t leadingSamples = 0;  // of the first leadingFrames frames alone
  int64_t bytes = 0;            // of the frames counted
  // The walk reached the end: nothing is left behind the last whole frame but the start
  // of one that the end cuts short. Else something that is no frame stopped it (damage,
  // zeros, junk) and the frames behind that are not known.
  bool reachedEnd = false;
  mp3::FrameHeader first;  // the first frame's, with its length when it is free format
};

WalkedFrames WalkFrames(platform::ByteSource& file, int64_t firstFrame, int64_t end,
                        uint64_t leadingFrames);

// From the start of the file, the bytes of the ID3v2 tags found there one behind the
// other (at most the file's length).
uint32_t LeadingId3v2Bytes(platform::ByteSource& file);

// The first byte at or behind from that is not zero: the start of the audio behind a run
// of zero bytes of any length; the file's length when the rest of it is all zeros.
int64_t SkipZeroRun(platform::ByteSource& file, int64_t from);

}  // namespace decode
