// Entry points of song information: the tag of an opened file handed to the host item by
// item, and the host's chunks taken into a save's tag.
#include "decode/input_context.h"
#include "encode/output_context.h"
#include "frame/exports.h"
#include "tags/special_data.h"

// Hands out song information one item per call: the context is locked for the call only, and the
// place in the sequence lives in the caller's item->cursor, which must come back unchanged for the
// next call.
VRL_EXPORT uint32_t VRL_CALL FilterGetFirstSpecialData(uint32_t handle, SpecialData* item) {
  if (item == nullptr || item->dataBuffer == nullptr) return 0;
  decode::InputContext* context = decode::LockInputContext(handle);
  if (context == nullptr) return 0;
  uint32_t delivered = 0;
  try {
    item->cursor = 0;
    if (context->tag.hasTag == 1) delivered = tags::DeliverNextSpecialData(context->tag, *item);
  } catch (...) {
  }
  // Reached after an exception too, since the handler above swallows it; otherwise the lock would
  // stay held.
  platform::MemUnlock(handle);
  return delivered;
}

VRL_EXPORT uint32_t VRL_CALL FilterGetNextSpecialData(uint32_t handle, SpecialData* item) {
  if (item == nullptr || item->dataBuffer == nullptr) return 0;
  decode::InputContext* context = decode::LockInputContext(handle);
  if (context == nullptr) return 0;
  uint32_t delivered = 0;
  try {
    // Absent items are skipped: with the cursor at 2 and album and comment empty, the year at
    // position 4 is delivered and the cursor becomes 5.
    delivered = tags::DeliverNextSpecialData(context->tag, *item);
  } catch (...) {
  }
  platform::MemUnlock(handle);
  return delivered;
}

VRL_EXPORT uint32_t VRL_CALL FilterWriteSpecialData(uint32_t handle, const char* listType,
                                                    const char* chunkId, const void* data,
                                                    int32_t /*ignored*/) {
  if (listType == nullptr || chunkId == nullptr || data == nullptr) return 0;
  OutputContext* context = encode::LockOutputContext(handle);
  if (context == nullptr) return 0;
  try {
    tags::StoreSpecialData(context->tags, listType, chunkId, data);
  } catch (...) {
  }
  platform::MemUnlock(handle);
  // Means that the context was reached, not that the chunk was stored: an unknown list type also
  // gives 1.
  return 1;
}
