// The export table by ordinal: base 2, 32 slots, 17 of them used.
#pragma once
#include <cstdint>
#include "platform/module.h"

namespace frame {

constexpr uint32_t kFirstOrdinal = 2;
constexpr uint32_t kOrdinalSlots = 32;
constexpr uint32_t kOptionsDialogProcOrdinal = 20;  // DIALOGMsgProc
constexpr uint32_t kAddPresetProcOrdinal = 10;      // ADDMsgProc

// The slot of each ordinal from kFirstOrdinal on; null for an empty slot.
const platform::ProcAddress* OrdinalTable();
// Hands the table to the platform, which answers lookups by ordinal from it.
void RegisterOrdinalTable();

}  // namespace frame
