// The carried-weapons plug-in: the starting weapon's table, and the inventory check started by a
// person's follow through the game link to the plug-in stand-in, which answers HASWPN as each game
// build would.

#include "program/events/trigger_meta.h"
#include "program/npcs/npclines.h"
#include "program/plugins/plugin_weapon.h"
#include "tests/program/plugins/plugins_fixture.h"
#include "tests/program/plugins/standin_fixture.h"
#include "tests/support/background_view.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

class Weapon : public PluginsTest {};

std::string carriedFor(const npcs::NPC& npc) { return weaponStart(npc); }

npcs::NPC record(std::string key, std::string occupation, bool police = false, std::string model = "") {
  npcs::NPC npc;
  npc.Key = std::move(key);
  npc.Occupation = std::move(occupation);
  npc.Police = police;
  npc.ModelName = std::move(model);
  return npc;
}

TEST_F(Weapon, PoliceAndAnimalsCarryNothingAndSharesDecideWhoCarries) {
  switchPlugin("weapon", true);
  // switchPlugin merges into the stored settings, so each call replaces both shares. 100 arms
  // every accountant below and 0 arms none.
  auto share = [](double middle, double low) {
    switchPlugin("weapon", true, Json{{"middle_share", middle}, {"low_share", low}});
  };
  npcs::NPC cop = record("k-cop", "accountant", true);
  npcs::NPC dog = record("k-dog", "accountant", false, "a_c_shepherd");
  int carriers = 0, total = 0;
  // With both shares at 100 chance plays no part: the cop and the dog share the accountant's
  // occupation, so only the police flag and the animal model can leave them empty-handed.
  share(100, 100);
  EXPECT_EQ(carriedFor(cop), "");
  EXPECT_EQ(carriedFor(dog), "");
  const std::vector<std::string> middleKinds{"a pistol", "a revolver", "a pocketknife"};
  // The pick is stable per key, so fifty different keys are needed to see more than one draw.
  for (int i = 0; i < 50; ++i) {
    npcs::NPC someone = record("k" + std::to_string(i), "accountant");
    const std::string first = carriedFor(someone);
    EXPECT_NE(std::find(middleKinds.begin(), middleKinds.end(), first), middleKinds.end()) << first;
    EXPECT_EQ(carriedFor(someone), first);  // stable per key
    ++total;
  }
  share(0, 0);
  for (int i = 0; i < 50; ++i) {
    npcs::NPC someone = record("k" + std::to_string(i), "accountant");
    if (!carriedFor(someone).empty()) ++carriers;
  }
  EXPECT_EQ(carriers, 0);
  EXPECT_EQ(total, 50);
}

// The check through the real follow start, the game link and the stand-in.
class WeaponCheck : public PluginsTest {
 protected:
  void SetUp() override {
    PluginsTest::SetUp();
    switchPlugin("weapon", true);
    ASSERT_NO_FATAL_FAILURE(game_.start(*program_));
    id_ = person(1, 1);
  }
  void TearDown() override {
    game_.stop();
    PluginsTest::TearDown();
  }
  void step(const std::string& line) { game_.step(line); }
  // Starts following and lets the check's two seconds pass, then waits for HASWPN.
  void follow() {
    npcs::setFollowing(id_, true);
    // The check is a background piece that waits its two seconds on the clock.
    ASSERT_TRUE(corvane::test::waitForPiecesDueIn(*program_, testClock(), {2s}))
        << corvane::test::describeBackground(*program_, testClock());
    // Advancing is right only once the piece sleeps: a sleep begun after the advance would count
    // its two seconds from the later time and not end on this manual clock.
    testClock().advance(2s);
    step("expect HASWPN * " + id_ + " 3713923289,453432689 within 20000");
    step("wait 200");  // the answer goes out while the stand-in is serviced
  }
  static bool fed(const std::string& text) {
    auto feed = feedTexts();
    return std::find(feed.begin(), feed.end(), text) != feed.end();
  }
  // Values come back as JSON text, so a stored string keeps its quotes: an empty one reads "\"\"",
  // which differs from "unset" for a field never written.
  static std::string field(const std::string& id, const char* name) {
    auto [value, stored] = events::metaGet(id, name);
    return stored ? value.dump() : "unset";
  }
  std::string id_;
  GameStandin game_;
};

TEST_F(WeaponCheck, TheGamesNamesWinOverTheRecord) {
  // The record disagrees with the scripted answer on purpose, so the names checked below can only
  // have come from the game.
  ASSERT_TRUE(events::metaSet(id_, "weapon.carried", "a revolver", true));
  step(R"(answer HASWPN haswpn "ok":true,"have":[453432689,3713923289])");
  follow();
  // The feed line is the check's last word: the marks and the items come before it.
  const std::string said = npcs::npcName(id_) + "'s game inventory: Pistol, Machete (on record: a revolver)";
  ASSERT_TRUE(corvane::test::waitUntil([&] { return fed(said); })) << game_.trace();
  EXPECT_EQ(field(id_, "weapon.confirmed"), "\"yes\"");
  EXPECT_EQ(field(id_, "weapon.game"), "\"Pistol, Machete\"");
  const npcs::NPC npc = npcs::npcSnapshot(id_);
  EXPECT_NE(std::find(npc.Items.begin(), npc.Items.end(), "Pistol"), npc.Items.end());
  EXPECT_NE(std::find(npc.Items.begin(), npc.Items.end(), "Machete"), npc.Items.end());
  auto lines = pluginContextFor(id_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("You have on you: Pistol, Machete. You know it's there")) << lines[0];
}

TEST_F(WeaponCheck, NothingFoundTakesTheRecordedWeaponOutOnce) {
  ASSERT_TRUE(events::metaSet(id_, "weapon.carried", "a pistol", true));
  // Two spellings show that one entry goes, not every match: "a pistol" on record takes out
  // "Pistol", and "pistol" stays with the lighter.
  npcs::withNPC(id_, [](npcs::NPC& npc) { npc.Items = {"Pistol", "pistol", "lighter"}; });
  // An empty list with ok true is a real answer, so it counts as "no"; ok false would leave the
  // fields unset.
  step(R"(answer HASWPN haswpn "ok":true,"have":[])");
  follow();
  const std::string said = npcs::npcName(id_) +
                           ": a pistol on record, but not in their game inventory (hand them a gun to "
                           "arm them): they know they don't have it on them";
  ASSERT_TRUE(corvane::test::waitUntil([&] { return fed(said); })) << game_.trace();
  EXPECT_EQ(field(id_, "weapon.confirmed"), "\"no\"");
  EXPECT_EQ(field(id_, "weapon.game"), "\"\"");
  EXPECT_EQ(npcs::npcSnapshot(id_).Items, (std::vector<std::string>{"pistol", "lighter"}));
  auto lines = pluginContextFor(id_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "You usually carry a pistol, but you don't have it on you today.");
}

TEST_F(WeaponCheck, AGameBuildThatCannotAskAndAGameThatDoesNotAnswerLeaveTheRecord) {
  // Capturing starts before the follow so that no line is missed, and ends with the test body,
  // before the program is stopped.
  SessionLogCapture log;
  ASSERT_TRUE(events::metaSet(id_, "weapon.carried", "a pistol", true));
  step(R"(answer HASWPN haswpn "ok":false)");
  follow();
  const std::string name = npcs::npcName(id_);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !log.of("weapon").empty(); }));
  EXPECT_EQ(log.of("weapon")[0],
            name + ": game inventory can't be read in this game build (HAS_PED_GOT_WEAPON missing): the record stands");
  EXPECT_EQ(field(id_, "weapon.confirmed"), "unset");
  EXPECT_EQ(field(id_, "weapon.game"), "unset");
}

TEST_F(WeaponCheck, NoAnswerWithinFourSecondsIsLogged) {
  SessionLogCapture log;
  ASSERT_TRUE(events::metaSet(id_, "weapon.carried", "a pistol", true));
  follow();
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    // The wait for an answer runs on the manual clock, so each poll moves it a second until the
    // check gives up.
    testClock().advance(1s);
    return !log.of("weapon").empty();
  }));
  EXPECT_EQ(log.of("weapon")[0],
            npcs::npcName(id_) + ": game inventory not read (the game didn't answer (is it running?))");
  EXPECT_EQ(field(id_, "weapon.confirmed"), "unset");
}

TEST_F(WeaponCheck, FollowingWhileThePluginIsOffSendsNothing) {
  switchPlugin("weapon", false);
  // Called directly because follow() would insist on a HASWPN request.
  npcs::setFollowing(id_, true);
  // Every piece the start handed the background has run or sleeps: a check would sleep its 2 s by now.
  ASSERT_TRUE(corvane::test::waitBackgroundQuiet(*program_, testClock()));
  // Three seconds outlast the check's two, so a check wrongly started would have sent its request
  // before the reject below.
  testClock().advance(3s);
  step("wait 300");
  step("reject HASWPN");
}

}  // namespace
}  // namespace corvane::plugins::test
