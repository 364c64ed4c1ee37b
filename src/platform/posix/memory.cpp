// Memory blocks natively: a table of slots, each with a generation counter that goes into
// the handle, so a handle to a freed (or freed and reused) slot no longer matches.
#include "platform/memory.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/fault_injection.h"

namespace platform {
namespace {

// A handle is (generation << 16) | slot number; slot numbers start at 1 and generations
// never reach 0, so 0 is never a handle.
constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1u;
constexpr uint32_t kMaxSlots = kSlotMask;  // slot numbers 1..65535

struct Slot {
  void* block = nullptr;
  uint32_t sizeBytes = 0;
  uint32_t lockCount = 0;
  uint16_t generation = 0;  // of the live block, or of the last one when free
  bool live = false;
};

struct Table {
  std::mutex mutex;
  std::vector<Slot> slots;           // slots[i] is slot number i + 1
  std::vector<uint32_t> freeSlots;   // indexes into slots
  int allocationsBeforeFailure = -1;  // -1: no failure pending
};

Table& TheTable() {
  static Table table;
  return table;
}

MemHandle HandleOf(uint32_t index, uint16_t generation) {
  return (static_cast<uint32_t>(generation) << kSlotBits) | (index + 1);
}

// The live slot a handle names, or null. Called with the table's mutex held.
Slot* LiveSlot(Table& table, MemHandle handle) {
  uint32_t number = handle & kSlotMask;
  if (number == 0 || number > table.slots.size()) return nullptr;
  Slot& slot = table.slots[number - 1];
  if (!slot.live || slot.generation != (handle >> kSlotBits)) return nullptr;
  return &slot;
}

bool InjectedFailure(Table& table) {
  if (table.allocationsBeforeFailure < 0) return false;
  if (table.allocationsBeforeFailure-- > 0) return false;
  return true;  // the counter is now -1 again: the failure happens once
}

}  // namespace

MemHandle MemAlloc(uint32_t sizeBytes) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  if (InjectedFailure(table)) return 0;

  uint32_t index;
  if (!table.freeSlots.empty()) {
    index = table.freeSlots.back();
  } else if (table.slots.size() < kMaxSlots) {
    index = static_cast<uint32_t>(table.slots.size());
  } else {
    return 0;
  }
  // calloc of 0 bytes may give null; a block of size 0 still needs an address.
  void* block = std::calloc(sizeBytes == 0 ? 1 : sizeBytes, 1);
  if (block == nullptr) return 0;

  if (index == table.slots.size()) {
    table.slots.emplace_back();
  } else {
    table.freeSlots.pop_back();
  }
  Slot& slot = table.slots[index];
  slot.generation = static_cast<uint16_t>(slot.generation + 1);
  if (slot.generation == 0) slot.generation = 1;
  slot.block = block;
  slot.sizeBytes = sizeBytes;
  slot.lockCount = 0;
  slot.live = true;
  return HandleOf(index, slot.generation);
}

void* MemLock(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Slot* slot = LiveSlot(table, handle);
  if (slot == nullptr) return nullptr;
  ++slot->lockCount;
  return slot->block;
}

bool MemUnlock(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Slot* slot = LiveSlot(table, handle);
  if (slot == nullptr || slot->lockCount == 0) return false;
  --slot->lockCount;
  return true;
}

bool MemFree(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Slot* slot = LiveSlot(table, handle);
  if (slot == nullptr) return false;
  std::free(slot->block);
  slot->block = nullptr;
  slot->sizeBytes = 0;
  slot->lockCount = 0;
  slot->live = false;
  table.freeSlots.push_back(static_cast<uint32_t>(slot - table.slots.data()));
  return true;
}

uint32_t MemSize(MemHandle handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  Slot* slot = LiveSlot(table, handle);
  return slot == nullptr ? 0 : slot->sizeBytes;
}

void FailAllocationAfter(int n) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  table.allocationsBeforeFailure = n < 0 ? -1 : n;
}

void ResetAllocationFailure() { FailAllocationAfter(-1); }

}  // namespace platform
