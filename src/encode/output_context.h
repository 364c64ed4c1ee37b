// OutputContext: the state of one save, kept in a zero-filled movable memory block whose
// handle the host holds from OpenFilterOutput to CloseFilterOutput.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "codec/encoder.h"
#include "encode/encoder_operations.h"
#include "frame/context_head.h"
#include "platform/memory.h"
#include "tags/tag_fields.h"

namespace encode {
class SegmentedSave;
}

struct OutputContext {
  // file, dataSize (the size given at open) and the options place, which stays 0 here:
  // FilterGetFileSize and FilterOptions read these from either kind of context.
  ContextHead head;
  int32_t sampleRateHz;   // the host's rate, as given at open
  int16_t bitsPerSample;  // the host's bits per sample; 32 means float samples
  int16_t channels;       // the host's channel count
  uint32_t options;       // the options word as the open settled it
  platform::MemHandle outputBufferHandle;
  uint8_t* outputBuffer;     // locked from open to close; the encoder writes here
  int32_t outputBufferSize;  // the capacity handed to every encoder call
  TagFields tags;            // filled by FilterWriteSpecialData, written at close
  // The encoder operations of this save, fixed at open (the kit's own unless a test hook
  // stood others in, save_test_hooks.h): every encoder the save creates, on one encoder
  // or in segments, is created, run and released through this table, which outlives the
  // save. seams: how they place an encoder in segments; null when they cannot.
  const encode::EncoderOperations* operations;
  const encode::SeamOperations* seams;
  codec::Encoder* encoder;
  codec::EncoderSettings* settings;
  // A long save made in segments on worker threads (segmented_save.h), which then owns
  // the encoders; null for a save on one encoder.
  encode::SegmentedSave* segmented;
  // Set at the first file write that does not take all its bytes (a full disk, an I/O
  // error, a file-size limit); from then on writes answer 0 so the host learns the save
  // went wrong, and nothing more goes into the file.
  int32_t writeFailed;
  // The file's name as the host gave it, for the box that reports a failed write; a name
  // longer than the field keeps its end, where the file's own name is.
  char fileName[1024];
  // The start of a sample frame that a block ended inside: the host may cut its blocks
  // anywhere, and the encoders take whole sample frames only, so these bytes wait here for
  // the next block to complete them. A frame is at most two 32-bit samples.
  uint8_t partialFrame[8];
  int32_t partialFrameBytes;
};

// The block is zero-filled memory, never constructed: the record must be plain data.
static_assert(std::is_trivial<OutputContext>::value, "lives in a zero-filled block");
static_assert(std::is_standard_layout<OutputContext>::value, "head must come first");
static_assert(offsetof(OutputContext, head) == 0, "shared head leads the context");

// Size of the encoder's output area and the block size reported to the host. A 16 KiB
// block of 16-bit stereo PCM at a usual rate encodes to well under this, so one encoder
// call and one file write serve a whole block.
constexpr int32_t kOutputBufferBytes = 16384;

namespace encode {

// The context behind a handle, locked (unlock after use); null for a handle that is not
// a live OutputContext.
OutputContext* LockOutputContext(uint32_t handle);

}  // namespace encode
