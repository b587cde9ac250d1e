// Items and money, and the item, money, number, nickname and friend actions, on the installed program:
// the seeded tables against the Python reference (belongings_reference.py), the typed commands, the
// money both ways, and the actions through runAction with the ACT lines that reach the plug-in's side
// of the pipe. The friends and the in-game UI sit above the actions and are not installed here: their
// ports and points are filled with recorders.
#include <filesystem>

#include "platform/files.h"
#include "program/actions/belongings/items.h"
#include "program/actions/belongings/weaponnames.h"
#include "program/actions/companions_port.h"
#include "program/actions/run_action.h"
#include "program/actions/ui_port.h"
#include "program/base/port.h"
#include "program/dialogue/actions_port.h"
#include "program/events/ui_port.h"
#include "program/memory/relations.h"
#include "program/npcs/homes.h"
#include "program/npcs/npclines.h"
#include "program/npcs/phonenumbers.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

// Uses EXPECT because a fatal ASSERT may only stand in a function returning void. An unreadable
// file is therefore recorded as a failure and "{}" is parsed in its place.
Json reference() {
  auto text =
      platform::readWholeFile(corvane::test::testsRoot() / "program/actions/fixtures/belongings_reference.json");
  EXPECT_TRUE(text.has_value());
  return Json::parse(text.value_or("{}"));
}

// Two people stand near the player in these tests: Ana Ruiz (me), who performs the actions, and
// Mia Cole (other), who receives things or is spoken of. The recorders for the replaced ports
// write into the one notes list, so a test can check the order of steps that pass through
// different ports.
class Belongings : public test::ActionsTest {
 protected:
  // The friends above the actions stand in: the cool-down is the test's, each step goes to the notes.
  class FriendsStandIn final : public CompanionsPort {
   public:
    explicit FriendsStandIn(Belongings& test) : test_(test) {}
    bool bringFriendCooling(const std::string&) override { return test_.cooling; }
    void noteBringFriend(const std::string& key) override { test_.note("span from now: " + key); }
    void phoneCallEmote(const npcs::NPC& n) override { test_.note("phone call: " + n.Name); }
    // The answer is the test's friendText. Left empty, it stands for no friend coming and leads to
    // the alert card; with text in it, the action shows that text as its notice and then calls
    // noteBringFriend.
    std::string fetchNamedFriend(const SnapshotPtr&, const std::string& name, const std::string& who,
                                 const npcs::NPC&) override {
      test_.note("fetch " + name + "/" + who);
      return test_.friendText;
    }

   private:
    Belongings& test_;
  };

  // The in-game UI stands in: the phone feed's notices go to the notes.
  class FeedStandIn final : public UiPort {
   public:
    explicit FeedStandIn(Belongings& test) : test_(test) {}
    void feedNotice(const std::string&, const std::string& title, const std::string& text,
                    const std::string& kind) override {
      test_.note("feed " + kind + ": " + title + ": " + text);
    }

   private:
    Belongings& test_;
  };

  // The base set-up comes first, since it installs the actions and connects the client, and the
  // ports are replaced after it. The snapshot must precede withNPC: a person new to the program
  // gets starting items, which the fixed lists then overwrite. The closing sent() reads off the
  // command lines so far, so a test's first acts() holds only its own.
  void SetUp() override {
    ActionsTest::SetUp();
    portOf<CompanionsPort>().replace(std::make_shared<FriendsStandIn>(*this));
    portOf<UiPort>().replace(std::make_shared<FeedStandIn>(*this));
    // The in-game UI is above the actions: the notices are noted instead.
    struct Notices : events::UiPort {
      explicit Notices(Belongings* test) : test(test) {}
      void gameUI(const events::GameNotice& n) override {
        test->note(n.Kind + " " + std::to_string(n.Seconds) + "s: " + n.Text);
      }
      Belongings* test;
    };
    portOf<events::UiPort>().replace(std::make_shared<Notices>(this));
    corvane::test::catchNotices([this](std::string_view kind, std::string_view, std::string_view text) {
      // Alerts go to notes and not to notices, so run() does not return them. This branch has to
      // leave before the lock below is taken, because note() locks the same mutex and a std::mutex
      // cannot be locked twice by one thread.
      if (kind == "alert") return note("card " + std::string(kind) + ": " + std::string(text));
      std::lock_guard lock(mutex);
      notices.push_back(std::string(text));
    });
    loadActions();
    snapshot({{.id = me}, {.id = other, .x = 4, .male = false}});
    npcs::withNPC(me, [](npcs::NPC& n) {
      n.Name = "Ana Ruiz";
      n.First = "Ana";
      n.Last = "Ruiz";
      n.Items = {"Gold Chain", "lighter"};
    });
    npcs::withNPC(other, [](npcs::NPC& n) {
      n.Name = "Mia Cole";
      n.First = "Mia";
      n.Last = "Cole";
      n.Items = {};
    });
    (void)updateConfig([](Config& c) { c.PlayerItems = {"Sunglasses", "phone"}; });
    (void)sent();
  }
  void note(std::string line) {
    std::lock_guard lock(mutex);
    notes.push_back(std::move(line));
  }
  // The exchange leaves the list empty, so each call returns only what was noted since the one
  // before, and an empty result proves that nothing was noted in between.
  std::vector<std::string> takeNotes() {
    std::lock_guard lock(mutex);
    return std::exchange(notes, {});
  }
  // Runs the action past the duplicate guard of the last run; its in-game notice, empty for none.
  std::string run(std::string_view name, Params params = {}) {
    // 46 s is 184 steps of 250 ms, each sending the last snapshot's people, player and cars again.
    // The world set by the test thus still stands when the action runs, only later on the manual
    // clock.
    play(46s);
    return runNow(name, std::move(params));
  }
  std::string runNow(std::string_view name, Params params = {}) {
    {
      // The lock is held in a block of its own because the notice recorder takes the same mutex
      // while runAction is working; keeping it over that call would block the recorder.
      std::lock_guard lock(mutex);
      notices.clear();
    }
    // Ana is the one acting in each run, with her state copied at this moment, so changes made
    // through withNPC beforehand count. If several notices come, only the last is returned.
    runAction(currentWorld(), name, std::move(params), npcs::npcSnapshot(me));
    std::lock_guard lock(mutex);
    return notices.empty() ? std::string() : notices.back();
  }
  // The notice as the game shows it.
  static std::string shown(std::string_view text) { return text.empty() ? std::string() : noticeOf(text).second; }
  std::vector<std::string> items(const std::string& id) { return npcs::npcSnapshot(id).Items; }
  // Whether the feed had this refusal of Ana's since the last look.
  bool fed(const std::string& refusal) {
    // feed() moves past the items it has looked at, whether they match or not. A refusal can
    // therefore be found once only, and a second fed() after the same run sees nothing of it.
    const auto lines = feed();
    return std::find(lines.begin(), lines.end(), "action|Ana Ruiz|" + refusal) != lines.end();
  }

  const std::string me = test::entity(1), other = test::entity(2);
  bool cooling = false;
  std::string friendText;
  std::mutex mutex;  // guards notes and notices
  std::vector<std::string> notes, notices;
};

TEST_F(Belongings, SeededTablesMatchThePythonReference) {
  const Json ref = reference();
  for (const auto& row : ref["people"]) {
    const std::string key = row["key"];
    // The default NPC has no job, model or police flag, so the key alone decides the list. The
    // police case further down sets the flag to get the other table.
    const auto got = startingItems(key, npcs::NPC{});
    EXPECT_EQ(Json(got), row["items"]) << key;
    EXPECT_EQ(startingItems(key, npcs::NPC{}), got) << "stable per key";
    EXPECT_GE(got.size(), 3u);
    EXPECT_LE(got.size(), 5u);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << "distinct";
    EXPECT_DOUBLE_EQ(idRoll(key, "cash"), row["id_roll_cash"].get<double>()) << key;
    for (const auto& [band, cash] : row["cash"].items())
      EXPECT_EQ(pocketCashFor(key, band), cash.get<std::int64_t>()) << key << " " << band;
  }
  npcs::NPC cop;
  cop.Police = true;
  EXPECT_EQ(Json(startingItems("cv-0001", cop)), ref["police"]);
}

TEST_F(Belongings, DrunkStartFollowsTheGameHourAndTheWordsAsThePythonReference) {
  const Json ref = reference();
  // No row can have hour -1, so the first row always sends a snapshot with its clock. Later rows
  // send one only when their hour differs from the row before.
  int hour = -1, checked = 0;
  for (const auto& row : ref["drunk"]) {
    const int want = row["hour"];
    if (want != hour) {
      hour = want;
      handleGameLine(corvane::test::SnapshotLine()
                         .gameTimer(++gameTimer)
                         .focused()
                         .set("clock", {{"h", hour}})
                         .player(corvane::test::SnapPlayer())
                         .people()
                         .line());
      // Fatal, because the levels of the following rows depend on the program having taken over
      // this hour; going on would only pile up misleading failures.
      ASSERT_EQ(snapshotHour(), hour);
    }
    npcs::NPC npc;
    npc.ID = row["id"];
    npc.Occupation = row["words"];
    EXPECT_EQ(drunkStart(npc), row["level"].get<double>()) << npc.ID << " " << hour << " " << npc.Occupation;
    ++checked;
  }
  // The count keeps a shortened or empty reference table from passing unnoticed, since the loop
  // alone would then check little or nothing.
  EXPECT_EQ(checked, 240);
}

TEST_F(Belongings, TheGameWeaponNamesMatchAsThePythonPatternDoes) {
  const Json ref = reference();
  std::vector<std::string> names = ref["weapon_names"];
  const WeaponNames pattern(names);
  EXPECT_EQ(pattern.size(), names.size() - 2) << "Bat and Unarmed are left out";
  for (const auto& row : ref["weapon_texts"])
    EXPECT_EQ(pattern.find(row["text"].get<std::string>()), row["match"].get<bool>()) << row["text"];
  EXPECT_TRUE(WeaponNames({"Unarmed", "Bat", " ab "}).empty());
}

TEST_F(Belongings, ItemsMatchByContainmentAndAmountsGetCommas) {
  const std::vector<std::string> chain{"Gold Chain"}, keys{"keys"};
  // The result is the index of the item found, or -1 for none, so 0 is a hit. Spaces around the
  // name and letter case are ignored: "  chain " is found inside "Gold Chain".
  EXPECT_EQ(hasItem(chain, "  chain "), 0);
  EXPECT_EQ(hasItem(keys, "car keys"), 0) << "the item is held in the name";
  EXPECT_EQ(hasItem({"phone", "wallet"}, "WALLET"), 1);
  EXPECT_EQ(hasItem({"phone"}, "wallet"), -1);
  // The sign is no digit for the grouping, so -999 stays without a comma. INT64_MIN is here
  // because its positive value does not fit in 64 bits, and simply negating it would overflow.
  const std::pair<std::int64_t, std::string> cases[] = {{0, "0"},
                                                        {999, "999"},
                                                        {1000, "1,000"},
                                                        {-999, "-999"},
                                                        {-1234567, "-1,234,567"},
                                                        {100000, "100,000"},
                                                        {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(commas(n), text);
  EXPECT_TRUE(isWeaponWord("here, take my GUN"));
  EXPECT_TRUE(isWeaponWord("an AR15"));
  EXPECT_FALSE(isWeaponWord("my guns")) << "whole words only";
  EXPECT_FALSE(isWeaponWord("sunglasses"));
}

TEST_F(Belongings, ANewPersonStartsWithTheirItems) {
  const std::string fresh = test::entity(7);
  snapshot({{.id = me}, {.id = other, .x = 4}, {.id = fresh, .x = 6}});
  const npcs::NPC npc = npcs::npcSnapshot(fresh);
  ASSERT_FALSE(npc.Key.empty());
  EXPECT_EQ(npc.Items, startingItems(npc.Key, npc));
  EXPECT_FALSE(npc.Items.empty());
}

TEST_F(Belongings, TypedCommandsGiveAndPayOrGoOnAsTyped) {
  // The result has three forms: nullopt when the text is not one of the commands and goes on as
  // typed, an empty string when the command is known but nothing is given or paid, and otherwise
  // the line for the conversation.
  auto command = [](const std::string& target, const std::string& text) {
    return portOf<dialogue::ActionsPort>()->personCommand(target, text);
  };
  struct Case {
    std::string text;
    std::optional<std::string> line;
    // This is a running total, so the order of the cases matters: two payments of 50 bring it to
    // 100, and the rows after them must leave it there. "/pay 1,000" does too, as an amount with a
    // comma is not accepted.
    std::int64_t bucked;  // after the line
  };
  const std::vector<Case> cases = {
      {"/give sunglasses", "(Jason hands you their sunglasses.)", 0},
      {"/give", "", 0},
      {"/pay $50", "(Jason just sent you $50 on VedoVi.)", 50},
      {"/BUCK 50", "(Jason just sent you $50 on VedoVi.)", 100},
      {"/pay 1,000", "", 100},
      {"/buck 0", "", 100},
      {"/pay", "", 100},
      {"/givex sunglasses", std::nullopt, 100},
      {"hello /give", std::nullopt, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command(me, c.text), c.line) << c.text;
    EXPECT_EQ(npcs::npcSnapshot(me).Bucked, c.bucked) << c.text;
  }
  // The player's own spelling moves; the memory and the toast use the word as typed.
  EXPECT_EQ(C()->PlayerItems, std::vector<std::string>{"phone"});
  const npcs::NPC ana = npcs::npcSnapshot(me);
  EXPECT_EQ(ana.Items.back(), "Sunglasses");
  EXPECT_NE(std::find_if(ana.Memories.begin(), ana.Memories.end(),
                         [](const std::string& m) { return m.ends_with("Jason gave you their sunglasses"); }),
            ana.Memories.end());
  auto got = takeNotes();
  EXPECT_EQ(got[0], "toast 5s: You gave Ana Ruiz your sunglasses");
  EXPECT_EQ(got[1], "toast 5s: You Bucked Ana Ruiz $50.");
  // Two payments, each one ACT add_money with the signed amount.
  EXPECT_EQ(acts(), (std::vector<std::string>{act("add_money", me, test::kPlayer, "50"),
                                              act("add_money", me, test::kPlayer, "50")}));
  // Events reach the stream separately from the command, so this waits up to 5 s for the first.
  // Only money[0] is looked at, since the second payment's event may not have arrived yet.
  auto money = eventsOf("money_sent", true);
  ASSERT_FALSE(money.empty());
  EXPECT_EQ(money[0]->Originator, "player");
  EXPECT_EQ(money[0]->Text, "Jason bucked Ana Ruiz $50");

  // Giving what the player does not hold still gives it.
  EXPECT_TRUE(command(me, "/give  rubber   duck"));
  // The runs of spaces in the typed text shrink to single ones.
  EXPECT_EQ(items(me).back(), "rubber duck");
  EXPECT_EQ(C()->PlayerItems, std::vector<std::string>{"phone"});
}

TEST_F(Belongings, PocketCashIsTheCachedBasePlusTheMoneySent) {
  const std::int64_t base = pocketCash(me);
  EXPECT_EQ(base, pocketCashFor(me, "mid")) << "no job and no model: the middle band";
  // Bucked counts from the person's side, negative once they have paid out more than they
  // received. Here base - (base + 500) makes -500, which must be shown as 0.
  npcs::withNPC(me, [&](npcs::NPC& n) { n.Bucked = -(base + 500); });
  EXPECT_EQ(pocketCash(me), 0) << "never below 0";
  npcs::withNPC(me, [](npcs::NPC& n) { n.Bucked = 200; });
  EXPECT_EQ(pocketCash(me), base + 200);
  // A new band gives a new base.
  npcs::withNPC(me, [](npcs::NPC& n) {
    // Bucked is cleared so that the band alone can change the result; a base still cached from the
    // middle band would show up here.
    n.Bucked = 0;
    n.Occupation = "homeless";
  });
  EXPECT_EQ(pocketCash(me), pocketCashFor(me, npcs::wealthOf(npcs::npcSnapshot(me), 0)));
  EXPECT_EQ(pocketCash(""), 0);
  EXPECT_EQ(pocketCash("unknown-id"), pocketCashFor("unknown-id", "mid"));
  // The snapshot path gives people without cash their pocket cash.
  npcs::withNPC(me, [&](npcs::NPC& n) {
    n.Occupation = "";
    // Chosen so that the sum is 120 whatever the base: base + (120 - base). Emptying the
    // occupation brings back the middle band, for which base was read.
    n.Bucked = 120 - base;
  });
  snapshot(lastPeople);
  EXPECT_EQ(currentWorld()->ped(me)->Cash, 120);
}

TEST_F(Belongings, TheMoneyActionsReadTheAmountAndTellThePlayer) {
  // Spaces and the dollar sign are stripped, leaving 40. Ana is the one paying, so both the
  // command and her Bucked carry -40.
  run("BuckPlayer", {{"amount", " $40 "}});
  EXPECT_EQ(acts(), std::vector<std::string>{act("add_money", me, test::kPlayer, "-40")});
  EXPECT_EQ(npcs::npcSnapshot(me).Bucked, -40);
  run("BuckPlayer", {{"amount", "forty"}});
  run("AcceptBuck", {{"amount", "0"}});
  EXPECT_TRUE(acts().empty()) << "0 does nothing";
  EXPECT_EQ(takeNotes(), std::vector<std::string>{"feed buck: Ana Ruiz: Bucked You $40"});
  (void)updateConfig([](Config& c) { c.GameNotices = false; });
  run("AcceptBuck", {{"amount", "1200"}});
  EXPECT_EQ(acts(), std::vector<std::string>{act("add_money", me, test::kPlayer, "1200")});
  // The toast comes even with GameNotices off. Commas are for the eye only: the command above
  // carries plain 1200.
  EXPECT_EQ(takeNotes(), std::vector<std::string>{"toast 5s: You Bucked Ana Ruiz $1,200."});
  // The earlier payment still counts: -40 + 1200 = 1160.
  EXPECT_EQ(npcs::npcSnapshot(me).Bucked, 1160);
  // The phone's arranged money goes the same way.
  auto sent = bucksPlayer(npcs::npcSnapshot(me).Key, 10);
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, "Ana Ruiz bucked Jason $10");
  EXPECT_FALSE(bucksPlayer(npcs::npcSnapshot(me).Key, 0));
}

TEST_F(Belongings, ItemActionsMoveThingsOrHandOverGuns) {
  struct Case {
    std::string action;
    Params params;
    std::vector<test::Someone> people;
    test::PlayerState player;
    std::string notice;
    std::vector<std::string> acts;
  };
  // The cases run in order on the same people and player, without a reset, so what one moves the
  // next finds moved. The lists checked after the loop are the sum of them all; a new or reordered
  // case can change them.
  const std::vector<Case> cases = {
      {"GiveItemToPlayer", {{"item", "chain"}}, {{.id = me}}, {}, "Ana Ruiz gave you: chain", {}},
      // Not in the snapshot: a pistol moves as an item.
      {"GiveItemToPlayer", {{"item", "pistol"}}, {}, {}, "Ana Ruiz gave you: pistol", {}},
      {"GiveItemToPlayer",
       {{"item", "pistol"}},
       {{.id = me, .armed = true}},
       {},
       "Ana Ruiz dropped their pistol at your feet: pick it up",
       {act("drop_weapon", me)}},
      {"GiveItemToPlayer", {}, {{.id = me}}, {}, "", {}},
      {"GiveItemToPerson",
       {{"item", "lighter"}, {"target", "Mia"}},
       {{.id = me}, {.id = other, .x = 4, .male = false}},
       {},
       "Ana Ruiz gave Mia Cole: lighter",
       {}},
      {"GiveItemToPerson", {{"item", "lighter"}, {"target", "nobody here"}}, {{.id = me}}, {}, "", {}},
      // The player unarmed: the word "gun" moves.
      {"AcceptItemFromPlayer", {{"item", "gun"}}, {{.id = me}}, {}, "Ana Ruiz took your gun", {}},
      {"AcceptItemFromPlayer",
       {{"item", "gun"}},
       {{.id = me}},
       {.armed = true},
       "Ana Ruiz took your gun",
       {act("drop_weapon", me, test::kPlayer, "player")}},
      {"ShowWeapon", {}, {{.id = me}}, {}, "", {}},
      {"ShowWeapon", {}, {{.id = me, .armed = true}}, {}, "", {act("show_weapon", me)}},
      {"TakeOffAccessory", {{"item", "cap"}}, {{.id = me}}, {}, "", {act("knock_off_prop", me)}},
      {"PutOnItem", {{"item", "Gold Chain"}}, {{.id = me}}, {}, "", {}},
  };
  for (const auto& c : cases) {
    // The wait comes before the case's own snapshot, and the lines sent up to then are read off,
    // so acts() below holds only what this action sent.
    play(46s);
    snapshot(c.people, c.player);
    (void)sent();
    EXPECT_EQ(runNow(c.action, c.params), shown(c.notice)) << c.action;
    EXPECT_EQ(acts(), c.acts) << c.action;
    // Hand-overs older than 10 s are dropped when the next comes in, so one waits after each.
    if (!c.acts.empty() && c.acts[0].find("drop_weapon") != std::string::npos) {
      // Two cases drop a weapon, five waits of 46 s apart. The first hand-over is then far older
      // than 10 s and goes when the second comes in, so the count is 1 both times and not 2.
      EXPECT_EQ(pendingWeapons(), 1u) << c.action;
    }
  }
  // Just one pistol is listed although two cases give one: the armed Ana drops hers for the player
  // to pick up, which moves no item. In the same way only the unarmed player's "gun" lands in her
  // list.
  EXPECT_EQ(C()->PlayerItems, (std::vector<std::string>{"Sunglasses", "phone", "Gold Chain", "pistol"}));
  EXPECT_EQ(items(other), std::vector<std::string>{"lighter"});
  EXPECT_EQ(items(me), std::vector<std::string>{"gun"});
  const auto memories = npcs::npcSnapshot(me).Memories;
  EXPECT_EQ(std::count_if(memories.begin(), memories.end(),
                          [](const std::string& m) { return m.ends_with(": you put on your Gold Chain"); }),
            1);
  auto given = eventsOf("item_given", true);
  ASSERT_FALSE(given.empty());
  // The request said "chain"; the event carries the full name of the item that moved, while the
  // notice keeps the word asked for.
  EXPECT_EQ(given[0]->Text, "Ana Ruiz gave Gold Chain to Jason");
  EXPECT_EQ(given[0]->Target, "player");
}

TEST_F(Belongings, TheNumberActionsKeepTheirGuardsUnlessForcedByHand) {
  // A _forced value of "yes" does not lift the guard, as the refusal shows; "1" does in the next
  // run.
  EXPECT_EQ(run("GiveContactToPlayer", {{"_forced", "yes"}}), "");
  EXPECT_TRUE(fed("GiveContactToPlayer: skipped (no real conversation yet, or nobody brought up numbers or plans)"));
  const std::string notice = run("GiveContactToPlayer", {{"_forced", "1"}});
  const std::string number = npcs::npcSnapshot(me).Phone;
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(notice, shown("📱 Ana Ruiz gave you their number: " + number + " (saved to your phone)"));
  EXPECT_TRUE(memory::getRelation(me, "player").Contact);
  EXPECT_TRUE(corvane::test::waitUntil([&] { return !npcs::npcSnapshot(me).CVID.empty(); })) << "made persistent";
  // Force lifts the conversation guard but not this one: a number the player already has is
  // refused all the same.
  EXPECT_EQ(run("GiveContactToPlayer", {{"_forced", "1"}}), "");
  EXPECT_TRUE(fed("GiveContactToPlayer: you already have Ana Ruiz's number"));

  EXPECT_EQ(run("ShareNumber", {{"whose", "mia"}}), "");
  EXPECT_TRUE(fed("ShareNumber: skipped (nobody asked for a number, or they're against you)"));
  EXPECT_EQ(run("ShareNumber", {{"whose", "mia"}, {"_forced", "1"}}), "") << "Ana knows no numbers";
  npcs::withNPC(me, [&](npcs::NPC& n) { n.Numbers = {other}; });
  // An empty text is contained in every name, so matching by containment alone would pick Mia,
  // whose number Ana knows by now.
  EXPECT_EQ(run("ShareNumber", {{"whose", ""}, {"_forced", "1"}}), "") << "an empty whose never shares";
  const std::string shared = run("ShareNumber", {{"whose", "my friend mia from the gym"}, {"_forced", "1"}});
  EXPECT_EQ(shared, shown("📱 Ana Ruiz gave you Mia Cole's number: " + npcs::phoneOf(other) + " (saved to your phone)"))
      << "the request holds her first name";
  EXPECT_TRUE(memory::getRelation(other, "player").Contact);
}

TEST_F(Belongings, BringFriendStampsItsSpanOnlyWhenAFriendComes) {
  EXPECT_EQ(run("BringFriend", {{"name", "Jen"}, {"who", "my gym buddy"}}), "");
  // No span is noted when nobody comes, so a failed try does not start the cool-down.
  EXPECT_EQ(takeNotes(),
            (std::vector<std::string>{"phone call: Ana Ruiz", "fetch Jen/my gym buddy",
                                      "card alert: Ana Ruiz couldn't get a friend to come (see the log)"}));
  friendText = "Jen is on her way";
  EXPECT_EQ(run("BringFriend", {{"name", "Jen"}}), shown("Jen is on her way"));
  EXPECT_EQ(takeNotes(), (std::vector<std::string>{"phone call: Ana Ruiz", "fetch Jen/",
                                                   "span from now: " + npcs::npcSnapshot(me).Key}));
  cooling = true;
  EXPECT_EQ(run("BringFriend", {{"name", "Jen"}}), "");
  // Empty notes show that the cool-down is checked before the phone call and the fetch. The
  // refusal goes to the feed and not to a notice.
  EXPECT_TRUE(takeNotes().empty());
  EXPECT_TRUE(fed("BringFriend: once every 5 minutes (skipped)"));
  // The nickname goes to the store's own rule.
  EXPECT_EQ(run("GiveNickname", {{"who", "Mia"}, {"nickname", "Speedy"}, {"reason", "she drives fast"}}),
            shown("Ana Ruiz calls Mia Cole \"Speedy\" now"));
}

}  // namespace
}  // namespace corvane::actions
