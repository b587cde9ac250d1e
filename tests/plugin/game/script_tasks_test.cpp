// The walkers of the game's own create path on memory laid out as the supported build lays it out: the
// command index in a script context, and the task object behind a held handle. The simulated game has
// no script thread to read, so they are checked here.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/game/script_tasks.h"

namespace corvane::test {
namespace {

namespace game = plugin::game;

template <class T>
void put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}
std::uintptr_t address(const std::vector<std::uint8_t>& bytes) {
  return reinterpret_cast<std::uintptr_t>(bytes.data());
}

// A context with ranges of command records; each range is {first index, record hashes}.
struct Context {
  struct Range {
    std::uint32_t first;
    std::vector<std::uint64_t> hashes;
    std::uint32_t claimedCount = 0;  // the end index says this many when not 0
  };
  explicit Context(const std::vector<Range>& ranges, std::uint32_t count = 0) {
    context.assign(0x200, 0);
    entries.assign(24 * ranges.size() + 24, 0);
    for (const Range& r : ranges) {
      holders.emplace_back(0x40, 0);
      records.emplace_back(136 * r.hashes.size() + 136, 0);
      for (std::size_t k = 0; k < r.hashes.size(); ++k) put(records.back(), 136 * k + 0x10, r.hashes[k]);
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      put(holders[i], 0x30, address(records[i]));
      put(entries, 24 * i, address(holders[i]));
      put(entries, 24 * i + 0x10, ranges[i].first);
      const std::uint32_t n =
          ranges[i].claimedCount ? ranges[i].claimedCount : static_cast<std::uint32_t>(ranges[i].hashes.size());
      put(entries, 24 * i + 0x14, ranges[i].first + n);
    }
    put(context, 0x144, count ? count : static_cast<std::uint32_t>(ranges.size()));
    put(context, 0x148, address(entries));
  }
  std::vector<std::uint8_t> context, entries;
  std::vector<std::vector<std::uint8_t>> holders, records;
};

TEST(OwnCreatePath, TheCommandIndexIsTheRangesFirstIndexPlusTheRecordsPlace) {
  constexpr std::uint64_t kPerson = 0x50c400f33d4a0d55ull, kVehicle = 0xb160382e3f59ff92ull;
  std::vector<std::uint64_t> many(700, 7);
  many[600] = kVehicle;  // beyond the first chunk of 512
  Context c({{100, {1, 2, 3}}, {2000, {4, kPerson, 5}}, {9000, many}});
  EXPECT_EQ(game::commandIndexIn(address(c.context), kPerson), 2001u);
  EXPECT_EQ(game::commandIndexIn(address(c.context), kVehicle), 9600u);
  EXPECT_EQ(game::commandIndexIn(address(c.context), 0x99), 0u);
  EXPECT_EQ(game::commandIndexIn(0, kPerson), 0u);

  Context huge({{10, {kPerson}, 200001}, {500, {kPerson}}});  // a range over 200000 records is skipped
  EXPECT_EQ(game::commandIndexIn(address(huge.context), kPerson), 500u);
  Context none({{10, {kPerson}}}, 0);
  put(none.context, 0x144, std::uint32_t{0});
  EXPECT_EQ(game::commandIndexIn(address(none.context), kPerson), 0u);
  // At most 64 ranges are read, whatever the count says.
  std::vector<Context::Range> ranges(70, Context::Range{1, {1}});
  ranges[66] = {4242, {kPerson}};
  Context far(ranges);
  EXPECT_EQ(game::commandIndexIn(address(far.context), kPerson), 0u);
  ranges[63] = {4242, {kPerson}};
  Context last(ranges);
  EXPECT_EQ(game::commandIndexIn(address(last.context), kPerson), 4242u);
}

TEST(OwnCreatePath, TheTaskObjectIsThePoolEntryWithoutItsTopByte) {
  std::vector<std::uint8_t> block(0x1480, 0), pool(0x1620, 0), slots(48 * 8, 0);
  put(block, 0x1470, address(pool));
  put(pool, 0x1610, address(slots));
  put(pool, 0x161c, std::uint32_t{48});
  const std::uint64_t task = 0x00007f0012345678ull;
  put(slots, 48 * 5, task | 0xab00000000000000ull);
  EXPECT_EQ(game::taskObjectIn(address(block), (5u << 4) | 0xf), task);
  EXPECT_EQ(game::taskObjectIn(address(block), 2u << 4), 0u);
  EXPECT_EQ(game::taskObjectIn(0, 5u << 4), 0u);
  put(block, 0x1470, std::uint64_t{0x10});  // an unreadable pool
  EXPECT_EQ(game::taskObjectIn(address(block), 5u << 4), 0u);
}

}  // namespace
}  // namespace corvane::test
