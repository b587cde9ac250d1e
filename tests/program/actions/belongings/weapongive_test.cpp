// Given weapons on the installed program, with the test playing the plug-in's side of the pipe: the
// player's pistol handed over (drop_weapon, the "weapon" message, ACT givewpn, the "givewpn" answer,
// HASWPN 6 s later, ACT wpnammo), the ledger file, re-arming a new entity, DropYourGun, the refusals.
#include <filesystem>

#include "platform/files.h"
#include "program/actions/belongings/items.h"
#include "program/actions/belongings/weapongive.h"
#include "program/actions/run_action.h"
#include "program/base/log.h"
#include "program/events/trigger_meta.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/npclines.h"
#include "program/npcs/persistent.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

constexpr std::uint32_t kPistol = 453432689;  // "Pistol" in the fixture's weapon table
const std::string kPistolText = std::to_string(kPistol);

class GivenWeapons : public test::ActionsTest {
 protected:
  void SetUp() override {
    loadRuntimeDataFrom(corvane::test::testsRoot() / "program/gamedata/fixtures/gamedata/runtime");
    ActionsTest::SetUp();
    corvane::test::catchNotices([this](std::string_view, std::string_view, std::string_view text) {
      std::lock_guard lock(mutex);
      cards.push_back(std::string(text));
    });
    loadActions();
    snapshot({{.id = me, .follower = true}, {.id = stranger, .x = 5}}, {.armed = true});
    npcs::setFollowing(me, true);
    // A persistent companion: the store knows them again under a new entity.
    ASSERT_TRUE(npcs::persistNPC(me, "an old friend"));
    key = npcs::npcSnapshot(me).Key;
    ASSERT_TRUE(key.starts_with("cv:")) << key;
    (void)sent();
  }

  // The next command line that begins with prefix, reading past others (kept in order in seen).
  std::string awaitLine(std::string_view prefix) {
    std::string found;
    EXPECT_TRUE(corvane::test::waitUntil([&] {
      while (auto line = client.nextLine()) {
        seen.push_back(*line);
        if (line->starts_with(prefix)) {
          found = *line;
          return true;
        }
      }
      return false;
    })) << prefix;
    return found;
  }
  // Moves the clock 6 s once the check sleeps, then answers its HASWPN with what the game holds.
  void answerInventory(const std::string& id, const std::string& json) {
    ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {6s}));
    testClock().advance(6s);
    const std::string line = awaitLine("HASWPN\t");
    ASSERT_FALSE(line.empty());
    const auto fields = split(line);
    ASSERT_EQ(fields.size(), 4u) << line;
    EXPECT_EQ(fields[2], id);
    EXPECT_EQ(fields[3], kPistolText);
    handleGameLine(fmt::format(R"({{"t":"haswpn","req":"{}",{}}})", fields[1], json));
  }
  static std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
      auto tab = line.find('\t', at);
      out.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) return out;
      at = tab + 1;
    }
  }
  // The player hands the person a pistol up to the "givewpn" answer.
  void handOver(const std::string& id) {
    play(46s);
    (void)sent();
    runAction(currentWorld(), "AcceptItemFromPlayer", {{"item", "pistol"}}, npcs::npcSnapshot(id));
    EXPECT_EQ(awaitLine("ACT\t"), act("drop_weapon", id, test::kPlayer, "player"));
    handleGameLine(fmt::format(R"({{"t":"weapon","from":"player","hash":{},"ok":true}})", kPistol));
    EXPECT_EQ(awaitLine("ACT\t"), act("givewpn", id, test::kPlayer, kPistolText));
    handleGameLine(fmt::format(R"({{"t":"givewpn","id":"{}","hash":{},"ok":true}})", id, kPistol));
  }
  // The person's name now (a persistent character gets a name of their own along the way).
  std::string name() { return npcs::npcSnapshot(me).Name; }
  Json ledgerFile() {
    auto text = platform::readWholeFile(givenFile());
    return text ? Json::parse(*text) : Json();
  }

  const std::string me = test::entity(1), stranger = test::entity(2);
  std::string key;
  std::vector<std::string> seen;
  std::mutex mutex;  // guards cards
  std::vector<std::string> cards;
};

TEST_F(GivenWeapons, TheCompanionGetsTheRealPistolAndKeepsItOnTheLedger) {
  handOver(me);
  answerInventory(me, R"("ok":true,"have":[453432689])");
  EXPECT_EQ(awaitLine("ACT\t"), act("wpnammo", me, test::kPlayer, kPistolText));
  EXPECT_EQ(givenTo(key), std::vector<std::uint32_t>{kPistol});
  EXPECT_EQ(ledgerFile(), Json::parse("{\"" + key + "\": [453432689]}"));
  // The hand-over's own card may come first.
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    std::lock_guard lock(mutex);
    return std::find(cards.begin(), cards.end(), name() + " has your Pistol now") != cards.end();
  }));
  const npcs::NPC ana = npcs::npcSnapshot(me);
  EXPECT_EQ(std::count(ana.Items.begin(), ana.Items.end(), "Pistol"), 1)
      << "the moved item and the confirmed gun are one";
  EXPECT_TRUE(ana.Memories.back().ends_with(
      "Jason gave you their Pistol. It's really yours now: on you, loaded, you can draw it and use it."))
      << ana.Memories.back();
  EXPECT_TRUE(hasGameWeapon(ana));
  EXPECT_EQ(waitingGives(), 0u);

  // Given twice, one hash.
  rememberGiven(key, kPistol);
  EXPECT_EQ(givenTo(key), std::vector<std::uint32_t>{kPistol});

  // A new entity of the same person is armed again once, after 5 s; the old one is not.
  const std::string respawned = test::entity(9);
  // The store knows the person again under the new entity, as it does when it recognises them.
  {
    std::lock_guard lock(npcs::storeMutex());
    npcs::storeMaps().ids[respawned] = key;
    npcs::lookupToChange(key)->ID = respawned;
  }
  ASSERT_EQ(npcs::npcKeyFor(respawned), key);
  snapshot({{.id = respawned}});
  (void)sent();
  play(4s);
  EXPECT_TRUE(acts().empty()) << "not before 5 s";
  play(6s);
  EXPECT_EQ(acts(), std::vector<std::string>{act("givewpn", respawned, test::kPlayer, kPistolText)});
  play(20s);
  EXPECT_TRUE(acts().empty()) << "once";

  // DropYourGun clears the entry: the person is not armed again when they reappear.
  runAction(currentWorld(), "DropYourGun", {}, npcs::npcSnapshot(respawned));
  EXPECT_EQ(acts(), std::vector<std::string>{act("drop_gun", respawned)});
  EXPECT_TRUE(givenTo(key).empty());
  EXPECT_EQ(ledgerFile(), Json::object());
  {
    std::lock_guard lock(npcs::storeMutex());
    npcs::storeMaps().ids[test::entity(10)] = key;
    npcs::lookupToChange(key)->ID = test::entity(10);
  }
  snapshot({{.id = test::entity(10)}});
  play(12s);
  EXPECT_TRUE(acts().empty());
}

TEST_F(GivenWeapons, AStrangerKeepsTheGunInTheGameButGetsNoLedgerEntry) {
  handOver(stranger);
  answerInventory(stranger, R"("ok":true,"have":[1,453432689])");
  EXPECT_EQ(awaitLine("ACT\t"), act("wpnammo", stranger, test::kPlayer, kPistolText));
  EXPECT_TRUE(givenTo(npcs::npcSnapshot(stranger).Key).empty());
  EXPECT_FALSE(std::filesystem::exists(givenFile()));
}

TEST_F(GivenWeapons, AGunTheGameDoesNotShowOrAnUnreadableInventoryStaysOnTheProgramsLedger) {
  handOver(me);
  answerInventory(me, R"("ok":true,"have":[])");
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    for (const auto& line : feed("item"))
      if (line.ends_with(name() + " doesn't have the Pistol in the game after all: Corvane's ledger only")) return true;
    return false;
  }));
  EXPECT_TRUE(givenTo(key).empty());
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    const auto m = npcs::npcSnapshot(me).Memories;
    return !m.empty() && m.back().ends_with("and keep it tucked away; you can't actually draw or fire it.");
  }));

  // An inventory that cannot be read leaves only the log line.
  handOver(me);
  const auto memories = npcs::npcSnapshot(me).Memories.size();
  answerInventory(me, R"("ok":false)");
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    for (const auto& line : recentLog())
      if (line.ends_with("givewpn: " + name() + "'s inventory couldn't be read to confirm the Pistol")) return true;
    return false;
  }));
  EXPECT_EQ(npcs::npcSnapshot(me).Memories.size(), memories + 0) << "no memory of a check that could not be made";
  EXPECT_TRUE(givenTo(key).empty());
  EXPECT_FALSE(std::filesystem::exists(givenFile()));
}

TEST_F(GivenWeapons, TheGameRefusingTheGiveOrAnAnswerNobodyWaitedFor) {
  handOver(me);
  // handOver's own answer said yes; a refusal for another hash nobody asked for is handled silently too.
  handleGameLine(fmt::format(R"({{"t":"givewpn","id":"{}","hash":3713923289,"ok":false,"why":"no such weapon"}})", me));
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    for (const auto& line : feed("item"))
      if (line.find("couldn't be given the Machete in the game (no such weapon): it's on Corvane's ledger only") !=
          std::string::npos)
        return true;
    return false;
  }));
  // Without a waiting entry there is no memory of it.
  const auto m = npcs::npcSnapshot(me).Memories;
  EXPECT_TRUE(m.empty() || m.back().find("Machete") == std::string::npos);
  // A report with no hand-over waiting is ignored; two at once do not cross.
  const auto items = C()->PlayerItems;
  weaponHanded(stranger, kPistol, true);
  EXPECT_EQ(C()->PlayerItems, items);
  pendingWeapon(me, "player", "pistol");
  pendingWeapon(stranger, "player", "knife");
  weaponHanded(stranger, 0, false);
  EXPECT_EQ(pendingWeapons(), 1u);
  EXPECT_EQ(C()->PlayerItems.back(), "knife") << "the giver's own entry, not the older one of someone else";
  play(11s);
  weaponHanded(me, 0, false);
  EXPECT_EQ(pendingWeapons(), 0u) << "older than 10 s: dropped";
  EXPECT_EQ(C()->PlayerItems.back(), "knife");
}

// A follower is made persistent after two minutes and gets a new store key: the ledger goes with them.
TEST_F(GivenWeapons, TheLedgerFollowsAPersonToTheirNewKey) {
  const std::string before = npcs::npcSnapshot(stranger).Key;
  rememberGiven(before, kPistol);
  ASSERT_TRUE(npcs::persistNPC(stranger, "a new friend"));
  const std::string after = npcs::npcSnapshot(stranger).Key;
  ASSERT_NE(after, before);
  EXPECT_TRUE(givenTo(before).empty());
  EXPECT_EQ(givenTo(after), std::vector<std::uint32_t>{kPistol});
  EXPECT_EQ(ledgerFile(), Json::parse("{\"" + after + "\": [453432689]}"));
}

}  // namespace
}  // namespace corvane::actions
