// The platform's view of the game's process: the readable run of pages, the shared region's lock taken
// without waiting, and the simulated process's environment block.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "platform/process_memory.h"

namespace corvane::platform {
namespace {

TEST(ProcessMemory, TheReadableRunEndsAtTheFirstPageWithoutReadAccess) {
  auto* region = static_cast<std::uint8_t*>(
      ::mmap(nullptr, 4 * kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(region, MAP_FAILED);
  auto base = reinterpret_cast<std::uintptr_t>(region);
  // Only the third page loses its access, so pages 0, 1 and 3 stay readable around a hole that
  // starts at base + 2 * kPageSize.
  ASSERT_EQ(::mprotect(region + 2 * kPageSize, kPageSize, PROT_NONE), 0);
  // The result is the nearer of the limit and the hole: here the two coincide, and in the next
  // check the limit of four pages is cut back to two.
  EXPECT_EQ(readableEnd(base + 10, base + 2 * kPageSize), base + 2 * kPageSize);
  EXPECT_EQ(readableEnd(base + 10, base + 4 * kPageSize), base + 2 * kPageSize);
  // A start inside the unreadable page gives that page's own start, 8 bytes below the address
  // asked about, so a caller must compare the two before subtracting.
  EXPECT_EQ(readableEnd(base + 2 * kPageSize + 8, base + 4 * kPageSize), base + 2 * kPageSize);
  EXPECT_EQ(readableEnd(base + 3 * kPageSize, base + 4 * kPageSize), base + 4 * kPageSize);
  // An unmapped page ends the run just as a protected one does.
  ASSERT_EQ(::munmap(region + 3 * kPageSize, kPageSize), 0);
  EXPECT_EQ(readableEnd(base + 3 * kPageSize, base + 4 * kPageSize), base + 3 * kPageSize);
  ::munmap(region, 3 * kPageSize);
}

TEST(ProcessMemory, ReadersShareTheLockAndAWriterHasItAlone) {
  alignas(8) std::uint64_t lock = 0;
  EXPECT_TRUE(tryLockShared(&lock));
  EXPECT_TRUE(tryLockShared(&lock));
  // Two readers hold the lock, so both have to let go before the exclusive take further down can
  // succeed.
  EXPECT_FALSE(tryLockExclusive(&lock));
  unlockShared(&lock);
  unlockShared(&lock);
  EXPECT_TRUE(tryLockExclusive(&lock));
  EXPECT_FALSE(tryLockShared(&lock));
  EXPECT_FALSE(tryLockExclusive(&lock));
  unlockExclusive(&lock);
  EXPECT_TRUE(tryLockShared(&lock));
  unlockShared(&lock);
  // The word is back at its free value, with no trace of a reader or writer left.
  EXPECT_EQ(lock, 0u);
}

TEST(ProcessMemory, TheEnvironmentBlockIsTheSimulatedOne) {
  ASSERT_NE(processSimulation(), nullptr);
  alignas(8) std::uint8_t block[64] = {};
  processSimulation()->setEnvironmentBlock(reinterpret_cast<std::uintptr_t>(block));
  EXPECT_EQ(processEnvironmentBlock(), reinterpret_cast<std::uintptr_t>(block));
  // Cleared before the array leaves the stack, so that the simulation does not keep its address.
  processSimulation()->setEnvironmentBlock(0);
  EXPECT_EQ(processEnvironmentBlock(), 0u);
}

}  // namespace
}  // namespace corvane::platform
