// The outside mod bus as the real plug-in in the simulated game reads it over the real pipe: the region at
// its fixed address (or none), the mods it lists, the events it forwards, a busy lock, and pages of the
// region that cannot be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/host/mod_bus.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tools/simhost/mod_bus.h"

namespace corvane::test {
namespace {

constexpr const char* kNoBus = R"({"t":"vmods","bus":false,"mods":[]})";

class ModBusLines : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kShortFrameMs = 2;
  void SetUp() override {
    // Short frames: a slow machine must not spend the minute of searches before the looks slow down.
    ASSERT_TRUE(runFramesUntil(
        *host, [&] { return server.connected(); }, kShortFrameMs));
  }
  // Runs frames until every line the plug-in sent so far has arrived (a reply to a query sent now).
  void settle() {
    std::string mark = "mark" + std::to_string(++marks);
    server.send("WPGET\t" + mark + "\n");
    ASSERT_TRUE(runFramesUntil(
        *host, [&] { return arrived(mark); }, kShortFrameMs));
  }
  bool arrived(const std::string& mark) {
    for (const std::string& line : server.linesOfType("wpget"))
      if (line.find("\"" + mark + "\"") != std::string::npos) return true;
    return false;
  }
  // Runs frames until the bus has been looked at with the mods listed: the event cursor is set then.
  void untilListed() {
    ASSERT_TRUE(runFramesUntil(*host, [&] { return !modsWithBus().empty(); }));
  }
  std::vector<std::string> modsWithBus() {
    std::vector<std::string> found;
    for (const std::string& line : server.linesOfType("vmods"))
      if (line.find("\"bus\":true") != std::string::npos) found.push_back(line);
    return found;
  }

  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  std::unique_ptr<simhost::SimHost> host = startPlugin(folder);
  int marks = 0;
};

TEST_F(ModBusLines, WithoutABusOnlyLooksInSecondsDivisibleBy10SayItIsMissing) {
  // A frame a second: every frame of a ready game looks once, at a time the test knows. Only the lines
  // of the counted frames are compared; the wait before them stays far below 60 searches. Seconds-long
  // frames carry the game through its first readiness wait.
  host->setFrameMs(1000);
  host->runFrames(10);
  ASSERT_TRUE(runFramesUntil(
      *host, [&] { return !server.linesOfType("snap").empty(); }, kShortFrameMs));
  settle();
  const auto before = static_cast<int>(server.linesOfType("vmods").size());
  simhost::SimHost::advance(1000);  // a whole look interval since the last look of the settling frames
  int expected = 0;
  for (int i = 0; i < 45; ++i) {
    if (simhost::SimHost::now() / 1000 % 10 == 0) ++expected;
    host->setFrameMs(1000);
    host->runFrame();
  }
  settle();
  auto lines = server.linesOfType("vmods");
  ASSERT_GE(expected, 4);
  // One more may come from the settling frames, should they reach a tenth second.
  const int counted = static_cast<int>(lines.size()) - before;
  EXPECT_GE(counted, expected);
  EXPECT_LE(counted, expected + 1);
  for (const std::string& line : lines) EXPECT_EQ(line, kNoBus);
}

TEST_F(ModBusLines, ListsLiveNamedModsAndForwardsTheNewestEventsWithTheirSenders) {
  simhost::ModBus bus;
  ASSERT_NE(bus.base(), 0u);
  bus.setMod(0, "Traffic \"Plus\"", "1.2.0", 77);
  bus.setMod(1, "", "0.1", 5);                                    // live without a name
  bus.setMod(2, "Sleeping", "2.0", 9, false);                     // not live
  bus.setMod(3, std::string(48, 'L'), "1234567890abcdefXYZ", 1);  // both fields full, no zero byte
  bus.post(1, "before");                                          // written before the first look: not reported
  untilListed();
  EXPECT_EQ(modsWithBus().front(),
            R"({"t":"vmods","bus":true,"mods":[{"n":"Traffic ?Plus?","v":"1.2.0","hb":77},{"n":")" +
                std::string(48, 'L') + R"(","v":"1234567890abcdef","hb":1}]})");

  for (int i = 0; i < 300; ++i) {
    std::vector<std::uint8_t> arguments;
    simhost::ModBus::addInteger(arguments, i);
    if (i == 299) simhost::ModBus::addText(arguments, "done");
    std::uint16_t sender = i == 298 ? 0 : i == 299 ? 65 : 4;
    bus.post(sender, "ev" + std::to_string(i), arguments);
  }
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.linesOfType("vev").size() >= 256; }));
  settle();
  auto events = server.linesOfType("vev");
  ASSERT_EQ(events.size(), 256u) << "the newest 256 of 300";
  EXPECT_EQ(events.front(), R"({"t":"vev","from":")" + std::string(48, 'L') + R"(","name":"ev44","args":[44]})");
  EXPECT_EQ(events[254], R"({"t":"vev","from":"","name":"ev298","args":[298]})") << "sender 0";
  EXPECT_EQ(events[255], R"({"t":"vev","from":"","name":"ev299","args":[299,"done"]})") << "sender 65";
}

TEST_F(ModBusLines, ABusyLockSkipsTheLookAndTheEventsComeAfterwards) {
  simhost::ModBus bus;
  ASSERT_NE(bus.base(), 0u);
  bus.setMod(0, "Writer", "1", 1);
  untilListed();
  ASSERT_TRUE(bus.holdLock());
  settle();
  std::size_t listed = modsWithBus().size();
  host->setFrameMs(16);
  host->runFrames(200);  // over three seconds of looks while the lock is held
  settle();
  EXPECT_EQ(modsWithBus().size(), listed) << "no report while the bus is locked";
  bus.post(1, "held");  // written under the held lock
  bus.releaseLock();
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.linesOfType("vev").size() == 1; }));
  EXPECT_EQ(server.linesOfType("vev")[0], R"({"t":"vev","from":"Writer","name":"held","args":[]})");
}

TEST_F(ModBusLines, SlotsInPagesThatCannotBeReadArePassedByAndTheRestAreForwarded) {
  simhost::ModBus bus;
  ASSERT_NE(bus.base(), 0u);
  bus.setMod(0, "Tail", "1", 1);
  untilListed();
  // The ring's last page (slots 252 to 255) lies beyond the bytes tested when the bus was found.
  std::size_t lastPage = (plugin::bus::kRingEnd - 1) / simhost::kPage * simhost::kPage;
  ASSERT_GT(lastPage, plugin::bus::kMinimumSize);
  for (int i = 0; i < 250; ++i) bus.post(1, "early" + std::to_string(i));  // slots 0 to 249
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.linesOfType("vev").size() == 250; }));
  for (int i = 0; i < 4; ++i) bus.post(1, "tail" + std::to_string(i));  // slots 250 to 253
  ASSERT_TRUE(bus.setRegionPages(lastPage, simhost::kPage, simhost::PageKind::NoAccess));
  bus.post(1, "gone");   // slot 254, in the page now turned off: counted, never written
  bus.post(1, "wraps");  // slot 255, in the same page
  bus.post(1, "front");  // slot 0 again
  ASSERT_TRUE(runFramesUntil(*host, [&] {
    auto events = server.linesOfType("vev");
    return !events.empty() && events.back().find("\"front\"") != std::string::npos;
  }));
  auto events = server.linesOfType("vev");
  std::vector<std::string> names;
  for (std::size_t i = 250; i < events.size(); ++i) names.push_back(events[i].substr(events[i].find("\"name\"")));
  // Slots 250 and 251 lie before the page; 252 and 253 inside it are passed by with the rest.
  EXPECT_EQ(names, (std::vector<std::string>{R"("name":"tail0","args":[]})", R"("name":"tail1","args":[]})",
                                             R"("name":"front","args":[]})"}));
}

// A region whose first 160,000 bytes are not all readable is not taken for the bus.
TEST_F(ModBusLines, ARegionWithAnUnreadablePageInItsTestedPartIsNotUsed) {
  simhost::ModBus bus;
  ASSERT_NE(bus.base(), 0u);
  bus.setMod(0, "Hidden", "1", 1);
  ASSERT_TRUE(bus.setRegionPages(20 * simhost::kPage, simhost::kPage, simhost::PageKind::Guard));
  ASSERT_TRUE(runFramesUntil(
      *host, [&] { return !server.linesOfType("vmods").empty(); }, 1000));
  settle();
  EXPECT_TRUE(modsWithBus().empty());
  for (const std::string& line : server.linesOfType("vmods")) EXPECT_EQ(line, kNoBus);
}

}  // namespace
}  // namespace corvane::test
