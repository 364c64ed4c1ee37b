// The layout of an MP3 file, found by reads at offsets: leading tags forwards from the
// start, trailing tags backwards from the end, the header frame at the audio's start.
#include "decode/stream_layout.h"

#include <algorithm>

#include "decode/file_signatures.h"
#include "decode/input_context.h"
#include "mp3/frame_header.h"
#include "tags/id3v2_tag.h"

namespace decode {

namespace {

// Where the stream that the header announces ends, counted from the audio's start, when
// frames of the same kind follow there (two recordings joined, the second played on as
// the mpg123 program plays it); -1 when nothing follows or the header gives no bytes.
int64_t FramesBehindAnnouncedEnd(platform::ByteSource& file, const mp3::StreamTag& header, int64_t audioStart,
                                 int64_t audioBytes) {
  if (header.streamBytes == 0 || header.cutOff) return -1;
  int64_t end = int64_t{header.frameOffset} + header.streamBytes;
  if (end + 4 > audioBytes) return -1;
  uint8_t bytes[4] = {};
  if (!file.ReadAll(audioStart + end, bytes, sizeof(bytes))) return -1;
  // A header with a bitrate: a free-format one has no length to follow.
  mp3::FrameHeader next = mp3::ParseFrameHeader(bytes);
  return next.frameBytes != 0 && next.layer == 3 && next.rateHz == header.rateHz ? end : -1;
}

// The header at position, with its frame's length when it is free format: the distance
// to the next header of its stream, learned from the bytes there (freeFormatBytes keeps
// it for the stream's later frames).
mp3::FrameHeader WalkHeaderAt(platform::ByteSource& file, int64_t position, uint32_t& freeFormatBytes,
                              bool newStream) {
  uint8_t bytes[mp3::kHeaderBytes];
  if (!file.ReadAll(position, bytes, sizeof(bytes))) return mp3::FrameHeader{};
  mp3::FrameHeader header = mp3::ParseFrameHeader(bytes);
  if (!header.valid || !header.freeFormat) return header;
  if (newStream) {
    // Enough to see the frame's successor and the one behind that.
    uint8_t frame[2 * mp3::kMaxFreeFormatFrameBytes + 2 * mp3::kHeaderBytes];
    uint32_t got = file.ReadAt(position, frame, sizeof(frame));
    freeFormatBytes = mp3::FreeFormatBaseBytes(header, mp3::FreeFormatFrameBytes(frame, got, 0));
  }
  return mp3::ParseFrameHeader(bytes, freeFormatBytes);
}

}  // namespace

WalkedFrames WalkFrames(platform::ByteSource& file, int64_t firstFrame, int64_t end,
                        uint64_t leadingFrames) {
  WalkedFrames walked;
  mp3::FrameHeader stream;  // the stream of the frames behind the last stream change
  uint32_t freeFormatBytes = 0;
  uint32_t outRateHz = 0;
  uint64_t streamSamples = 0;  // at the stream's own rate
  // A stream's samples come out at the output rate: the resampler gives out as many as
  // the stream's duration holds.
  auto closeStream = [&] {
    if (stream.rateHz != 0) walked.samples += streamSamples * outRateHz / stream.rateHz;
    streamSamples = 0;
  };
  int64_t position = firstFrame;
  while (true) {
    // Less than a header left: no frame there, only the end of one cut short.
    if (end - position < int64_t{mp3::kHeaderBytes}) {
      walked.reachedEnd = true;
      break;
    }
    mp3::FrameHeader header = WalkHeaderAt(file, position, freeFormatBytes, false);
    if (!mp3::SameStream(stream, header)) {
      uint32_t streamFreeFormatBytes = 0;
      header = WalkHeaderAt(file, position, streamFreeFormatBytes, true);
      if (!header.valid || header.frameBytes == 0) break;
      // Another stream begins only where a frame of it follows, or the end does; the
      // first frame is the decoder's own, which it found in a chain.
      int64_t next = position + header.frameBytes;
      if (position != firstFrame && next < end) {
        uint32_t nextFreeFormatBytes = streamFreeFormatBytes;
        if (!mp3::SameStream(header, WalkHeaderAt(file, next, nextFreeFormatBytes, false))) break;
      }
      closeStream();
      stream = header;
      freeFormatBytes = streamFreeFormatBytes;
      if (outRateHz == 0) {
        outRateHz = header.rateHz;
        walked.first = header;
      }
    }
    if (header.frameBytes > end - position) {
      walked.reachedEnd = true;
      break;
    }
    ++walked.frames;
    streamSamples += header.samplesPerFrame;
    walked.bytes += header.frameBytes;
    position += header.frameBytes;
    if (walked.frames == leadingFrames) {
      closeStream();
      walked.leadingSamples = walked.samples;
    }
  }
  closeStream();
  if (walked.frames < leadingFrames) walked.leadingSamples = walked.samples;
  return walked;
}

uint32_t LeadingId3v2Bytes(platform::ByteSource& file) {
  // Tags may follow one another by the million (a file of empty ten-byte headers packs
  // some 500:1), so the headers are read a block at a time, not one read each.
  constexpr uint32_t kBlockBytes = 16384;
  uint8_t block[kBlockBytes];
  int64_t blockStart = 0;
  uint32_t blockFill = 0;
  const int64_t fileBytes = file.Size();
  int64_t skipped = 0;
  while (skipped < fileBytes) {
    if (skipped + tags::kId3v2HeaderBytes > blockStart + blockFill) {
      blockStart = skipped;
      blockFill = file.ReadAt(skipped, block, kBlockBytes);
      if (blockFill < tags::kId3v2HeaderBytes) break;
    }
    uint32_t tagBytes = tags::Id3v2TagBytes(block + (skipped - blockStart));
    if (tagBytes == 0) break;
    skipped += tagBytes;  // at most 10 + 2^28 + 10 bytes a tag
  }
  return static_cast<uint32_t>(std::min<int64_t>(skipped, std::max<int64_t>(fileBytes, 0)));
}

int64_t SkipZeroRun(platform::ByteSource& file, int64_t from) {
  int64_t fileBytes = file.Size();
  if (from < 0 || from >= fileBytes) return from;
  uint8_t buffer[4096];
  for (int64_t position = from; position < fileBytes;) {
    uint32_t got = file.ReadAt(position, buffer, sizeof(buffer));
    if (got == 0) break;
    uint8_t* end = buffer + got;
    uint8_t* nonZero = std::find_if(buffer, end, [](uint8_t byte) { return byte != 0; });
    if (nonZero != end) return position + (nonZero - buffer);
    position += got;
  }
  return fileBytes;
}

StreamLayout LocateStream(platform::ByteSource& file) {
  StreamLayout layout;
  layout.fileBytes = file.Size();
  layout.leadingTagBytes = LeadingId3v2Bytes(file);
  int64_t start = layout.leadingTagBytes;

  // The first read behind the tags shows another format, or the data of a WAVE file;
  // else the audio starts behind the zeros, in this read or further on.
  uint8_t read[kFileReadBytes];
  uint32_t got = file.ReadAt(start, read, kFileReadBytes);
  layout.audioStart = start;
  layout.firstReadStart = start;
  if (got != 0) {
    if (HasOtherFormatSignature(read, got)) {
      layout.otherFormat = true;
      return layout;
    }
    int64_t waveData = MpegWaveDataOffset(read, got);
    if (waveData > 0) {
      layout.audioStart = start + waveData;
    } else {
      layout.audioStart = SkipZeroRun(file, start);
      if (layout.audioStart - start >= kFileReadBytes) layout.firstReadStart = layout.audioStart;
    }
  }

  layout.trailing = tags::LocateTrailingTags(file, layout.audioStart);
  layout.audioEnd = layout.trailing.tagsStart;

  // The header frame, looked for in the first read at the audio's start.
  uint32_t request = static_cast<uint32_t>(
      std::min<int64_t>(std::max<int64_t>(layout.audioBytes(), 0), kFileReadBytes));
  got = request == 0 ? 0 : file.ReadAt(layout.audioStart, read, request);
  if (got != 0) layout.header = mp3::FindStreamTag(read, got, layout.audioBytes());
  layout.feedStart = layout.audioStart;
  if (layout.header.found) {
    // The decoder is given the header frame, whatever its kind, as the mpg123 program
    // is: it passes over a Xing/Info frame (whose bytes are no reservoir for the frames
    // behind it there either), so the frame behind it is no first frame, which the
    // decoder would drop where damage follows it; a VBRI frame is a frame of silence.
    const mp3::StreamTag& header = layout.header;
    layout.feedStart += header.frameOffset;
    int64_t end = FramesBehindAnnouncedEnd(file, header, layout.audioStart, layout.audioBytes());
    if (end >= 0) layout.joinedStart = layout.audioStart + end;
  }
  return layout;
}

}  // namespace decode
