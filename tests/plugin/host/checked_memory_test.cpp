// The page test before every read of memory that is not ours, over pages of each kind the game has:
// readable, guard, no-access and uncommitted, and ranges that end exactly at a page boundary.
#include <gtest/gtest.h>

#include <cstring>

#include "plugin/host/checked_memory.h"
#include "tools/simhost/pages.h"

namespace corvane::test {
namespace {

using simhost::kPage;
using simhost::PageKind;

// Eight pages: 0-1 readable, 2 a guard page, 3 readable, 4 no-access, 5 readable, 6 uncommitted, 7 readable.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(base, 0u);
    ASSERT_TRUE(simhost::setPages(base, 8 * kPage, PageKind::Readable));
    std::memset(reinterpret_cast<void*>(base), 0x5A, 8 * kPage);
    ASSERT_TRUE(simhost::setPages(page(2), kPage, PageKind::Guard));
    ASSERT_TRUE(simhost::setPages(page(4), kPage, PageKind::NoAccess));
    ASSERT_TRUE(simhost::setPages(page(6), kPage, PageKind::Uncommitted));
  }
  void TearDown() override { simhost::releasePages(base, 8 * kPage); }
  std::uintptr_t page(int n) const { return base + static_cast<std::uintptr_t>(n) * kPage; }

  std::uintptr_t base = simhost::reservePages(0, 8 * kPage);
};

TEST_F(PageTest, ARangeIsReadableOnlyWhenEveryPageItTouchesIs) {
  const struct {
    const char* what;
    std::uintptr_t address;
    std::size_t length;
    bool readable;
  } cases[] = {
      {"inside one page", page(0) + 100, 200, true},
      {"across two readable pages", page(0) + 4000, 200, true},
      {"ending exactly at a page boundary before a guard page", page(1), kPage, true},
      {"one byte into the guard page", page(1) + kPage - 8, 9, false},
      {"starting readable, ending in a guard page", page(1) + 10, kPage, false},
      {"a guard page alone", page(2) + 16, 8, false},
      {"a readable page between a guard and a no-access page", page(3), kPage, true},
      {"ending in a no-access page", page(3) + 100, kPage, false},
      {"a no-access page alone", page(4), 1, false},
      {"an uncommitted page", page(6) + 64, 64, false},
      {"from a readable page over an uncommitted one", page(5), 2 * kPage, false},
      {"starting at a page boundary after an uncommitted page", page(7), kPage, true},
      {"every page", page(0), 8 * kPage, false},
      {"an empty range", page(4), 0, true},
      {"an address at most 0xFFFF", 0xFFFF, 1, false},
      {"a range past the end of the address space", ~std::uintptr_t{0} - 8, 16, false},
  };
  for (const auto& c : cases) EXPECT_EQ(plugin::isReadableRange(c.address, c.length), c.readable) << c.what;
}

TEST_F(PageTest, AReadThatFailsItsTestLeavesItsTargetAsItWas) {
  std::uint64_t value = 7;
  EXPECT_FALSE(plugin::readValue(page(2), value));
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(plugin::readValue(page(1) + kPage - 4, value));  // half of it in the guard page
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(plugin::readValue(page(3), value));
  EXPECT_EQ(value, 0x5A5A5A5A5A5A5A5Aull);
  EXPECT_EQ(plugin::readPointer(page(4)), 0u);
}

}  // namespace
}  // namespace corvane::test
