/*
 * Checks how game natives that crashed are found and switched off. readNativeFaults picks the
 * fault lines out of a log that may still be growing, while the caller keeps the offset from one
 * look to the next. disableNative, and the natfault lines sent through handleGameLine, add a
 * native to DisabledNatives in the configuration. That change can land after the call has
 * returned, so the tests poll with waitUntil before they read the list.
 */
#include "program/link/nativeguard.h"

#include <atomic>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "program/config/config.h"
#include "program/config/link_port.h"
#include "program/base/port.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/link/messages.h"
#include "tests/support/wait.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// Binary mode keeps each newline one byte on Windows too, so offsets match the text's length. The
// stream closes on return, which puts the text in the file before the next read.
void append(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << text;
}

TEST(NativeGuard, FaultLinesAreFoundOnceAndInUpperCase) {
  test::TempFolder folder;
  auto log = folder / "vise.log";
  // Passed by reference and moved on by each look, so the same variable must go into every call
  // for one log.
  std::uint64_t offset = 0;
  EXPECT_TRUE(readNativeFaults(log, offset).empty()) << "no log yet";
  // A hash counts only with exactly 16 hex digits and the word faulted right after it. The fourth
  // line names two natives, and only the second of them faulted.
  append(log,
         "[12:00] started\n"
         "[12:01] native 0x45784518c096eba4: faulted (access violation)\n"
         "[12:01] native 0x45784518C096EBA: faulted\n"    // 15 digits
         "[12:01] native 0x45784518C096EBA41: faulted\n"  // 17 digits
         "[12:02] native 0xABCDEF0123456789 ok, native 0x00000000000000FF: faulted\n"
         "[12:03] native 0x1111111111111111: fault");  // still being written
  auto faults = readNativeFaults(log, offset);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0].Hash, "45784518C096EBA4");
  EXPECT_EQ(faults[0].Line, "[12:01] native 0x45784518c096eba4: faulted (access violation)");
  EXPECT_EQ(faults[1].Hash, "00000000000000FF");
  EXPECT_TRUE(readNativeFaults(log, offset).empty()) << "nothing new";
  // Completes the "fault" left at the end of the file. Had the earlier look moved the offset past
  // that half line, this fault would be lost.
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
  // The new file is 35 bytes long, far short of the kept offset of 501. Reading on from there
  // would find nothing, so the look has to begin at the start again.
  append(log, "native 0x2222222222222222: faulted\n");
  auto faults = readNativeFaults(log, offset);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].Hash, "2222222222222222");
}

TEST(NativeGuard, OverLongLineIsSteppedOver) {
  test::TempFolder folder;
  auto log = folder / "vise.log";
  // The first fault stands behind 70,000 other characters and neither look reports it. The second,
  // in a short line, must not be lost along with it.
  append(log, std::string(70'000, 'z') + " native 0x3333333333333333: faulted\nnative 0x4444444444444444: faulted\n");
  std::uint64_t offset = 0;
  EXPECT_TRUE(readNativeFaults(log, offset).empty()) << "the long line ends this look";
  auto faults = readNativeFaults(log, offset);
  ASSERT_EQ(faults.size(), 1u) << "and the next look goes on after it";
  EXPECT_EQ(faults[0].Hash, "4444444444444444");
}

TEST(NativeGuard, WatchesTheGameFolderLogElseThePluginsFolderLog) {
  test::TempFolder game;
  // The game folder is two levels above the program's folder.
  auto program = game / "plugins" / "Corvane";
  std::filesystem::create_directories(program);
  EXPECT_EQ(veviVariLogPath(program), game / "plugins" / "VeviVari.log");
  // Appending nothing still creates the file. An empty vise.log is enough to win over the log in
  // the plugins folder.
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
  Program program;
  updateConfig([](Config& c) { c.DisabledNatives = {"0x45784518C096EBA4"}; });
  // The same native without the 0x and in lower case. Both are evened out before the list is
  // searched.
  disableNative("45784518c096eba4", "again");
  EXPECT_EQ(C()->DisabledNatives.size(), 1u) << "already listed: nothing changes";
  EXPECT_EQ(logCount("again"), 0u);
  // The spaces and the newline around the reason are trimmed before it goes into the log line
  // checked below.
  disableNative("00000000000000ff", "  [12:02] native 0x00000000000000ff: faulted \n");
  // This call may come before the first one has reached the configuration, and it must still not
  // add a second entry.
  disableNative("00000000000000FF", "twice");
  ASSERT_TRUE(test::waitUntil([] { return C()->DisabledNatives.size() == 2; }));
  EXPECT_EQ(C()->DisabledNatives, (StringList{"0x45784518C096EBA4", "0x00000000000000FF"}));
  EXPECT_EQ(logCount("native guard: 0x00000000000000FF crashed in this game build ([12:02] native "
                     "0x00000000000000ff: faulted); Corvane won't call it again"),
            1u);
  EXPECT_EQ(feedSnapshot().back().Text,
            "A game function (0x00000000000000FF) crashed and was switched off for good (see Settings > Game safety)");
}

// A flood of fault reports (each of another native, one of them a megabyte long) starts no thread per
// report and writes the configuration a few times, not once per report.
TEST(NativeGuard, AFloodOfReportsIsWrittenTogether) {
  Program program;
  std::atomic<int> writes{0};
  // Stands in for the game link's sender, which runs once per configuration change.
  struct CountingSender final : config::LinkPort {
    explicit CountingSender(std::atomic<int>& writes) : writes(writes) {}
    void sendGameSettings() override { ++writes; }
    std::atomic<int>& writes;
  };
  portOf<config::LinkPort>().replace(std::make_shared<CountingSender>(writes));
  // About a million letters, cut to 4096 before they are looked at, which is the length the log
  // line names.
  handleGameLine(R"({"t":"natfault","h":")" + std::string(1 << 20, 'A') + R"("})");
  handleGameLine(R"({"t":"natfault","h":"not a hash"})");
  EXPECT_EQ(logCount("native guard: ignored a fault report that does not name a native (4096 bytes)"), 1u)
      << "the text was cut to the longest a line field keeps";
  EXPECT_EQ(logCount("native guard: ignored a fault report"), 1u) << "once";
  auto started = std::chrono::steady_clock::now();
  // Each number becomes 16 hex digits, so 3000 different natives are reported from 0x1000 upwards.
  // The doubled braces are how fmt writes a single one.
  for (int i = 0; i < 3000; ++i) handleGameLine(fmt::format(R"({{"t":"natfault","h":"{:016x}"}})", 0x1000 + i));
  ASSERT_TRUE(test::waitUntil([] { return C()->DisabledNatives.size() == kMaxDisabledNatives; }));
  // At most one write a second (and the first at once), however slow this build runs the flood.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  // A flood of 3.4 s counts as 3 whole seconds and may write 5 times. The 2 covers the write made
  // at once and the part of a second that was rounded away.
  EXPECT_LE(writes.load(), 2 + seconds);
  EXPECT_LE(program.background().threads(), 1);
  EXPECT_EQ(C()->DisabledNatives.front(), "0x0000000000001000");
  // "0x" and 16 digits make 18 characters, so the refused texts are not in the list.
  for (const auto& id : C()->DisabledNatives) ASSERT_EQ(id.size(), 18u);
}

// Distinct reports past the cap leave the list (and config.json, an array of ids as before) at the cap,
// say so once, and announce nothing; a list the dashboard cleared takes the same natives again.
TEST(NativeGuard, TheListStopsAtItsCapAndFollowsAClearedList) {
  // Declared before the program and so destroyed after it: the folder outlives whatever still
  // writes to it.
  test::TempFolder folder;
  Program program;
  loadConfig(folder.path());
  const std::size_t reports = kMaxDisabledNatives + 500;
  for (std::size_t i = 0; i < reports; ++i)
    handleGameLine(fmt::format(R"({{"t":"natfault","h":"{:016x}"}})", 0xABC000 + i));
  ASSERT_TRUE(test::waitUntil([] { return C()->DisabledNatives.size() == kMaxDisabledNatives; }));
  // The list in memory can be full before the file is. A missing or half-written file parses to a
  // discarded value instead of throwing, and the poll simply tries again.
  ASSERT_TRUE(test::waitUntil([&] {
    std::ifstream in(folder / "config.json");
    auto saved = Json::parse(in, nullptr, false);
    return saved.is_object() && saved.contains("disabled_natives") &&
           saved["disabled_natives"].size() == kMaxDisabledNatives;
  }));
  std::ifstream in(folder / "config.json");
  auto saved = Json::parse(in, nullptr, false)["disabled_natives"];
  EXPECT_EQ(saved.front(), "0x0000000000ABC000");
  // The natives kept are the earliest ones, in the order reported. The 500 after them are turned
  // away.
  EXPECT_EQ(saved.back(), fmt::format("0x{:016X}", 0xABC000 + kMaxDisabledNatives - 1));
  EXPECT_EQ(logCount("natives are switched off already"), 1u);
  EXPECT_NE(feedSnapshot().back().Text.find(fmt::format("0x{:016X}", 0xABC000 + kMaxDisabledNatives - 1)),
            std::string::npos)
      << "the last announcement is the last native kept";

  updateConfig([](Config& c) { c.DisabledNatives.clear(); });
  // This native was listed before the clear. Taking it again shows that the configuration itself
  // decides, not a separate memory of past reports.
  disableNative(fmt::format("{:016x}", 0xABC000 + 1), "again after a clear");
  ASSERT_TRUE(test::waitUntil([] { return C()->DisabledNatives.size() == 1; }));
  EXPECT_EQ(C()->DisabledNatives.front(), "0x0000000000ABC001");
}

}  // namespace
}  // namespace corvane
