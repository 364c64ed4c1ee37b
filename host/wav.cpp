// WAV reading (samples through libsndfile, chunks by our own RIFF walk) and writing.
#include "host/wav.h"

#include <sndfile.h>

#include <cstring>

namespace host {
namespace {

// Moves samples and song information between WAV files and memory. ReadSongItems walks the RIFF
// chunks with its own file handle, apart from WavReader, which lets libsndfile decode the samples.
// WavWriter needs its calls in the order Open, Write as often as wanted, Finish: Open writes a
// header with zero sizes, Write counts the data bytes, and Finish goes back to fill the sizes in.
// Integers are put together byte by byte, so the machine's own byte order does not matter.
uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  PutLe16(out, v & 0xffff);
  PutLe16(out, v >> 16);
}

void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
  out.insert(out.end(), id, id + 4);
  // The size field leaves out the padding byte: a body of 5 bytes is recorded as 5 but takes 8 + 5
  // + 1 = 14 bytes in the file.
  PutLe32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);  // RIFF chunks start on even offsets
}

// The items of one LIST/INFO body (after the "INFO" type).
void ReadInfoList(const uint8_t* p, size_t size, std::vector<SongItem>& items) {
  size_t at = 0;
  while (at + 8 <= size) {
    uint32_t length = ReadLe32(p + at + 4);
    // The loop condition guarantees at + 8 <= size, so this subtraction cannot wrap. An item that
    // claims more than what is left ends the list, and the items before it are kept.
    if (length > size - at - 8) break;
    SongItem item{"INFO", std::string(reinterpret_cast<const char*>(p + at), 4),
                  std::vector<uint8_t>(p + at + 8, p + at + 8 + length)};
    // INFO texts are zero-terminated; a writer that left the zero out still gets one.
    while (!item.data.empty() && item.data.back() == 0) item.data.pop_back();
    item.data.push_back(0);
    items.push_back(std::move(item));
    // Steps over the padding byte of an odd item, so a length of 5 moves on by 14.
    at += 8 + length + (length & 1);
  }
}

}  // namespace

std::vector<SongItem> ReadSongItems(const std::string& path) {
  std::vector<SongItem> items;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return items;
  uint8_t header[12];
  if (std::fread(header, 1, 12, file) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
      std::memcmp(header + 8, "WAVE", 4) != 0) {
    std::fclose(file);
    return items;
  }
  // Song information is small; a chunk of more than this is not one we read into memory.
  constexpr uint32_t kLargestSongChunk = 1 << 20;
  uint8_t chunk[8];
  while (std::fread(chunk, 1, 8, file) == 8) {
    uint32_t length = ReadLe32(chunk + 4);
    bool isInfo = std::memcmp(chunk, "LIST", 4) == 0;
    bool isDisp = std::memcmp(chunk, "DISP", 4) == 0;
    // A LIST or DISP chunk over the limit falls through to the seek below and is skipped like any
    // other chunk.
    if ((isInfo || isDisp) && length <= kLargestSongChunk) {
      std::vector<uint8_t> body(length);
      // A chunk cut short by the end of the file is dropped whole; the items found earlier are
      // still returned.
      if (std::fread(body.data(), 1, length, file) != length) break;
      if (isDisp) {
        items.push_back(SongItem{"WAVE", "DISP", body});
      } else if (length >= 4 && std::memcmp(body.data(), "INFO", 4) == 0) {
        ReadInfoList(body.data() + 4, length - 4, items);
      }
      if (length & 1) std::fseek(file, 1, SEEK_CUR);
    } else if (std::fseek(file, long(length) + (length & 1), SEEK_CUR) != 0) {
      break;
    }
  }
  std::fclose(file);
  return items;
}

WavReader::~WavReader() {
  if (file_ != nullptr) sf_close(file_);
}

bool WavReader::Open(const std::string& path, std::string& error) {
  SF_INFO info{};
  file_ = sf_open(path.c_str(), SFM_READ, &info);
  if (file_ == nullptr) {
    // No handle exists after a failed open; with null, sf_strerror gives the reason for that last
    // failure.
    error = "not a readable WAV file: " + path + " (" + sf_strerror(nullptr) + ")";
    return false;
  }
  int major = info.format & SF_FORMAT_TYPEMASK;
  int subtype = info.format & SF_FORMAT_SUBMASK;
  // WAVEX is the extensible form of the WAV header and holds the same sample formats. From here on
  // a refusal leaves file_ open, and the destructor closes it.
  if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) {
    error = "not a WAV file: " + path;
    return false;
  }
  bool integer = subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16 ||
                 subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32;
  if (!integer && subtype != SF_FORMAT_FLOAT) {
    error = "unsupported WAV format (only 8-, 16-, 24- or 32-bit integer and 32-bit float PCM): " + path;
    return false;
  }
  if (info.channels != 1 && info.channels != 2) {
    error = "unsupported WAV format (" + std::to_string(info.channels) +
            " channels; only mono and stereo): " + path;
    return false;
  }
  rateHz_ = info.samplerate;
  channels_ = info.channels;
  isFloat_ = subtype == SF_FORMAT_FLOAT;
  frames_ = info.frames;
  return true;
}

int64_t WavReader::Read(void* out, int64_t maxFrames) {
  // libsndfile brings every integer width to 16 bits here. out must hold maxFrames * channels() *
  // bytesPerSample() bytes.
  if (!isFloat_) return sf_readf_short(file_, static_cast<short*>(out), maxFrames);
  float* samples = static_cast<float*>(out);
  int64_t got = sf_readf_float(file_, samples, maxFrames);
  // libsndfile gives floats on the +-1.0 scale; the plug-in takes the 16-bit scale.
  for (int64_t i = 0; i < got * channels_; ++i) samples[i] *= 32768.0f;
  return got;
}

WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool WavWriter::Open(const std::string& path, int rateHz, int channels,
                     const std::vector<SongItem>& items) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  std::vector<uint8_t> head;
  head.insert(head.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  std::vector<uint8_t> fmt;
  // Two bytes a sample: stereo gives 4 bytes a frame, and at 44100 Hz 176400 bytes a second.
  const uint32_t blockAlign = uint32_t(channels) * 2;
  PutLe16(fmt, 1);  // PCM
  PutLe16(fmt, uint32_t(channels));
  PutLe32(fmt, uint32_t(rateHz));
  PutLe32(fmt, uint32_t(rateHz) * blockAlign);
  PutLe16(fmt, blockAlign);
  PutLe16(fmt, 16);
  PutChunk(head, "fmt ", fmt);

  std::vector<uint8_t> info{'I', 'N', 'F', 'O'};
  for (const SongItem& item : items) {
    // PutChunk copies exactly four id bytes, so an id of another length is left out.
    if (item.listType == "INFO" && item.chunkId.size() == 4) PutChunk(info, item.chunkId.c_str(), item.data);
  }
  // The four bytes of the INFO type are there from the start; more than that means at least one
  // item went in.
  if (info.size() > 4) PutChunk(head, "LIST", info);
  for (const SongItem& item : items) {
    if (item.listType == "WAVE" && item.chunkId == "DISP") PutChunk(head, "DISP", item.data);
  }
  head.insert(head.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
  // The data size is the last field of the header. Without song items the header is 12 + 24 + 8 =
  // 44 bytes, so the field sits at 40.
  dataSizeOffset_ = long(head.size()) - 4;
  return std::fwrite(head.data(), 1, head.size(), file_) == head.size();
}

bool WavWriter::Write(const void* data, size_t bytes) {
  dataBytes_ += bytes;
  return std::fwrite(data, 1, bytes, file_) == bytes;
}

bool WavWriter::Finish() {
  // The padding byte counts towards the RIFF size, through end, but not towards the data size.
  if (dataBytes_ & 1) std::fputc(0, file_);
  long end = std::ftell(file_);
  // RIFF sizes are 32 bits; a longer data chunk cannot be described.
  if (end < 0 || dataBytes_ > 0xffffffffull - uint64_t(dataSizeOffset_)) return false;
  uint8_t size[4];
  auto put = [&](long offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) size[i] = uint8_t(value >> (8 * i));
    return std::fseek(file_, offset, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
  };
  // The RIFF size leaves out its own 8-byte chunk header: 1000 data bytes after a 44-byte header
  // give 1044 - 8 = 1036.
  bool ok = put(4, uint32_t(end - 8)) && put(dataSizeOffset_, uint32_t(dataBytes_));
  // fclose comes first in the expression so that it runs even after a failed put. It also flushes
  // buffered bytes, so a full disk may show up only here.
  ok = std::fclose(file_) == 0 && ok;
  // Keeps the destructor from closing the file a second time.
  file_ = nullptr;
  return ok;
}

}  // namespace host
