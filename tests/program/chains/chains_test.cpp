/*
 * Checks how a configured save chain name becomes a folder under saves, what loading does to that
 * folder, and when a switch to another chain is refused. The tests set the name in the program's
 * config and load, or call the switch, which does both, then compare the files on disk with the
 * state in memory. Config, chain state and clock are shared by the whole program, so each test
 * sets the chain it needs before it looks at anything.
 */
#include "program/chains/chains.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "program/base/clock.h"
#include "program/config/config.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/startup.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class ChainTest : public ::testing::Test {
 protected:
  // The program folder is set before the config is loaded, and both point at this test's own
  // temporary folder, so the saves made here stay inside it.
  void SetUp() override {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
  }
  // Puts the name straight into the config, past the checks of switchChain, so a test can
  // configure a name that a switch would refuse. Nothing is loaded by this: a test that needs the
  // chain's files calls loadChain afterwards.
  void useChain(const std::string& value) {
    updateConfig([&](Config& c) { c.SaveChain = value; });
  }
  test::TempFolder folder{"chains"};
};

// Dots, slashes and other characters outside the plain set are dropped, not replaced: "../../etc"
// leaves "etc", which cannot climb out of saves. When nothing is left, as with "#!?", the name
// becomes "default".
TEST_F(ChainTest, NamesAreSanitisedIntoPlainSubFolders) {
  struct Case {
    const char* configured;
    const char* folder;
  } cases[] = {
      {"my #run!", "my run"}, {"  Run 2 ", "Run 2"}, {"../../etc", "etc"}, {"..\\..\\x/y", "xy"},
      {"#!?", "default"},     {"", "default"},       {"a_b-c", "a_b-c"},   {"caf\u00e9", "caf"},
  };
  for (const auto& c : cases) {
    useChain(c.configured);
    EXPECT_EQ(chainDir(), folder.path() / "saves" / c.folder) << c.configured;
    EXPECT_EQ(chainFile(), folder.path() / "saves" / c.folder / "chain.json");
  }
}

TEST_F(ChainTest, LoadingANewChainCreatesItsFolders) {
  useChain("fresh");
  loadChain();
  EXPECT_TRUE(fs::is_directory(folder / "saves/fresh/portraits"));
  Json j = Json::parse(test::readFile(folder / "saves/fresh/chain.json"));
  EXPECT_EQ(j["next"], 1);
  EXPECT_TRUE(j["created"].is_string());
  EXPECT_NE(test::readFile(folder / "saves/fresh/chain.json").find("\n  \"next\""), std::string::npos);  // indented
  EXPECT_FALSE(fs::exists(folder / "saves/fresh/chain.json.tmp"));
}

TEST_F(ChainTest, OldStoresMoveIntoTheDefaultChainOnce) {
  test::writeFile(folder / "npcs.json", "{}");
  test::writeFile(folder / "memories.json", "{\"m\":1}");
  useChain("other");
  loadChain();
  EXPECT_TRUE(fs::exists(folder / "npcs.json"));  // another chain: nothing moves
  useChain("default");
  // The default chain gets its own memories.json before the load, so one old store meets a file
  // already there while npcs.json does not. Each file is decided by itself: the first stays put,
  // the second moves.
  fs::create_directories(folder / "saves/default");
  test::writeFile(folder / "saves/default/memories.json", "own");
  loadChain();
  EXPECT_FALSE(fs::exists(folder / "npcs.json"));
  EXPECT_EQ(test::readFile(folder / "saves/default/npcs.json"), "{}");
  EXPECT_EQ(test::readFile(folder / "saves/default/memories.json"), "own");  // the chain's own stays
  EXPECT_TRUE(fs::exists(folder / "memories.json"));
}

// The fields fall back one by one: "seven" is no number, so next becomes 1, while the valid
// created time is kept. Text that is no JSON at all loses both, and created must still be a set
// time.
TEST_F(ChainTest, DamagedChainStateFallsBackToDefaults) {
  useChain("dmg");
  fs::create_directories(folder / "saves/dmg");
  test::writeFile(folder / "saves/dmg/chain.json", R"({"next": "seven", "created": "2025-03-01T10:00:00.5+01:00"})");
  loadChain();
  EXPECT_EQ(chainState().Next, 1);
  EXPECT_EQ(formatTime(chainState().Created).substr(0, 4), "2025");
  Json rewritten = Json::parse(test::readFile(folder / "saves/dmg/chain.json"));
  EXPECT_EQ(rewritten["next"], 1);
  test::writeFile(folder / "saves/dmg/chain.json", "not json");
  loadChain();
  EXPECT_EQ(chainState().Next, 1);
  EXPECT_FALSE(chainState().Created.isZero());
}

TEST_F(ChainTest, NumbersAreTakenOnceAndNeverBelowOnesInUse) {
  useChain("numbers");
  loadChain();
  EXPECT_EQ(takeChainNumber(), 1);
  EXPECT_EQ(takeChainNumber(), 2);
  keepChainNumberAbove(10);
  EXPECT_EQ(takeChainNumber(), 11);
  // Read after 11 was taken, the file still says 11: it holds what the raise wrote, and the take
  // has so far moved the number on in memory only.
  EXPECT_EQ(Json::parse(test::readFile(chainFile()))["next"], 11);  // the raise was saved at once
  keepChainNumberAbove(3);
  EXPECT_EQ(takeChainNumber(), 12);
}

TEST_F(ChainTest, ListChainsGivesSubFoldersOnly) {
  EXPECT_TRUE(listChains().empty());
  fs::create_directories(folder / "saves/default");
  fs::create_directories(folder / "saves/a");
  test::writeFile(folder / "saves/file.json", "{}");
  // "default" was created first but is expected second, so the order of the list is checked as
  // well as its content.
  EXPECT_EQ(listChains(), (std::vector<std::string>{"a", "default"}));
}

// A name with nothing usable in it is an error here, where the same name in the config would mean
// the default chain. The refusal comes before the config or the disk is touched.
TEST_F(ChainTest, SwitchingNeedsAName) {
  useChain("keep");
  for (const char* bad : {"", "   ", "#!/"}) {
    auto r = switchChain(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "a save chain needs a name (letters, digits, spaces, - and _)");
  }
  EXPECT_EQ(C()->SaveChain, "keep");
  EXPECT_FALSE(fs::exists(folder / "saves"));
}

TEST_F(ChainTest, NamesThatCannotBeAFolderEverywhereAreRefused) {
  useChain("keep");
  for (std::string bad : {std::string(300, 'x'), std::string(65, 'y'), std::string("CON"), std::string("nul"),
                          std::string(" Com1 "), std::string("LPT9"), std::string("aux.")}) {
    SCOPED_TRACE(bad.substr(0, 20));
    auto r = switchChain(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().why, ChainSwitchError::Why::BadName);
    EXPECT_EQ(C()->SaveChain, "keep");
  }
  EXPECT_FALSE(fs::exists(folder / "saves"));
  // The limits from the allowed side: 64 characters pass where 65 fail, and a reserved device name
  // counts only as the whole name, so "CONSOLE", "COM10" and "lpt" are ordinary folders.
  for (std::string fine : {std::string(64, 'z'), std::string("CONSOLE"), std::string("COM10"), std::string("lpt")})
    EXPECT_TRUE(switchChain(fine)) << fine;
}

TEST_F(ChainTest, AConfiguredNameThatCannotBeAFolderUsesTheDefaultChain) {
  // An older version took such a name: after a restart the people must still reach the disk.
  useChain(std::string(300, 'x'));
  EXPECT_EQ(chainDir(), folder.path() / "saves" / "default");
  loadChain();
  EXPECT_TRUE(fs::exists(folder / "saves/default/chain.json"));
  useChain("CON");
  EXPECT_EQ(chainDir(), folder.path() / "saves" / "default");
}

TEST_F(ChainTest, ADamagedChainFileIsKeptAsideWithOneLogLine) {
  useChain("dmg");
  for (const char* broken : {"not json", R"({"next": "seven"})"}) {
    test::writeFile(folder / "saves/dmg/chain.json", broken);
    loadChain();
  }
  auto copies = test::filesNamed(folder / "saves/dmg", "chain.bad-", ".json");
  ASSERT_EQ(copies.size(), 2u);
  // A set, because the order of the copies does not matter; both texts being present also shows
  // that the second copy did not overwrite the first.
  std::set<std::string> kept{test::readFile(copies[0]), test::readFile(copies[1])};
  EXPECT_EQ(kept, (std::set<std::string>{"not json", R"({"next": "seven"})"}));
  std::size_t lines = 0;
  for (const auto& line : recentLog()) lines += line.find("chain.json is damaged") != std::string::npos;
  EXPECT_EQ(lines, 2u);
}

TEST_F(ChainTest, SwitchingSetsTheChainAndTellsTheDashboard) {
  ASSERT_TRUE(switchChain(" next run! "));
  EXPECT_EQ(C()->SaveChain, "next run");
  EXPECT_TRUE(fs::exists(folder / "saves/next run/chain.json"));
  auto feed = feedSnapshot();
  ASSERT_FALSE(feed.empty());
  EXPECT_EQ(feed.back().Kind, "system");
  EXPECT_EQ(feed.back().Text, "Save chain: next run");
}

// A switch lets the work under way on the chain end first; work that does not end in time keeps the
// switch from happening, and the switch says so, with the chain left as it was.
TEST_F(ChainTest, ASwitchWaitsForTheWorkUnderWayAndIsRefusedWhenItDoesNotEnd) {
  ManualClock manual;
  setClock(&manual);
  // Declared after the manual clock and so destroyed before it: the program never keeps a pointer
  // to a dead clock, even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { setClock(nullptr); }
  } restore;
  useChain("a");
  loadChain();
  struct Case {
    bool ends;  // the work ends while the switch waits
  } cases[] = {{false}, {true}};
  // The refused case must come first: it leaves the chain at "a", which the second case also
  // expects while its switch is waiting.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ends ? "the work ends" : "the work does not end");
    auto work = std::make_unique<ChainWorkHold>();
    // The outer optional tells whether the switch returned at all, the inner value how it ended.
    // The other thread writes it, so it is read only after the join.
    std::optional<std::expected<void, ChainSwitchError>> result;
    std::jthread switching([&] { result = switchChain("b"); });
    // The clock may move only once the switch is waiting on it; time advanced earlier would not
    // count towards its wait.
    ASSERT_TRUE(test::waitUntil([&] { return manual.parked(switching.get_id()); }));
    EXPECT_EQ(C()->SaveChain, "a") << "the switch went ahead of the work";
    if (c.ends) work.reset();
    else manual.advance(kChainWorkWait);
    switching.join();
    ASSERT_TRUE(result);
    if (c.ends) {
      EXPECT_TRUE(*result);
      EXPECT_EQ(C()->SaveChain, "b");
    } else {
      ASSERT_FALSE(*result);
      EXPECT_EQ(result->error().why, ChainSwitchError::Why::Busy);
      EXPECT_NE(result->error().message.find("a reply was still being written after 30 s"), std::string::npos)
          << result->error().message;
      EXPECT_EQ(C()->SaveChain, "a");
    }
  }
}

}  // namespace
}  // namespace corvane
