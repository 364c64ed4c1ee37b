// WAV files for vrlhost: reading PCM (libsndfile does the sample formats) together with
// the song information of LIST/INFO and DISP chunks, and writing 16-bit PCM WAV files
// that carry such chunks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace host {

// One chunk of song information as the plug-in exchanges it: list type "INFO" with a
// text chunk, or "WAVE" with the DISP chunk.
struct SongItem {
  std::string listType;
  std::string chunkId;
  std::vector<uint8_t> data;  // the chunk's bytes; INFO texts end with a zero byte
};

// The LIST/INFO and DISP chunks of a RIFF WAVE file, in file order. An unreadable or
// malformed chunk structure yields what was found before it.
std::vector<SongItem> ReadSongItems(const std::string& path);

class WavReader {
 public:
  WavReader() = default;
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;
  ~WavReader();

  // false with a one-line reason when the file is not a WAV file vrlhost can convert.
  bool Open(const std::string& path, std::string& error);

  int rateHz() const { return rateHz_; }
  int channels() const { return channels_; }
  // 32-bit float files are handed on as floats; every integer width as 16-bit.
  bool isFloat() const { return isFloat_; }
  int bytesPerSample() const { return isFloat_ ? 4 : 2; }
  int64_t frames() const { return frames_; }

  // Reads up to maxFrames interleaved sample frames (16-bit integers, or floats on the
  // 16-bit scale) into out; the number of frames read, 0 at the end.
  int64_t Read(void* out, int64_t maxFrames);

 private:
  SNDFILE* file_ = nullptr;
  int rateHz_ = 0;
  int channels_ = 0;
  bool isFloat_ = false;
  int64_t frames_ = 0;
};

// Writes a 16-bit PCM WAV file: the song items go into a LIST/INFO chunk and a DISP
// chunk ahead of the data; the sizes are settled by Finish.
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  bool Open(const std::string& path, int rateHz, int channels,
            const std::vector<SongItem>& items);
  bool Write(const void* data, size_t bytes);
  bool Finish();

 private:
  FILE* file_ = nullptr;
  long dataSizeOffset_ = 0;
  uint64_t dataBytes_ = 0;
};

}  // namespace host
