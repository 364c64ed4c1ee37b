// The probe: does a file hold MPEG audio? One read and one decode, then a check that
// the decoded frame is the first of a chain of frames and not a chance pattern.
#include <cstring>

#include "decode/file_tags.h"
#include "decode/input_context.h"
#include "decode/mpeg_header.h"
#include "platform/files.h"

namespace decode {

namespace {

using platform::FileHandle;
using platform::MemHandle;

// Frames that a decode accepts in non-audio data (noise, quiet PCM, random bytes) are
// chance patterns; the two headers after a real frame sit exactly where its length
// says. A stream that ends (at the end of the file or at an ID3v1 tag) before those
// headers ends where its frames say, but a lone frame only counts where the audio
// starts: behind junk, a chance header whose length happens to reach the end of the
// file is too likely. Free format carries no length in its header and cannot be checked
// this way, so it is not claimed.
bool FramesFollowOn(FileHandle file, int32_t fileBytes, int64_t audioStart, int64_t firstFrame) {
  int64_t tagStart = -1;
  uint8_t marker[3];
  if (fileBytes > static_cast<int32_t>(kId3v1TagBytes) &&
      platform::FileSeek(file, fileBytes - static_cast<int32_t>(kId3v1TagBytes),
                         platform::SeekOrigin::Begin) >= 0 &&
      platform::FileRead(file, marker, 3) == 3 && std::memcmp(marker, "TAG", 3) == 0) {
    tagStart = fileBytes - static_cast<int64_t>(kId3v1TagBytes);
  }
  constexpr int kFramesChecked = 3;  // the decoded frame and the two after it
  MpegHeader first{};
  int64_t position = firstFrame;
  for (int frame = 0; frame < kFramesChecked; ++frame) {
    bool streamEnds = position == fileBytes || position == tagStart;
    if (frame > 0 && streamEnds) return frame > 1 || firstFrame == audioStart;
    uint8_t bytes[4];
    if (position + 4 > fileBytes ||
        platform::FileSeek(file, static_cast<int32_t>(position), platform::SeekOrigin::Begin) !=
            position ||
        platform::FileRead(file, bytes, 4) != 4) {
      return false;
    }
    MpegHeader header = ParseMpegHeader(uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                                        uint32_t{bytes[2]} << 8 | bytes[3]);
    if (!header.valid) return false;
    if (frame == 0) {
      first = header;
    } else if (header.version != first.version || header.layer != first.layer ||
               header.rateHz != first.rateHz) {
      return false;
    }
    position += header.frameBytes;
  }
  return true;
}

uint32_t ProbeOpenedFile(FileHandle file, uint8_t* input, uint8_t* pcm) {
  int32_t fileBytes = platform::FileSeek(file, 0, platform::SeekOrigin::End);
  if (fileBytes <= 0) return 0;
  // A leading ID3v2 tag (cover art can make it large) is no audio: start behind it.
  uint32_t start = SkipLeadingId3v2(file, fileBytes);
  int32_t got = platform::FileRead(file, input, kFileReadBytes);
  if (got <= 0) return 0;

  codec::Decoder* decoder = nullptr;
  if (!codec::IsGood(codec::DecoderCreate(&decoder, 0, 0, 0))) return 0;
  uint32_t result = 0;
  uint32_t taken = 0;
  codec::DecoderStatus status =
      codec::DecoderFeed(decoder, input, static_cast<uint32_t>(got), &taken);
  if (codec::IsGood(status) && taken != 0) {
    // The read holds the whole rest of the file: say so, or a stream of one frame would
    // wait for a next header that never comes.
    if (start + static_cast<uint32_t>(got) >= static_cast<uint32_t>(fileBytes) &&
        taken == static_cast<uint32_t>(got)) {
      codec::DecoderSetEndOfInput(decoder);
    }
    uint32_t produced = 0;
    status = codec::DecoderDecode(decoder, pcm, kDecodeLimitBytes, &produced);
    if (codec::IsGood(status) && produced != 0) {
      int64_t firstFrame = int64_t{start} + codec::DecoderGetInfo(decoder)->frameOffset;
      result = FramesFollowOn(file, fileBytes, start, firstFrame) ? 1 : 0;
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
