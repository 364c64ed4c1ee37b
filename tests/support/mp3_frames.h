// A frame-header walker for MP3 byte streams: it steps from the first byte frame by frame
// and reports every header field, so tests can judge a stream without a decoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

enum class MpegVersion { Mpeg1, Mpeg2, Mpeg25 };

// Header mode field.
enum class ChannelMode { Stereo = 0, JointStereo = 1, DualChannel = 2, SingleChannel = 3 };

struct Mp3Frame {
  size_t offset = 0;
  MpegVersion version = MpegVersion::Mpeg1;
  int layer = 0;            // 1, 2 or 3
  bool crc = false;         // protection bit 0: a 16-bit CRC follows the header
  int bitrateKbps = 0;      // 0 for free format
  int rateHz = 0;
  bool padding = false;
  bool privateBit = false;
  ChannelMode mode = ChannelMode::Stereo;
  int modeExtension = 0;
  bool copyright = false;
  bool original = false;
  int emphasis = 0;
  size_t lengthBytes = 0;   // the whole frame, header included
  int samples = 0;          // per channel
};

struct Mp3Walk {
  std::vector<Mp3Frame> frames;
  bool hasId3v1 = false;  // the stream ended in a 128-byte "TAG" block
  // Empty when the walk reached the end exactly (or the tag); otherwise what stopped it.
  std::string error;
};

// Reads a header at p (4 bytes); false when it is none (no sync, reserved values, free
// format).
bool ParseMp3Header(const unsigned char* p, size_t offset, Mp3Frame* frame);

// Walks from the first byte: every frame must follow the previous one directly, and only
// a final ID3v1 tag may follow the last frame.
Mp3Walk WalkMp3Frames(const unsigned char* data, size_t size);
Mp3Walk WalkMp3Frames(const std::vector<unsigned char>& bytes);

// Checks how a Layer III stream lays out its main data, from each frame's side
// information: every frame's main data begins within the main-data bytes before its
// header (main_data_begin reaches back no further than the stream has), after the end
// of the frame before's, and the last ends within the stream. Empty when it holds, else
// the first frame where it does not.
std::string MainDataLayoutProblem(const std::vector<unsigned char>& bytes);

std::vector<unsigned char> ReadFileBytes(const std::string& path);

}  // namespace testing_support
