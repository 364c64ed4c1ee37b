// Memory blocks: zero fill, lock counting, refusal of unknown and freed handles (for the
// life of the process), and the test switch that makes an allocation fail.
#include <gtest/gtest.h>

#include <cstring>
#include <unordered_set>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/memory.h"

namespace {

using namespace platform;

TEST(MemoryBlocks, AreZeroFilledAndKeepTheirSize) {
  // Dirty a block first so that a reused slot would show old bytes if not cleared.
  MemHandle dirty = MemAlloc(4096);
  ASSERT_NE(dirty, 0u);
  std::memset(MemLock(dirty), 0xCC, 4096);
  MemUnlock(dirty);
  MemFree(dirty);

  MemHandle handle = MemAlloc(4096);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(MemSize(handle), 4096u);
  auto* bytes = static_cast<unsigned char*>(MemLock(handle));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_TRUE(MemUnlock(handle));
  EXPECT_TRUE(MemFree(handle));
}

TEST(MemoryBlocks, EmptyBlockIsAValidBlock) {
  MemHandle handle = MemAlloc(0);
  ASSERT_NE(handle, 0u);
  EXPECT_NE(MemLock(handle), nullptr);
  EXPECT_EQ(MemSize(handle), 0u);
  EXPECT_TRUE(MemFree(handle));
}

TEST(MemoryBlocks, LockCountsAreKept) {
  MemHandle handle = MemAlloc(16);
  void* first = MemLock(handle);
  EXPECT_EQ(MemLock(handle), first);
  EXPECT_TRUE(MemUnlock(handle));
  EXPECT_TRUE(MemUnlock(handle));
  EXPECT_FALSE(MemUnlock(handle)) << "one unlock more than locks";
  EXPECT_TRUE(MemFree(handle));
}

TEST(MemoryBlocks, FreeWorksWhileLocked) {
  MemHandle handle = MemAlloc(16);
  ASSERT_NE(MemLock(handle), nullptr);
  EXPECT_TRUE(MemFree(handle));
  EXPECT_EQ(MemLock(handle), nullptr);
}

TEST(MemoryBlocks, UnknownFreedAndStaleHandlesAreRefused) {
  MemHandle freed = MemAlloc(32);
  ASSERT_TRUE(MemFree(freed));
  // A block of the same size comes next, where a slot table would reuse the freed slot.
  MemHandle reused = MemAlloc(32);
  ASSERT_NE(reused, 0u);
  ASSERT_NE(reused, freed);

  const MemHandle refused[] = {0u, freed, 0xFFFFFFFFu, 0x0001FFFFu, reused ^ 0x00010000u,
                               reused + 0x4000u};
  for (MemHandle handle : refused) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(MemLock(handle), nullptr);
    EXPECT_FALSE(MemUnlock(handle));
    EXPECT_FALSE(MemFree(handle));
    EXPECT_EQ(MemSize(handle), 0u);
  }
  EXPECT_NE(MemLock(reused), nullptr) << "the live block is untouched by the refusals";
  EXPECT_TRUE(MemFree(reused));
  EXPECT_FALSE(MemFree(reused)) << "a second free";
}

// A 16-bit generation per slot came round again after 65,535 reuses; each handle is now
// issued once, so a freed one stays refused past that many blocks and more.
TEST(MemoryBlocks, AFreedHandleStaysRefusedAndNoHandleComesTwice) {
  const MemHandle freed = MemAlloc(64);
  ASSERT_TRUE(MemFree(freed));
  std::unordered_set<MemHandle> issued{freed};
  for (int i = 0; i < 70000; ++i) {
    const MemHandle handle = MemAlloc(64);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(issued.insert(handle).second) << "handle " << handle << " issued twice";
    ASSERT_TRUE(MemFree(handle));
    ASSERT_EQ(MemLock(freed), nullptr) << "after " << i + 1 << " further blocks";
  }
  EXPECT_EQ(MemSize(freed), 0u);
  EXPECT_FALSE(MemFree(freed));
}

TEST(MemoryBlocks, ManyLiveBlocksStaySeparate) {
  std::vector<MemHandle> handles;
  for (uint32_t i = 0; i < 1000; ++i) {
    MemHandle handle = MemAlloc(sizeof(uint32_t));
    ASSERT_NE(handle, 0u);
    *static_cast<uint32_t*>(MemLock(handle)) = i;
    MemUnlock(handle);
    handles.push_back(handle);
  }
  for (uint32_t i = 0; i < handles.size(); ++i) {
    EXPECT_EQ(*static_cast<uint32_t*>(MemLock(handles[i])), i);
    MemUnlock(handles[i]);
  }
  for (MemHandle handle : handles) EXPECT_TRUE(MemFree(handle));
}

TEST(FaultInjection, FailsTheChosenAllocationOnce) {
  FailAllocationAfter(2);
  MemHandle first = MemAlloc(8);
  MemHandle second = MemAlloc(8);
  MemHandle third = MemAlloc(8);
  MemHandle fourth = MemAlloc(8);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_EQ(third, 0u);
  EXPECT_NE(fourth, 0u) << "the failure happens once";
  for (MemHandle handle : {first, second, fourth}) MemFree(handle);

  FailAllocationAfter(0);
  ResetAllocationFailure();
  MemHandle afterReset = MemAlloc(8);
  EXPECT_NE(afterReset, 0u);
  MemFree(afterReset);
}

}  // namespace
