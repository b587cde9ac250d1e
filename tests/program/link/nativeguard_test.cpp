#include "program/link/nativeguard.h"

#include <fstream>

#include <gtest/gtest.h>

#include "program/config/config.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

void append(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << text;
}

TEST(NativeGuard, FaultLinesAreFoundOnceAndInUpperCase) {
  test::TempFolder folder;
  auto log = folder / "vise.log";
  std::uint64_t offset = 0;
  EXPECT_TRUE(readNativeFaults(log, offset).empty()) << "no log yet";
  append(log,
         "[12:00] started\n"
         "[12:01] native 0x45784518c096eba4: faulted (access violation)\n"
         "[12:01] native 0x45784518C096EBA: faulted\n"           // 15 digits
         "[12:01] native 0x45784518C096EBA41: faulted\n"         // 17 digits
         "[12:02] native 0xABCDEF0123456789 ok, native 0x00000000000000FF: faulted\n"
         "[12:03] native 0x1111111111111111: fault");            // still being written
  auto faults = readNativeFaults(log, offset);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0].Hash, "45784518C096EBA4");
  EXPECT_EQ(faults[0].Line, "[12:01] native 0x45784518c096eba4: faulted (access violation)");
  EXPECT_EQ(faults[1].Hash, "00000000000000FF");
  EXPECT_TRUE(readNativeFaults(log, offset).empty()) << "nothing new";
  append(log, "ed\n");
  faults = readNativeFaults(log, offset);
  ASSERT_EQ(faults.size(), 1u) << "the last line is read once it is whole";
  EXPECT_EQ(faults[0].Hash, "1111111111111111");
}

TEST(NativeGuard, ANewLogIsReadFromItsStart) {
  test::TempFolder folder;
  auto log = folder / "vise.log";
  append(log, std::string(500, '.') + "\n");
  std::uint64_t offset = 0;
  readNativeFaults(log, offset);
  EXPECT_EQ(offset, 501u);
  std::filesystem::remove(log);
  append(log, "native 0x2222222222222222: faulted\n");
  auto faults = readNativeFaults(log, offset);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].Hash, "2222222222222222");
}

TEST(NativeGuard, OverLongLineIsSteppedOver) {
  test::TempFolder folder;
  auto log = folder / "vise.log";
  append(log, std::string(70'000, 'z') + " native 0x3333333333333333: faulted\nnative 0x4444444444444444: faulted\n");
  std::uint64_t offset = 0;
  EXPECT_TRUE(readNativeFaults(log, offset).empty()) << "the long line ends this look";
  auto faults = readNativeFaults(log, offset);
  ASSERT_EQ(faults.size(), 1u) << "and the next look goes on after it";
  EXPECT_EQ(faults[0].Hash, "4444444444444444");
}

TEST(NativeGuard, WatchesTheGameFolderLogElseThePluginsFolderLog) {
  test::TempFolder game;
  auto program = game / "plugins" / "Corvane";
  std::filesystem::create_directories(program);
  EXPECT_EQ(veviVariLogPath(program), game / "plugins" / "VeviVari.log");
  append(game / "vise.log", "");
  EXPECT_EQ(veviVariLogPath(program), game / "vise.log");
}

std::size_t logCount(std::string_view text) {
  std::size_t n = 0;
  for (const auto& line : recentLog())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

TEST(NativeGuard, DisableAppendsOnceWhateverTheCase) {
  updateConfig([](Config& c) { c.DisabledNatives = {"0x45784518C096EBA4"}; });
  disableNative("45784518c096eba4", "again");
  EXPECT_EQ(C()->DisabledNatives.size(), 1u) << "already listed: nothing changes";
  EXPECT_EQ(logCount("again"), 0u);
  disableNative("00000000000000ff", "  [12:02] native 0x00000000000000ff: faulted \n");
  disableNative("00000000000000FF", "twice");
  EXPECT_EQ(C()->DisabledNatives, (StringList{"0x45784518C096EBA4", "0x00000000000000FF"}));
  EXPECT_EQ(logCount("native guard: 0x00000000000000FF crashed in this game build ([12:02] native "
                     "0x00000000000000ff: faulted); Corvane won't call it again"),
            1u);
  EXPECT_EQ(feedSnapshot().back().Text,
            "A game function (0x00000000000000FF) crashed and was switched off for good (see Settings > Game safety)");
  updateConfig([](Config& c) { c.DisabledNatives.clear(); });
}

}  // namespace
}  // namespace corvane
