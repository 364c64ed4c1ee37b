// Entry point of the plug-in frame: QueryVaroFilter, the self-description.
#include "frame/exports.h"
#include "frame/self_description.h"

VRL_EXPORT uint32_t VRL_CALL QueryVaroFilter(FilterDescription* description) {
  if (description == nullptr) return 0;
  try {
    frame::DescribeFilter(*description);
  } catch (...) {
    return 0;
  }
  return frame::kFilterAcceptance;
}
