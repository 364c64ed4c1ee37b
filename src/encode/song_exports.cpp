// Entry point of song information on save: the host's chunks taken into the save's tag,
// written at close.
#include "encode/output_context.h"
#include "frame/exports.h"
#include "tags/special_data.h"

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
  return 1;
}
