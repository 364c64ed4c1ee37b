// Entry points of song information on open: the tag of an opened file handed to the host
// item by item.
#include "decode/input_context.h"
#include "frame/exports.h"
#include "tags/special_data.h"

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
  platform::MemUnlock(handle);
  return delivered;
}

VRL_EXPORT uint32_t VRL_CALL FilterGetNextSpecialData(uint32_t handle, SpecialData* item) {
  if (item == nullptr || item->dataBuffer == nullptr) return 0;
  decode::InputContext* context = decode::LockInputContext(handle);
  if (context == nullptr) return 0;
  uint32_t delivered = 0;
  try {
    delivered = tags::DeliverNextSpecialData(context->tag, *item);
  } catch (...) {
  }
  platform::MemUnlock(handle);
  return delivered;
}
