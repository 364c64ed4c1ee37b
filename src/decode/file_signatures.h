// The first bytes by which other kinds of file make themselves known. A file that begins
// with one of them is no MP3 whatever MPEG-like patterns its body holds: programs and
// libraries carry jump tables that read as chains of Layer I frames, compressed and
// image data carries chance headers. The probe refuses such files before decoding.
#pragma once
#include <cstddef>
#include <cstdint>

namespace decode {

struct FileSignature {
  uint32_t offset;    // where the signature sits, counted from the file's first byte
  const char* bytes;  // may hold zero bytes; length says how many count
  uint32_t length;
};

template <size_t N>
constexpr FileSignature Signature(uint32_t offset, const char (&bytes)[N]) {
  return {offset, bytes, static_cast<uint32_t>(N - 1)};
}

// None of these can begin an MPEG audio stream (whose first byte is 0xff) or an ID3v2
// tag. RIFF is not here: a WAVE file may hold MPEG audio, see MpegWaveDataOffset.
constexpr FileSignature kOtherFormats[] = {
    // programs, libraries and archives of them
    Signature(0, "\x7f" "ELF"), Signature(0, "MZ"), Signature(0, "!<arch>\n"),
    Signature(0, "\xca\xfe\xba\xbe"), Signature(0, "\xfe\xed\xfa\xce"),
    Signature(0, "\xfe\xed\xfa\xcf"), Signature(0, "\xce\xfa\xed\xfe"),
    Signature(0, "\xcf\xfa\xed\xfe"), Signature(0, "\0asm"), Signature(0, "\xed\xab\xee\xdb"),
    // archives and compressed data
    Signature(0, "PK\x03\x04"), Signature(0, "PK\x05\x06"), Signature(0, "PK\x07\x08"),
    Signature(0, "\x1f\x8b"), Signature(0, "BZh"), Signature(0, "\xfd" "7zXZ"),
    Signature(0, "\x28\xb5\x2f\xfd"), Signature(0, "7z\xbc\xaf\x27\x1c"),
    Signature(0, "Rar!\x1a\x07"), Signature(0, "\x04\x22\x4d\x18"), Signature(0, "LZIP"),
    Signature(0, "MSCF"), Signature(257, "ustar"),
    // documents and databases
    Signature(0, "%PDF-"), Signature(0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"),
    Signature(0, "SQLite format 3"), Signature(0, "\x89HDF\r\n\x1a\n"),
    // images and fonts
    Signature(0, "\x89PNG\r\n\x1a\n"), Signature(0, "GIF87a"), Signature(0, "GIF89a"),
    Signature(0, "\xff\xd8\xff"), Signature(0, "II*\0"), Signature(0, "MM\0*"),
    Signature(0, "\0\0\1\0"), Signature(0, "\0\1\0\0"), Signature(0, "OTTO"),
    Signature(0, "ttcf"), Signature(0, "wOFF"), Signature(0, "wOF2"),
    // other audio and video containers and codecs
    Signature(0, "RF64"), Signature(0, "FORM"), Signature(0, "OggS"), Signature(0, "fLaC"),
    Signature(4, "ftyp"), Signature(0, "\x1a\x45\xdf\xa3"),
    Signature(0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11"), Signature(0, ".snd"),
    Signature(0, "caff"), Signature(0, "MAC "), Signature(0, "wvpk"), Signature(0, "MPCK"),
    Signature(0, "MP+"), Signature(0, "TTA1"), Signature(0, "DSD "), Signature(0, "FRM8"),
    Signature(0, "MThd"), Signature(0, "FLV\x01"), Signature(0, ".RMF"),
    Signature(0, "\0\0\1\xba"), Signature(0, "\0\0\1\xb3"),
    // AC-3 and DTS streams as they are stored on their own
    Signature(0, "\x0b\x77"), Signature(0, "\x7f\xfe\x80\x01"),
};

// An AAC stream in ADTS frames begins with a sync word like MPEG audio's, but its layer
// bits are 00, which MPEG audio reserves: byte 0 is 0xff, byte 1 masked with 0xf6 is 0xf0.
// Each header gives its frame's length in 13 bits (bytes 3 to 5), header included, and
// the next header follows there. Junk before an MP3 stream can begin with such a word by
// chance, so only a header whose frame another ADTS header follows counts as AAC.
constexpr uint8_t kAdtsSecondByteMask = 0xf6;
constexpr uint8_t kAdtsSecondByte = 0xf0;
constexpr uint32_t kAdtsHeaderBytes = 7;  // without the CRC that may follow

// Whether the bytes begin with an ADTS header whose frame is followed by another ADTS
// header, or whose frame runs past the count bytes at hand (nothing tells otherwise then).
bool StartsAdtsStream(const uint8_t* bytes, size_t count);

// True when the bytes (a file's first count bytes) begin with another format's
// signature (an ADTS header among them), or are a RIFF file other than a WAVE file of
// MPEG audio.
bool HasOtherFormatSignature(const uint8_t* bytes, size_t count);

// Where the audio of a RIFF WAVE file whose format is MPEG (tag 0x0050, or 0x0055 for
// Layer III) begins: the offset of its data chunk's payload when the header and that
// chunk's start lie within count bytes; -1 for anything else.
int64_t MpegWaveDataOffset(const uint8_t* bytes, size_t count);

}  // namespace decode
