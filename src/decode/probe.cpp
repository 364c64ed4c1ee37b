// The probe: does a file hold MPEG audio? Files that announce another format are
// refused at once; otherwise one read and one decode, then a check that the decoded
// frame belongs to a chain of frames and not to a chance pattern.
#include <algorithm>
#include <cstring>

#include "platform/byte_source.h"
#include "decode/file_tags.h"
#include "decode/input_context.h"
#include "decode/stream_evidence.h"
#include "decode/stream_layout.h"
#include "frame/byte_order.h"
#include "mp3/frame_header.h"
#include "mp3/stream_tag.h"
#include "platform/files.h"

namespace decode {

namespace {

using platform::FileHandle;
using platform::MemHandle;

// Where the audio starts, at the start of the file (behind its ID3v2 tags), a stream
// needs three frames that follow one another, or fewer that end exactly where the file
// or a trailing tag does. Behind junk a chain is far more likely to be chance (program
// code holds jump tables whose instructions read as Layer I headers 64 bytes apart), so
// there it must be Layer II or III, begin within the first 4096 bytes (what a cut-off
// frame or a broken tag leaves in front of real audio) and run for eight frames, or for
// two up to the end of the stream. A free-format header gives no length to check: the
// decoder learns it from the distance to the next like header, so any record that
// repeats with a header-like start would pass. Such a stream must therefore begin where
// the audio starts and run for eight frames (or end sooner, as above).
constexpr int kFramesAtStart = 3;
// The open, which plays what a host hands it, takes two frames in a row where the audio
// starts, as short recordings with damage behind them have (the mpg123 program plays
// them); a chance pair at that very place is no likelier than a chance signature.
constexpr int kOpenFramesAtStart = 2;
constexpr int kFramesBehindJunk = 8;
constexpr int kEndingFramesBehindJunk = 2;
constexpr int64_t kMaxJunkBytes = 4096;
// The decoder passes over a Xing/Info frame without a word, so a stream that begins with
// one is first decoded at its second frame; one more frame covers a first frame that
// does not decode.
constexpr int kFramesPassedAtStart = 2;
// Enough of a frame to see a Xing/Info header (behind 32 bytes of side information and
// a CRC) with its frame count, or a VBRI header.
constexpr uint32_t kStreamHeaderProbeBytes = 64;

constexpr uint32_t kApeTagVersion1 = 1000;
constexpr uint32_t kApeTagVersion2 = 2000;

// A frame header as the chain check takes it: one that gives the length to the next
// frame, with no reserved emphasis. A free-format header carries no length: the
// stream's frame length without padding, learned from the decoder, gives it.
mp3::FrameHeader ParseChainHeader(const uint8_t* bytes, uint32_t freeFrameBytes) {
  constexpr uint32_t kEmphasisReserved = 2;
  mp3::FrameHeader header = mp3::ParseFrameHeader(bytes, freeFrameBytes);
  if (header.frameBytes == 0 || header.emphasis == kEmphasisReserved) header.valid = false;
  return header;
}

mp3::FrameHeader HeaderAt(platform::ByteSource& file, int64_t position, uint32_t freeFrameBytes) {
  uint8_t bytes[mp3::kHeaderBytes];
  if (!file.ReadAll(position, bytes, sizeof(bytes))) return mp3::FrameHeader{};
  return ParseChainHeader(bytes, freeFrameBytes);
}

bool Matches(platform::ByteSource& file, int64_t position, const char* marker, uint32_t bytes) {
  uint8_t found[16];
  return bytes <= sizeof(found) && file.ReadAll(position, found, bytes) &&
         std::memcmp(found, marker, bytes) == 0;
}

// Whether the stream ends at position: where the audio ends, or where a tag that follows
// the audio begins (an ID3v1 tag ending the file, an APE tag with its header, a Lyrics3
// block, an appended ID3v2 tag), found by its first bytes.
bool StreamEndsAt(platform::ByteSource& file, int64_t audioEnd, int64_t position) {
  if (position == audioEnd || position == file.Size()) return true;
  int64_t left = file.Size() - position;
  if (Matches(file, position, "TAG", 3)) return left == static_cast<int64_t>(kId3v1TagBytes);
  uint8_t ape[12];
  if (file.ReadAll(position, ape, sizeof(ape)) && std::memcmp(ape, "APETAGEX", 8) == 0) {
    uint32_t version = frame::LittleEndian32(ape + 8);
    return version == kApeTagVersion1 || version == kApeTagVersion2;
  }
  if (Matches(file, position, "LYRICSBEGIN", 11)) return true;
  uint8_t id3v2[10];
  if (file.ReadAll(position, id3v2, sizeof(id3v2))) {
    uint32_t tagBytes = Id3v2TagBytes(id3v2);
    return tagBytes != 0 && tagBytes <= left;
  }
  return false;
}

// Whether the bytes hold anything the decoder could take for a frame header. Most files
// that are not audio (text above all) hold none, and the search for one is cheaper here
// than in the decoder.
bool HoldsHeaderCandidate(const uint8_t* bytes, uint32_t count) {
  constexpr uint32_t kAnyFreeFrameBytes = 1;
  for (uint32_t at = 0; at + 4 <= count; ++at) {
    const void* sync = std::memchr(bytes + at, 0xff, count - 3 - at);
    if (sync == nullptr) return false;
    at = static_cast<uint32_t>(static_cast<const uint8_t*>(sync) - bytes);
    if (ParseChainHeader(bytes + at, kAnyFreeFrameBytes).valid) return true;
  }
  return false;
}

// Whether the audio starts with a Xing, Info or VBRI frame of the decoded stream that
// one more frame of it follows. That is evidence enough: such a header at that very
// place is no chance, and a file damaged right behind it is still played by every other
// reader.
bool StartsWithStreamHeader(platform::ByteSource& file, int64_t audioStart, const mp3::FrameHeader& decoded) {
  if (decoded.freeFormat) return false;
  mp3::FrameHeader first = HeaderAt(file, audioStart, 0);
  if (!mp3::SameStream(first, decoded)) return false;
  uint8_t frame[kStreamHeaderProbeBytes];
  uint32_t bytes = std::min(first.frameBytes, kStreamHeaderProbeBytes);
  return file.ReadAll(audioStart, frame, bytes) && mp3::IsStreamTagFrame(frame, bytes) &&
         mp3::SameStream(HeaderAt(file, audioStart + first.frameBytes, 0), decoded);
}

}  // namespace

bool IsMpegStream(platform::ByteSource& file, int64_t audioStart, int64_t audioEnd,
                  int64_t firstFrame, uint32_t frameBytes, JunkRule junkRule) {
  uint8_t bytes[mp3::kHeaderBytes];
  if (!file.ReadAll(firstFrame, bytes, sizeof(bytes))) return false;
  uint32_t freeFrameBytes = mp3::FreeFormatBaseBytes(mp3::ParseFrameHeader(bytes), frameBytes);
  mp3::FrameHeader decoded = ParseChainHeader(bytes, freeFrameBytes);
  if (!decoded.valid) return false;
  // The decoder may have passed over damage behind the first frames; their header
  // frame at the start still shows the stream.
  if (StartsWithStreamHeader(file, audioStart, decoded)) return true;

  // Does the stream begin where the audio does, with frames the decoder passed over?
  int64_t streamStart = firstFrame;
  int64_t position = audioStart;
  for (int frame = 0; frame < kFramesPassedAtStart && position < firstFrame; ++frame) {
    mp3::FrameHeader header = HeaderAt(file, position, freeFrameBytes);
    if (!mp3::SameStream(header, decoded)) break;
    position += header.frameBytes;
    if (position == firstFrame) streamStart = audioStart;
  }
  bool atStart = streamStart == audioStart;
  if (!atStart && junkRule == JunkRule::kProbe &&
      (decoded.layer == 1 || decoded.freeFormat || firstFrame - audioStart > kMaxJunkBytes)) {
    return false;
  }

  int framesAtStart = junkRule == JunkRule::kProbe ? kFramesAtStart : kOpenFramesAtStart;
  int framesNeeded = atStart && !decoded.freeFormat ? framesAtStart : kFramesBehindJunk;
  int endingFramesNeeded = atStart ? 1 : kEndingFramesBehindJunk;
  position = streamStart;
  for (int frames = 0; frames < framesNeeded; ++frames) {
    if (frames > 0 && StreamEndsAt(file, audioEnd, position)) return frames >= endingFramesNeeded;
    mp3::FrameHeader header = HeaderAt(file, position, freeFrameBytes);
    if (!mp3::SameStream(header, decoded)) return false;
    // A last frame that the end of the file cuts short (a download that stopped) ends
    // the chain there, as if the stream ended with the frames before it.
    if (frames > 0 && position + header.frameBytes > audioEnd) return frames >= endingFramesNeeded;
    position += header.frameBytes;
  }
  return true;
}

namespace {

uint32_t ProbeOpenedFile(FileHandle handle, uint8_t* input, uint8_t* pcm) {
  int32_t fileBytes = platform::MeasureFile(handle);
  if (fileBytes <= 0) return 0;
  platform::FileByteSource fileSource(handle, fileBytes);
  platform::CachedByteSource file(fileSource);
  // The audio begins behind the leading ID3v2 tags (cover art can make them large) and
  // the zero bytes some writers leave in front of the first frame, however many; in a
  // WAVE file of MPEG audio, at its data. Behind the zeros the stream needs the evidence
  // it needs at the start of a file.
  StreamLayout layout = LocateStream(file);
  if (layout.otherFormat) return 0;
  uint32_t got = file.ReadAt(layout.firstReadStart, input, kFileReadBytes);
  if (got == 0) return 0;
  // The tags behind the audio are not fed: the decoder would take a stream of one frame
  // followed by a tag for a chance header and pass over it.
  int64_t audioStart = layout.audioStart;
  int64_t audioEnd = layout.audioEnd;
  int64_t feedEnd = std::min(layout.firstReadStart + got, audioEnd);
  if (feedEnd <= audioStart) return 0;
  const uint8_t* feed = input + (audioStart - layout.firstReadStart);
  uint32_t feedBytes = static_cast<uint32_t>(feedEnd - audioStart);
  if (!HoldsHeaderCandidate(feed, feedBytes)) return 0;

  codec::Decoder* decoder = nullptr;
  if (!codec::IsGood(codec::DecoderCreate(&decoder, 0, 0, 0))) return 0;
  uint32_t result = 0;
  uint32_t taken = 0;
  codec::DecoderStatus status = codec::DecoderFeed(decoder, feed, feedBytes, &taken);
  if (codec::IsGood(status) && taken != 0) {
    // The read holds all of the audio: say so, or a stream of one frame would wait for a
    // next header that never comes.
    if (feedEnd == audioEnd && taken == feedBytes) codec::DecoderSetEndOfInput(decoder);
    uint32_t produced = 0;
    status = codec::DecoderDecode(decoder, pcm, kDecodeLimitBytes, &produced);
    if (codec::IsGood(status) && produced != 0) {
      const codec::StreamInfo* info = codec::DecoderGetInfo(decoder);
      result = IsMpegStream(file, audioStart, audioEnd, audioStart + info->frameOffset,
                            info->frameBytes, JunkRule::kProbe)
                   ? 1
                   : 0;
    }
  }
  codec::DecoderRelease(decoder);
  return result;
}

}  // namespace

uint32_t ProbeFile(const char* fileName) {
  FileHandle file = platform::FileOpenRead(fileName);
  if (file == platform::kInvalidFile) return 0;
  uint32_t result = 0;
  MemHandle inputHandle = platform::MemAlloc(kFileReadBytes);
  MemHandle pcmHandle = platform::MemAlloc(kPcmBufferBytes);
  auto* input = static_cast<uint8_t*>(platform::MemLock(inputHandle));
  auto* pcm = static_cast<uint8_t*>(platform::MemLock(pcmHandle));
  if (input != nullptr && pcm != nullptr) result = ProbeOpenedFile(file, input, pcm);
  if (input != nullptr) platform::MemUnlock(inputHandle);
  if (pcm != nullptr) platform::MemUnlock(pcmHandle);
  if (inputHandle != 0) platform::MemFree(inputHandle);
  if (pcmHandle != 0) platform::MemFree(pcmHandle);
  platform::FileClose(file);
  return result;
}

}  // namespace decode
