// The decoder kit over libmpg123's feed interface: a bounded input store, one frame per
// decode, 16-bit PCM in the first frame's format, and an end of input that the library
// itself does not have.
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/decoder.h"
#include "mp3/frame_header.h"

namespace codec {

namespace {

// Room for several of the largest frames (a free-format Layer III frame stays below
// 3000 bytes) plus the look-ahead at the next header the library wants, yet small enough
// that the store never holds much of a file.
constexpr uint32_t kStoreBytes = 16384;
// The library keeps an ID3v2 tag whole in its store until the tag has passed. A tag in
// the middle of a stream (the open path skips a leading one) may therefore make the
// store grow, but never past this.
constexpr uint32_t kMaxStoreBytes = 16u << 20;
// A decode call loops over frames that give no output and over the retry at the end of
// input; a frame comes within a few rounds or not at all.
constexpr int kMaxRoundsPerDecode = 8;
// Fed bytes pass through a buffer of this size on their way to the library, so that
// frame headers can be mended there (see Layer2Mend).
constexpr uint32_t kFeedPieceBytes = 4096;

// MPEG-1 Layer II, joint stereo: the mode extension gives the stereo bound, the first
// subband coded jointly (4, 8, 12 or 16). At 32 or 48 kbit/s a channel only 8 subbands
// are coded (12 at 32000 Hz); a bound at or above that limit codes every subband for
// each channel, which is plain stereo. The library decodes such a frame rightly but
// writes a line about it to stderr, whatever its quiet flag, so it gets the plain
// stereo header instead: mode 00, mode extension 00, all else kept. Other headers stay.
constexpr uint32_t Layer2Mend(uint32_t header) {
  mp3::FrameHeader parsed = mp3::ParseFrameHeader(header);
  if (!parsed.valid || parsed.freeFormat || !parsed.mpeg1() || parsed.layer != 2 ||
      parsed.mode != mp3::ChannelMode::kJointStereo) {
    return header;
  }
  constexpr uint32_t kLowTableMaxBps = 2 * 48000;
  if (parsed.bitrateBps > kLowTableMaxBps) return header;
  uint32_t stereoBound = 4 * (parsed.modeExtension + 1);
  uint32_t subbandLimit = parsed.rateHz == 32000 ? 12 : 8;
  if (stereoBound <= subbandLimit) return header;
  return header & ~0xf0u;
}

static_assert(Layer2Mend(0xfffd4074u) == 0xfffd4004u, "64 kbit/s, 44100 Hz, bound 16");
static_assert(Layer2Mend(0xfffd4054u) == 0xfffd4054u, "bound 8 is within the limit");
static_assert(Layer2Mend(0xfffd4874u) == 0xfffd4004u + 0x800u, "32000 Hz, bound 16 > 12");
static_assert(Layer2Mend(0xfffd4864u) == 0xfffd4864u, "32000 Hz, bound 12");
static_assert(Layer2Mend(0xfffda074u) == 0xfffda074u, "192 kbit/s codes 27 subbands");
static_assert(Layer2Mend(0xfffb4074u) == 0xfffb4074u, "Layer III is never touched");

}  // namespace

// Follows the frame chain through the fed bytes to find the headers to mend: once a
// chain is confirmed (a header where the previous frame ends) only headers at frame
// starts are looked at, so audio data that happens to look like a header is left alone.
struct HeaderTracker {
  uint32_t window = 0;        // the last four bytes fed, the newest lowest
  uint64_t position = 0;      // bytes fed so far
  uint64_t nextHeader = 0;    // where the next frame starts, when tracking
  bool tracking = false;
  bool confirmed = false;
  // Free format: the last free-format header seen while its stream's length was not
  // known, and that length without padding once a second header gave it.
  uint32_t freeHeader = 0;
  uint64_t freeHeaderStart = 0;
  uint32_t freeBaseBytes = 0;
};

struct Decoder {
  mpg123_handle* handle = nullptr;
  HeaderTracker tracker;
  unsigned char piece[kFeedPieceBytes];
  StreamInfo info{};
  uint32_t storeBytes = kStoreBytes;
  int encoding = MPG123_ENC_SIGNED_16;
  bool endOfInput = false;
  bool lookAheadDropped = false;
  bool formatFixed = false;
  int32_t firstLayer = 0;
};

namespace {

DecoderStatus StatusOfLibraryError(mpg123_handle* handle) {
  return mpg123_errcode(handle) == MPG123_OUT_OF_MEM ? kDecoderOutOfMemory
                                                     : kDecoderDecodeError;
}

uint32_t StoreFill(Decoder* decoder) {
  long fill = 0;
  double unused = 0;
  if (mpg123_getstate(decoder->handle, MPG123_BUFFERFILL, &fill, &unused) != MPG123_OK ||
      fill < 0) {
    return decoder->storeBytes;
  }
  return static_cast<uint32_t>(fill);
}

// From the first frame on, the output keeps that frame's rate and channel count: the
// host was told that format, so a later frame in another one (a stream that switches
// rate or channel mode) is converted by the library instead of changing the format
// under the host's feet.
DecoderStatus FixOutputFormat(Decoder* decoder) {
  long rateHz = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(decoder->handle, &rateHz, &channels, &encoding) != MPG123_OK) {
    return StatusOfLibraryError(decoder->handle);
  }
  mpg123_format_none(decoder->handle);
  if (mpg123_format(decoder->handle, rateHz, channels, encoding) != MPG123_OK) {
    return StatusOfLibraryError(decoder->handle);
  }
  decoder->formatFixed = true;
  return kDecoderOk;
}

// The library's Layer II decoder writes a line to stderr, whatever its quiet flag, for a
// joint-stereo frame whose stereo bound (4, 8, 12 or 16 subbands) lies above the frame's
// subband limit. Only MPEG-1 frames of at most 48 kbit/s a channel have a limit that low
// (8 subbands, or 12 at 32000 Hz); such a frame is not decoded but reported as failed.
bool WritesToStderr(const mpg123_frameinfo2& frame) {
  if (frame.layer != 2 || frame.version != MPG123_1_0 || frame.mode != MPG123_M_JOINT) {
    return false;
  }
  constexpr int kLowTableMaxKbps = 2 * 48;
  if (frame.bitrate <= 0 || frame.bitrate > kLowTableMaxKbps) return false;
  int stereoBound = 4 * (frame.mode_ext + 1);
  int subbandLimit = frame.rate == 32000 ? 12 : 8;
  return stereoBound > subbandLimit;
}

void RecordFrame(Decoder* decoder, const mpg123_frameinfo2& frame) {
  long rateHz = 0;
  int channels = 0;
  int encoding = 0;
  mpg123_getformat(decoder->handle, &rateHz, &channels, &encoding);
  StreamInfo& info = decoder->info;
  info.layer = frame.layer;
  info.channels = channels;
  info.sampleRateHz = static_cast<int32_t>(rateHz);
  info.frameBytes = frame.framesize > 0 ? static_cast<uint32_t>(frame.framesize) : 0;
  off_t offset = mpg123_framepos(decoder->handle);
  info.frameOffset = offset > 0 ? static_cast<uint32_t>(offset) : 0;
  if (frame.bitrate > 0) {
    info.bitrateBps = frame.bitrate * 1000;
  } else {
    // Free format: the header carries no bitrate, the frame's length gives it.
    auto samples = static_cast<int32_t>(
        mp3::SamplesPerFrame(static_cast<uint32_t>(frame.layer), frame.version == MPG123_1_0));
    info.bitrateBps = static_cast<int32_t>(static_cast<int64_t>(info.frameBytes) * 8 *
                                           frame.rate / samples);
  }
}

}  // namespace

namespace {

// Mends the header in the tracker's window, whose last byte is stored at byte.
void MendWindow(HeaderTracker& tracker, unsigned char& byte) {
  uint32_t mended = Layer2Mend(tracker.window);
  if (mended == tracker.window) return;
  byte = static_cast<unsigned char>(mended);
  tracker.window = mended;
}

// The length of the frame whose header fills the tracker's window (starting at start):
// from the header, or for a free-format one from the length its stream's headers gave.
// 0 when the window holds no header, or a free-format one of a length not yet known;
// such a header is remembered, so that the next of its stream gives the length.
uint32_t WindowFrameBytes(HeaderTracker& tracker, uint64_t start) {
  uint32_t word = tracker.window;
  mp3::FrameHeader header = mp3::ParseFrameHeader(word);
  if (!header.valid || !header.freeFormat) return header.frameBytes;  // 0 when no header
  mp3::FrameHeader last = mp3::ParseFrameHeader(tracker.freeHeader);
  bool sameStream = mp3::SameStream(header, last);
  if (sameStream && tracker.freeBaseBytes == 0) {
    // The distance from the last header is that frame's length, its padding included.
    uint64_t distance = start - tracker.freeHeaderStart;
    if (distance <= mp3::kMaxFreeFormatFrameBytes) {
      tracker.freeBaseBytes = mp3::FreeFormatBaseBytes(last, static_cast<uint32_t>(distance));
    }
  }
  if (sameStream && tracker.freeBaseBytes != 0) {
    return mp3::ParseFrameHeader(word, tracker.freeBaseBytes).frameBytes;
  }
  tracker.freeHeader = word;
  tracker.freeHeaderStart = start;
  tracker.freeBaseBytes = 0;
  return 0;
}

// Steps the tracker over one fed byte (already stored at byte) and mends the header that
// ends with it where Layer2Mend says so. Free-format streams are followed too: in one,
// a chain is never confirmed otherwise, and every pattern in its audio data that reads
// as a Layer II header would be mended, changing the data.
void TrackByte(HeaderTracker& tracker, unsigned char& byte) {
  tracker.window = mp3::HeaderWordAfter(tracker.window, byte);
  uint64_t position = tracker.position++;
  if (position < 3) return;
  uint64_t start = position - 3;  // first byte of the four in the window
  if (tracker.confirmed && start < tracker.nextHeader) return;  // inside a frame
  uint32_t frameBytes = WindowFrameBytes(tracker, start);
  if (tracker.tracking && start == tracker.nextHeader) {
    tracker.tracking = tracker.confirmed = frameBytes != 0;  // not a header there: lost
    if (frameBytes == 0) return;
    tracker.nextHeader = start + frameBytes;
    MendWindow(tracker, byte);
    return;
  }
  // Searching, or inside the first frame of a chain not yet confirmed: a header found
  // is mended all the same, since the library may take it.
  if (frameBytes == 0) return;
  MendWindow(tracker, byte);
  if (!tracker.tracking) {
    tracker.tracking = true;
    tracker.nextHeader = start + frameBytes;
  }
}

}  // namespace

DecoderStatus DecoderCreate(Decoder** decoder, int32_t rateShift, int32_t eightBit,
                            int32_t mono) {
  if (decoder == nullptr) return kDecoderBadParameter;
  *decoder = nullptr;
  if (rateShift != 0) return kDecoderBadParameter;
  Decoder* created = new (std::nothrow) Decoder;
  if (created == nullptr) return kDecoderOutOfMemory;
  int error = MPG123_OK;
  created->handle = mpg123_new(nullptr, &error);
  if (created->handle == nullptr) {
    delete created;
    return kDecoderOutOfMemory;
  }
  mpg123_handle* handle = created->handle;
  long flags = 0;
  double unused = 0;
  mpg123_getparam(handle, MPG123_FLAGS, &flags, &unused);
  // Quiet: nothing on stderr. No gapless trimming: every decoded sample comes out, as
  // the mpg123 program gives it with --no-gapless.
  flags = (flags | MPG123_QUIET) & ~static_cast<long>(MPG123_GAPLESS);
  created->encoding = eightBit ? MPG123_ENC_UNSIGNED_8 : MPG123_ENC_SIGNED_16;
  int channelSet = mono ? MPG123_MONO : MPG123_MONO | MPG123_STEREO;
  bool ready = mpg123_param(handle, MPG123_FLAGS, flags, 0) == MPG123_OK &&
               mpg123_format_none(handle) == MPG123_OK;
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; ready && i < rateCount; ++i) {
    ready = mpg123_format(handle, rates[i], channelSet, created->encoding) == MPG123_OK;
  }
  ready = ready && mpg123_open_feed(handle) == MPG123_OK;
  if (!ready) {
    DecoderRelease(created);
    return kDecoderOutOfMemory;
  }
  *decoder = created;
  return kDecoderOk;
}

DecoderStatus DecoderRelease(Decoder* decoder) {
  if (decoder == nullptr) return kDecoderInvalidHandle;
  if (decoder->handle != nullptr) mpg123_delete(decoder->handle);
  delete decoder;
  return kDecoderOk;
}

DecoderStatus DecoderGetWanted(Decoder* decoder, uint32_t* wanted) {
  if (decoder == nullptr) return kDecoderInvalidHandle;
  if (wanted == nullptr) return kDecoderBadParameter;
  uint32_t fill = StoreFill(decoder);
  *wanted = decoder->endOfInput || fill >= decoder->storeBytes ? 0
                                                               : decoder->storeBytes - fill;
  return kDecoderOk;
}

DecoderStatus DecoderFeed(Decoder* decoder, const void* data, uint32_t bytes,
                          uint32_t* taken) {
  if (decoder == nullptr) return kDecoderInvalidHandle;
  if (taken == nullptr || (data == nullptr && bytes != 0)) return kDecoderBadParameter;
  *taken = 0;
  uint32_t room = 0;
  DecoderGetWanted(decoder, &room);
  uint32_t count = std::min(bytes, room);
  if (count == 0) return kDecoderOk;
  const auto* bytes8 = static_cast<const unsigned char*>(data);
  for (uint32_t done = 0; done < count;) {
    uint32_t piece = std::min(count - done, kFeedPieceBytes);
    std::memcpy(decoder->piece, bytes8 + done, piece);
    for (uint32_t i = 0; i < piece; ++i) TrackByte(decoder->tracker, decoder->piece[i]);
    if (mpg123_feed(decoder->handle, decoder->piece, piece) != MPG123_OK) {
      *taken = done;
      return StatusOfLibraryError(decoder->handle);
    }
    done += piece;
  }
  *taken = count;
  return kDecoderOk;
}

DecoderStatus DecoderSetEndOfInput(Decoder* decoder) {
  if (decoder == nullptr) return kDecoderInvalidHandle;
  decoder->endOfInput = true;
  return kDecoderOk;
}

const StreamInfo* DecoderGetInfo(Decoder* decoder) {
  return decoder == nullptr ? nullptr : &decoder->info;
}

DecoderStatus DecoderDecode(Decoder* decoder, void* output, uint32_t limitBytes,
                            uint32_t* produced) {
  if (decoder == nullptr) return kDecoderInvalidHandle;
  if (produced == nullptr) return kDecoderBadParameter;
  *produced = 0;
  if (output == nullptr) return kDecoderBadParameter;
  mpg123_handle* handle = decoder->handle;
  for (int round = 0; round < kMaxRoundsPerDecode; ++round) {
    // The next frame is parsed first and decoded only once it passed the checks below.
    int result = mpg123_framebyframe_next(handle);
    if (result == MPG123_NEW_FORMAT) {
      if (!decoder->formatFixed) {
        DecoderStatus fixed = FixOutputFormat(decoder);
        if (fixed != kDecoderOk) return fixed;
      }
      result = MPG123_OK;
    }
    if (result == MPG123_NEED_MORE) {
      if (!decoder->endOfInput) {
        // A store that is full yet not enough holds an ID3v2 tag in the middle of the
        // stream: let it grow so the tag can pass. Past the largest store the stream
        // cannot go on: it ends there.
        if (StoreFill(decoder) >= decoder->storeBytes) {
          if (decoder->storeBytes >= kMaxStoreBytes) {
            decoder->endOfInput = decoder->lookAheadDropped = true;
            return kDecoderEndOfStream;
          }
          decoder->storeBytes *= 2;
        }
        return kDecoderNeedData;
      }
      // The library releases the first frame only once it has seen the next header;
      // with no more input coming, that look-ahead is dropped so a stream of one frame
      // still decodes.
      if (decoder->lookAheadDropped) return kDecoderEndOfStream;
      decoder->lookAheadDropped = true;
      mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_NO_READAHEAD, 0);
      continue;
    }
    if (result == MPG123_DONE) return kDecoderEndOfStream;
    if (result != MPG123_OK) return StatusOfLibraryError(handle);

    mpg123_frameinfo2 frame{};
    if (mpg123_info2(handle, &frame) != MPG123_OK) return kDecoderDecodeError;
    // A damaged header can pass for a frame of another layer; decoded, it is garbage.
    if (decoder->firstLayer == 0) decoder->firstLayer = frame.layer;
    if (frame.layer != decoder->firstLayer) return kDecoderWrongLayer;
    if (WritesToStderr(frame)) return kDecoderDecodeError;

    off_t frameNumber = 0;
    unsigned char* audio = nullptr;
    size_t audioBytes = 0;
    result = mpg123_framebyframe_decode(handle, &frameNumber, &audio, &audioBytes);
    if (result != MPG123_OK) return StatusOfLibraryError(handle);
    if (audioBytes == 0) continue;
    if (audioBytes > limitBytes) return kDecoderOutputTooSmall;
    std::memcpy(output, audio, audioBytes);
    *produced = static_cast<uint32_t>(audioBytes);
    RecordFrame(decoder, frame);
    return kDecoderOk;
  }
  return kDecoderDecodeError;
}

}  // namespace codec
