// Running the phone action a text carries: who may, repeats, plans held until they are settled, a "yes"
// that is a "no", the visit that names a place, plans for later, money, directions and a group's meet-up,
// each with the feed line it leaves.
#include <gtest/gtest.h>

#include <thread>

#include "platform/files.h"
#include "program/actions/run_action.h"
#include "program/base/hub.h"
#include "program/gamedata/data.h"
#include "program/memory/relations.h"
#include "program/phone/meetings.h"
#include "program/phone/phone_actions.h"
#include "program/phone/run_action.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;
using test::entity;
using test::testClock;

// Fixture for running actions as one person: Dee holds the player's number, and the one known
// place is Vice Pier. Tests change the world, the relation or the clock, call run(), and then read
// its result together with the feed.
class Actions : public test::PhoneTest {
 protected:
  // The base fixture goes first because the place, the world and the contact all build on it. The
  // pier's coordinates matter later: the directions test looks for 300.00,0.00,3.00 in the command
  // sent to the game.
  void SetUp() override {
    PhoneTest::SetUp();
    Place pier;
    pier.X = 300, pier.Y = 0, pier.Z = 3, pier.Name = "Vice Pier";
    addPlaces({pier});
    world({});
    dee = contact(1, "Dee");
  }
  // The key must belong to a known person, since the lookup is dereferenced unchecked. The result
  // is a copy, so changes made through withNPC show up only in a new call.
  npcs::NPC person(const std::string& key) { return *personByKey(key); }
  std::string run(std::string name, Params params) { return runPhoneAction(name, std::move(params), person(dee)); }
  // Walks the whole feed and overwrites as it goes, so the newest item of kind "action" remains.
  // Empty when there is none.
  std::string lastAction() {
    std::string out;
    for (const auto& item : feedSnapshot())
      if (item.Kind == "action") out = item.Text;
    return out;
  }
  // Adds the comparison itself, 0 or 1 per item. Comparing two counts shows that a run left no
  // action line, which lastAction() cannot tell from an older line.
  std::size_t actionLines() {
    std::size_t n = 0;
    for (const auto& item : feedSnapshot()) n += item.Kind == "action";
    return n;
  }
  std::string dee;
};

// Row order is part of what is checked, because the later checks pick rows by index: 0 is
// MeetPlayer, 2 CancelMeeting, 3 VisitPlayer, 6 GroupMeet.
TEST(ActionTable, TheRowsAsTheModelSeesThem) {
  const auto& rows = phoneActions();
  ASSERT_EQ(rows.size(), 7u);
  const char* names[] = {"MeetPlayer",   "BuckPlayer",     "CancelMeeting", "VisitPlayer",
                         "PickUpPlayer", "GiveDirections", "GroupMeet"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Name, names[i]);
    if (rows[i].Params.empty()) continue;
    // Parsing with exceptions off turns bad JSON into a value that is no object, so the next check
    // fails and prints the row's text instead of throwing.
    Json hint = Json::parse(rows[i].Params, nullptr, false);
    ASSERT_TRUE(hint.is_object()) << rows[i].Params;
    // Rebuilds the hint from its parsed members and compares it with the original text, so a stray
    // blank or line break in a row fails. The size is 1 while only the brace is there, which keeps
    // the comma away from the first member.
    std::string written = "{";
    for (const auto& [key, value] : hint.items())
      written += (written.size() > 1 ? ", \"" : "\"") + key + "\": " + value.dump();
    EXPECT_EQ(written + "}", rows[i].Params) << "one line, \", \" between members and \": \" after keys";
  }
  EXPECT_EQ(
      rows[0].Params,
      R"({"place": "where to meet: a business, landmark, street or district, or \"here\" for where the player is now", )"
      R"("time": "when: \"now\", or a later game time like \"9 PM\", \"Saturday at 9 PM\", \"in 2 hours\", \"tomorrow at noon\""})");
  EXPECT_EQ(Json::parse(rows[6].Params)["members"][0],
            "the Corvane IDs (cv-...) of everyone in this group who said they're coming, you included");
  // Compares just the first 40 characters, which is why the expected text stops in the middle of a
  // word.
  EXPECT_EQ(Json::parse(rows[3].Params)["bring"].get<std::string>().substr(0, 40),
            "optional: someone you bring along: a per");
  EXPECT_TRUE(rows[2].Params.empty());
  EXPECT_EQ(rows[6].Scope, "group");
}

// The cases build on each other and must stay in this order. The player still drives in the friend
// case, so GiveDirections is offered there, and the friendship gained in that case is why the
// companion and the guard still have BuckPlayer.
TEST_F(Actions, WhoIsOfferedWhat) {
  // Every name is followed by a blank, the last one too, so the expected strings end in one. The
  // person is fetched anew on each call to pick up what setUp changed.
  auto names = [&](InGroup group) {
    std::string out;
    for (const PhoneAction* a : eligiblePhoneActionsIn(group, person(dee))) out += a->Name + " ";
    return out;
  };
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string alone, inGroup;
  } cases[] = {
      {"an acquaintance on foot", [] {}, "MeetPlayer VisitPlayer PickUpPlayer ",
       "MeetPlayer VisitPlayer PickUpPlayer GroupMeet "},
      {"an acquaintance while the player drives", [&] { world({{.id = entity(1), .x = 200}}, {.veh = true}); },
       "MeetPlayer VisitPlayer PickUpPlayer GiveDirections ",
       "MeetPlayer VisitPlayer PickUpPlayer GiveDirections GroupMeet "},
      {"a generous friend", [&] { (void)memory::bumpRelation(dee, "player", "gift", 0, 30); },
       "MeetPlayer BuckPlayer VisitPlayer PickUpPlayer GiveDirections ", ""},
      {"a companion 20 m away",
       [&] {
         // This world leaves out the vehicle, which takes GiveDirections away again. The companion
         // is marked in the snapshot and on the stored person alike; with the player already
         // there, the meeting, visit and ride offers disappear.
         world({{.id = entity(1), .x = 20, .follower = true}});
         npcs::withNPC(dee, [](npcs::NPC& npc) { npc.Following = true; });
       },
       "BuckPlayer ", "BuckPlayer "},
      {"a guard 200 m away", [&] { world({{.id = entity(1), .x = 200, .guard = true}}); },
       "MeetPlayer BuckPlayer VisitPlayer PickUpPlayer ", ""},
      {"an enemy", [&] { (void)memory::bumpRelation(dee, "player", "fight", 5, -100); }, "", ""},
  };
  for (const auto& c : cases) {
    c.setUp();
    EXPECT_EQ(names(InGroup::No), c.alone) << c.name;
    // An empty inGroup means the group list is not checked, whereas an empty alone list is a real
    // expectation: the enemy is offered nothing.
    if (!c.inGroup.empty()) {
      EXPECT_EQ(names(InGroup::Yes), c.inGroup) << c.name;
    }
  }
}

// A refused, held, declined or repeated action returns an empty string, and only the feed line
// tells which it was. The last row repeats the one before it: trimming and lower case make both
// "place=vice pier;time=now", and the differing reply does not count.
TEST_F(Actions, RefusalsAndTheirFeedLines) {
  struct Case {
    std::string name;
    Params params;
    std::string line;
  } cases[] = {
      {"CancelMeeting", {}, "phone action CancelMeeting not allowed now"},
      {"GiveDirections", {{"place", "Vice Pier"}}, "phone action GiveDirections not allowed now"},
      {"GroupMeet",
       {{"where", "Vice Pier"}, {"time", "now"}, {"members", "cv-0001"}},
       "phone action GroupMeet not allowed now"},
      {"Dance", {}, "phone action Dance not allowed now"},
      {"MeetPlayer", {{"place", "Vice Pier"}, {"_reply", "sure thing"}}, "MeetPlayer held: no time agreed yet"},
      {"MeetPlayer", {{"time", "now"}, {"_reply", "sure"}}, "MeetPlayer held: no place agreed yet"},
      {"MeetPlayer",
       {{"place", "Vice Pier"}, {"time", "now"}, {"_reply", "nah, can't tonight"}},
       "MeetPlayer skipped: Dee turned it down (\"nah, can't tonight\")"},
      {"meetplayer",
       {{"place", " vice pier "}, {"time", "NOW"}, {"_reply", "ok"}},
       "meetplayer: already done a moment ago (duplicate skipped)"},
  };
  for (const auto& c : cases) {
    // The name appears in the feed line as the caller wrote it, so "meetplayer" stays in lower
    // case there although it matches MeetPlayer.
    EXPECT_EQ(run(c.name, c.params), "") << c.name;
    EXPECT_EQ(lastAction(), c.line);
  }
  EXPECT_FALSE(pendingMeeting(dee)) << "a turned-down meeting stays recorded and its repeat is skipped";
}

// Two separate checks end in the same duplicate line: equal parameters within ten minutes, and a
// plan without a time while a meeting is already open. The clock jump further down tells them
// apart.
TEST_F(Actions, AHeldPlanIsARepeatUntilItsParametersChange) {
  EXPECT_EQ(run("MeetPlayer", {{"place", "Vice Pier"}, {"_reply", "sounds good"}}), "");
  EXPECT_EQ(lastAction(), "MeetPlayer held: no time agreed yet");
  // The held action was recorded: the same parameters within ten minutes are a repeat, whatever the reply.
  EXPECT_EQ(run("MeetPlayer", {{"place", "Vice Pier"}, {"_reply", "ok, on my way"}}), "");
  EXPECT_EQ(lastAction(), "MeetPlayer: already done a moment ago (duplicate skipped)");
  // Holding a plan records its parameters but opens no meeting. Adding the time changes them from
  // "place=vice pier" to "place=vice pier;time=now", so the next run goes through.
  EXPECT_FALSE(pendingMeeting(dee));
  // With the time added it is another action.
  EXPECT_EQ(run("MeetPlayer", {{"place", "Vice Pier"}, {"time", "now"}}), "MeetPlayer: Vice Pier");
  EXPECT_EQ(pendingMeeting(dee)->Place, "Vice Pier");
  // The same again within ten minutes is a repeat; a visit without a time while the meeting is open too.
  EXPECT_EQ(run("MeetPlayer", {{"place", "vice pier"}, {"time", " NOW "}, {"_reply", "coming now"}}), "");
  EXPECT_EQ(lastAction(), "MeetPlayer: already done a moment ago (duplicate skipped)");
  EXPECT_EQ(run("VisitPlayer", {{"_reply", "I'll come over"}}), "");
  EXPECT_EQ(lastAction(), "VisitPlayer: already done a moment ago (duplicate skipped)");
  // One second past the ten minutes, so equal parameters no longer count as a repeat. What still
  // stops the run without a time is the open meeting, while the run with a time succeeds again.
  testClock().advance(601s);
  world({});
  EXPECT_EQ(run("MeetPlayer", {{"place", "Vice Pier"}, {"_reply", "on my way again"}}), "");
  EXPECT_EQ(lastAction(), "MeetPlayer: already done a moment ago (duplicate skipped)") << "no time, a meeting open";
  EXPECT_EQ(run("MeetPlayer", {{"place", "Vice Pier"}, {"time", "now"}}), "MeetPlayer: Vice Pier");
  EXPECT_LE(actions::signaturesKept(), 2u) << "old signatures are pruned";
}

// The visit turns into a meeting because the reply answers the player's question with a known
// place. The result carries the new action's name, and the time given for the visit is enough for
// the meeting to start.
TEST_F(Actions, AVisitThatNamesAPlaceBecomesAMeeting) {
  std::string result =
      run("VisitPlayer", {{"time", "now"}, {"_player", "where are you?"}, {"_reply", "I'm at Vice Pier, come by"}});
  EXPECT_EQ(result, "MeetPlayer: Vice Pier");
  // Looks through all feed items, whatever their kind or position, since the rewrite line need not
  // be the last one.
  bool rewritten = false;
  for (const auto& item : feedSnapshot())
    rewritten = rewritten || item.Text == "VisitPlayer -> MeetPlayer at Vice Pier (they named where to meet)";
  EXPECT_TRUE(rewritten);
}

// The game clock stands at 2 PM, so "in 2 hours" becomes 4:00 PM. Every plan is made while the one
// before is still open, and pendingMeeting must then return the newer one.
TEST_F(Actions, PlansForLater) {
  struct Case {
    std::string name;
    Params params;
    std::string result, kind;
  } cases[] = {
      // Without a time of its own the reply's words are read (first: an open plan would make it a repeat).
      {"VisitPlayer", {{"_reply", "tomorrow at noon works"}}, "VisitPlayer: tomorrow at 12:00 PM", "visit"},
      {"VisitPlayer",
       {{"time", "9 PM"}, {"bring", " Bo "}, {"_reply", "see you then"}},
       "VisitPlayer: at 9:00 PM",
       "visit"},
      {"PickUpPlayer", {{"time", "in 2 hours"}, {"destination", "Vice Pier"}}, "PickUpPlayer: at 4:00 PM", "ride"},
      {"MeetPlayer", {{"time", "at 8 PM"}, {"place", "vice pier"}}, "MeetPlayer: at 8:00 PM", "meet"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.name, c.params), c.result) << c.name;
    auto m = pendingMeeting(dee);
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->State, "scheduled");
    EXPECT_EQ(m->Kind, c.kind);
    if (c.kind == "meet") {
      // The parameter said "vice pier"; the stored plan carries the known place's own spelling.
      EXPECT_EQ(m->Place, "Vice Pier");
    }
    if (c.kind == "ride") {
      EXPECT_EQ(m->Dest, "Vice Pier");
    }
    if (c.params.contains("bring")) {
      // The parameter was " Bo " with blanks around it; the plan holds the trimmed name.
      EXPECT_EQ(m->Bring, "Bo");
    }
  }
  // "now" is no later time: the visit starts at once (Dee is close by, so nobody has to be brought in).
  world({{.id = entity(1), .x = 50}});
  EXPECT_EQ(run("VisitPlayer", {{"time", "now"}, {"_reply", "omw"}}), "VisitPlayer: Dee is on the way");
  // The feed words this differently from the returned text, so both are checked.
  EXPECT_EQ(lastAction(), "Dee is coming to see Jason (already around)");
}

TEST_F(Actions, Money) {
  (void)memory::bumpRelation(dee, "player", "friends", 0, 30);
  // Whole dollars from 1 to 5000 pass, with a dollar sign before or after and blanks around. 5001
  // is over the limit, and "1,000" and "12.5" are refused outright instead of being read as 1 or
  // 12. The amounts all differ, so none is skipped as a repeat.
  struct Case {
    std::string amount;
    std::string result;
  } cases[] = {{"$200", "BuckPlayer: $200"},
               {" 50 $", "BuckPlayer: $50"},
               {"5000", "BuckPlayer: $5000"},
               {"5001", ""},
               {"0", ""},
               {"-5", ""},
               {"1,000", ""},
               {"12.5", ""},
               {"lots", ""}};
  (void)sent();
  // Taken before the payments that succeed as well, so the equal count at the end shows that
  // neither these nor the refused amounts add an item of kind "action".
  const std::size_t lines = actionLines();
  for (const auto& c : cases) EXPECT_EQ(run("BuckPlayer", {{"amount", c.amount}}), c.result) << c.amount;
  // What the game moved: each sent amount taken from Dee's side.
  std::vector<std::string> paid;
  // The amount is the last tab-separated field, so everything after the final tab is kept. It is
  // negative because the money leaves the person's side.
  for (const std::string& line : sent())
    if (line.starts_with("ACT\tadd_money\t" + entity(1) + "\t")) paid.push_back(line.substr(line.rfind('\t') + 1));
  EXPECT_EQ(paid, (std::vector<std::string>{"-200", "-50", "-5000"}));
  EXPECT_EQ(actionLines(), lines) << "money that cannot be sent says nothing";
}

TEST_F(Actions, Directions) {
  // Directions are offered only while the player drives; without the vehicle all three cases would
  // be refused before a place is looked up.
  world({{.id = entity(1), .x = 200}}, {.veh = true});
  struct Case {
    std::string place;
    bool ok;  // the game's answer
    std::string result;
  } cases[] = {{"Vice Pier", true, "GiveDirections: Vice Pier (on your map)"},
               {"Nowhere Street", true, ""},
               {"Vice Pier", false, ""}};
  // Numbers the "note" parameter so that no two calls have equal parameters. Otherwise the third
  // case, Vice Pier again, would be skipped as a repeat and no WAYPOINT would come.
  int n = 0;
  for (const auto& c : cases) {
    std::string result;
    // The run waits for the game's answer, so it needs its own thread while the test plays the
    // game. The result is declared before the thread and read only after the join, so the two
    // never touch it at once.
    std::jthread runner([&] { result = run("GiveDirections", {{"place", c.place}, {"note", std::to_string(++n)}}); });
    if (c.place == "Vice Pier") {
      std::string line = awaitCommand("WAYPOINT");
      EXPECT_NE(line.find("300.00,0.00,3.00"), std::string::npos) << line;
      // The answer carries the request number taken from the command, which ties it to the waiting
      // run.
      answer("waypoint", requestOf(line), c.ok ? R"("ok":true)" : R"("ok":false)");
    }
    runner.join();
    EXPECT_EQ(result, c.result) << c.place;
  }
  // Three runs but one memory: the unknown place and the game's refusal must leave none.
  auto memories = npcs::npcSnapshot(dee).Memories;
  EXPECT_EQ(std::count_if(memories.begin(), memories.end(),
                          [](const std::string& m) { return m.ends_with("You gave Jason directions to Vice Pier."); }),
            1);
}

// Who comes is decided by the list and by the group's thread together: a listed member also needs
// a recent text there. Cy is listed but wrote too long ago, while Dee is not listed and joins as
// the one who runs the action.
TEST_F(Actions, AGroupsMeetUp) {
  const std::string bo = contact(2, "Bo Diaz"), cy = contact(3, "Cy");
  const std::string now = formatTime(timeNow()), old = formatTime(corvane::Time(clock().now() - 31min));
  std::filesystem::create_directories(phoneFile().parent_path());
  // Writing the file by hand and loading it sets the time of each text and the group's members
  // directly, without going through the calls that add texts.
  ASSERT_TRUE(platform::writeFileAtomic(phoneFile(), R"({"threads": {"group:3": [
      {"from": "npc", "who": ")" + cy + R"(", "text": "I'm in", "time": ")" +
                                                         old + R"("},
      {"from": "npc", "who": ")" + bo + R"(", "text": "count me in", "time": ")" +
                                                         now + R"("}]},
    "next_id": 4, "groups": {"3": {"id": "3", "name": "Crew", "members": [")" +
                                                         dee + R"(", ")" + bo + R"(", ")" + cy + R"("]}}})"));
  loadPhone();
  // The member list mixes an ID, names, quotes, brackets and an unknown person. Bo is named twice,
  // as cv-0002 and 'bo', and must still appear once.
  Params params{
      {"members", "[cv-0002, Cy, 'bo', stranger]"}, {"time", "now"}, {"where", "Vice Pier"}, {"_group", "group:3"},
      {"_reply", "see you all at the pier now"},    {"bring", "Lu"}};
  EXPECT_EQ(run("GroupMeet", params), "GroupMeet: Bo Diaz, Dee \xC2\xB7 Vice Pier \xC2\xB7 now");
  ASSERT_TRUE(pendingMeeting(bo));
  ASSERT_TRUE(pendingMeeting(dee));
  EXPECT_FALSE(pendingMeeting(cy)) << "Cy wrote 31 minutes ago";
  EXPECT_EQ(pendingMeeting(dee)->Bring, "Lu") << "the organiser brings someone";
  EXPECT_EQ(pendingMeeting(bo)->Bring, "");
  auto memories = npcs::npcSnapshot(bo).Memories;
  ASSERT_FALSE(memories.empty());
  EXPECT_TRUE(memories.back().ends_with("The group \"Crew\" set up a meet-up: Vice Pier, now, with Bo Diaz, Dee."))
      << memories.back();

  // Everyone listed is with the player already: nothing starts and nobody remembers a meet-up.
  for (const std::string& key : {dee, bo}) npcs::withNPC(key, [](npcs::NPC& npc) { npc.Following = true; });
  const std::size_t before = npcs::npcSnapshot(bo).Memories.size();
  // Changed wording gives other parameters than "now", so the run is not stopped as a repeat and
  // gets as far as finding that everyone is already with the player.
  params["time"] = "right now";
  EXPECT_EQ(run("GroupMeet", params), "");
  EXPECT_EQ(npcs::npcSnapshot(bo).Memories.size(), before);
}

TEST_F(Actions, MentionsOfThePlayer) {
  // The name to look for comes from the configuration. A mention needs the @ sign followed by the
  // first or the full name in any case; the last name alone is not enough.
  updateConfig([](Config& c) { c.PlayerName = "Jason Duval"; });
  struct Case {
    std::string text;
    bool mentions;
  } cases[] = {
      {"hey @jason come", true}, {"@JASON DUVAL yo", true}, {"jason come", false}, {"@Duval", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(mentionsPlayer(c.text), c.mentions) << c.text;
}

// Keys and values are lowered and values trimmed, and keys starting with an underscore are left
// out. Sorting follows the lowering: the map holds "Time" before "place", yet place comes first in
// the signature. Keys that become equal, like b and B, both stay.
TEST(ActionSignatures, TheSignatureAndItsWindow) {
  struct Case {
    std::map<std::string, std::string> params;
    std::string sig;
  } cases[] = {
      {{}, "cv:cv-0001|meetplayer|"},
      {{{"Time", " 9 PM "}, {"place", "The Pier"}, {"_reply", "x"}}, "cv:cv-0001|meetplayer|place=the pier;time=9 pm"},
      {{{"b", "2"}, {"B", "1"}}, "cv:cv-0001|meetplayer|b=1;b=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(actions::actionSig("cv:cv-0001", "MeetPlayer", c.params), c.sig);
}

}  // namespace
}  // namespace corvane::phone
