// Meetings on the injected clock through the real game link: arranging one, the steps from pending to
// met, the 40-minute give-up, the late drive over (the visits are the installed vehicles' own), the person
// moved or respawned at the point (asked of the game at most every 10 s), and the meetings task as the
// program installs it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/companions/restoring/restoring.h"
#include "program/events/bus.h"
#include "program/gamedata/data.h"
#include "program/npcs/meetings.h"
#include "program/phone/meetings.h"
#include "program/phone/ui_port.h"
#include "program/vehicles/visit.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;
using npcs::Meeting;
using test::entity;
using test::Someone;
using test::testClock;

class Meetings : public test::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    Place pier, sand;
    pier.X = 300, pier.Y = 0, pier.Z = 3, pier.Name = "Vice Pier";
    sand.X = 0, sand.Y = 300, sand.Z = 0, sand.Name = "Sand Bar";
    addPlaces({pier, sand});
    world({});
    dee = contact(1, "Dee");
    // The in-game UI, above the phone, stands in here with its cards and banners.
    struct Ui final : UiPort {
      Meetings* test;
      explicit Ui(Meetings* test) : test(test) {}
      void banner(const std::string& key, const std::string& title, int seconds) override {
        test->record("banner " + key + " " + title + " " + std::to_string(seconds));
      }
      void uiCard(const std::string&, const std::string& title, const std::string& text) override {
        test->record("card " + title + ": " + text);
      }
    };
    portOf<UiPort>().replace(std::make_shared<Ui>(this));
    (void)sent();
  }
  void TearDown() override {
    portOf<UiPort>().replace(nullptr);
    PhoneTest::TearDown();
  }
  void record(std::string line) {
    std::lock_guard lock(mutex);
    seen.push_back(std::move(line));
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return std::exchange(seen, {});
  }
  Meeting arrange(std::string_view place) {
    auto m = scheduleMeeting(place, *personByKey(dee));
    EXPECT_TRUE(m) << (m ? "" : m.error().message);
    settle();
    (void)taken();
    (void)sent();
    return m ? *m : Meeting{};
  }
  Meeting now(std::int64_t id) {
    for (const Meeting& m : meetings())
      if (m.ID == id) return m;
    return {};
  }
  std::string stateOf(std::int64_t id) { return now(id).State; }
  // Dee's visit as the vehicles hold it: whom to, urgent, why, [bring], by, who, hostile; empty without one.
  std::string visitOfDee() {
    auto v = vehicles::visitOf(dee);
    if (!v) return "";
    return fmt::format("visit {} {} {} [{}] {} {} {}", v->Target, v->Urgent, v->Why, v->Bring, v->By, v->Name,
                       v->Hostile);
  }
  std::string visitState() {
    auto v = vehicles::visitOf(dee);
    return v ? v->State : "";
  }
  // One pass of the meetings task on a thread of its own, while this one plays the game's side: it reads
  // the commands and answers EXISTS and SPAWN as answers says.
  void pass() {
    std::atomic<bool> done{false};
    std::jthread task([&] {
      runMeetingsOnce();
      done = true;
    });
    auto handle = [&](const std::string& line) {
      lines.push_back(line);
      if (!line.starts_with("EXISTS") && !line.starts_with("SPAWN")) return;
      std::string type = line.starts_with("EXISTS") ? "exists" : "spawned";
      if (auto it = answers.find(type); it != answers.end()) answer(type, requestOf(line), it->second);
    };
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done && std::chrono::steady_clock::now() < deadline)
      if (auto next = client.nextLine(20ms)) handle(*next);
    task.join();
    while (auto next = client.nextLine(20ms)) handle(*next);
  }
  // The clock moves on to exactly that age of the meeting.
  void ageTo(std::int64_t id, Duration age) {
    testClock().advance(age - (clock().now() - now(id).Created.at()));
    world(people_, me_);
  }
  std::vector<std::string> linesStarting(std::string_view word) {
    std::vector<std::string> out;
    for (const auto& l : std::exchange(lines, {}))
      if (l.starts_with(word)) out.push_back(l);
    return out;
  }
  std::string lastMemory() {
    auto memories = npcs::npcSnapshot(dee).Memories;
    if (memories.empty()) return "";
    return memories.back().substr(memories.back().find(": ") + 2);
  }

  std::string dee;
  std::mutex mutex;  // guards seen
  std::vector<std::string> seen;
  std::map<std::string, std::string> answers;  // reply type -> the fields the game answers with
  std::vector<std::string> lines;              // command lines seen during passes
};

TEST_F(Meetings, ArrangingOne) {
  world({{.id = entity(1), .x = 200}});
  auto m = scheduleMeeting("Vice Pier", *personByKey(dee));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->State, "pending");
  EXPECT_EQ(m->Place, "Vice Pier");
  EXPECT_EQ(m->X, 300);
  EXPECT_EQ(m->Z, 3);
  EXPECT_TRUE(m->Kind.empty());
  EXPECT_TRUE(m->At.isZero());
  EXPECT_EQ(taken(), std::vector<std::string>{"card Dee: Meeting you at Vice Pier. Waypoint set."});
  std::string waypoint = awaitCommand("WAYPOINT");
  EXPECT_NE(waypoint.find("300.00,0.00,3.00"), std::string::npos) << waypoint;
  auto planned = eventsOf("meeting_planned");
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_EQ(planned[0].Text, "Dee agreed to meet Jason at Vice Pier");
  EXPECT_EQ(planned[0].Importance, 3);
  EXPECT_EQ((*planned[0].Data)["place"], "Vice Pier");
  EXPECT_EQ(lastMemory(), "You agreed to meet Jason at Vice Pier");
  settle();

  // Here, with someone 25 m away, in the car or following: they are with the player already.
  struct Case {
    Someone dee;
    std::string error;
  } cases[] = {
      {{.id = entity(1), .x = 25}, "Dee is already with Jason"},
      {{.id = entity(1), .x = 40, .inpv = true}, "Dee is already with Jason"},
      {{.id = entity(1), .x = 40, .follower = true}, "Dee is already with Jason"},
      {{.id = entity(1), .x = 35}, ""},
      {{.id = entity(1), .x = 25, .dead = true}, ""},
  };
  for (const auto& c : cases) {
    world({c.dee});
    auto here = scheduleMeeting("", *personByKey(dee));
    EXPECT_EQ(here ? "" : here.error().message, c.error) << c.dee.x;
    // The visit a meeting here starts begins in the world it was asked in (the clock stands still).
    if (here) {
      ASSERT_TRUE(corvane::test::waitBackgroundQuiet(Program::current(), testClock()));
    }
  }
  // Dee was close by, so the first visit began at once; the second found her on the way already.
  EXPECT_EQ(visitOfDee(), "visit player false meeting here []  Dee false");
  EXPECT_EQ(visitState(), "setting_off");
  vehicles::clearVisits();  // she does not come over in the rest of the test
  settle();
  EXPECT_EQ(stateOf(m->ID), "cancelled") << "a newer meeting replaces it";
  auto mine = pendingMeeting(dee);
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->Place, "where Jason is");
  auto lines = taken();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "card Dee: On the way to meet you here."), lines.end());

  // An unknown place is the player's own spot; a failed visit (nobody comes over for someone dead) leaves
  // its reason in the note.
  npcs::withNPC(dee, [](npcs::NPC& record) { record.Deceased = true; });
  world({{.id = entity(1), .x = 200}}, {.x = 10, .y = 20, .z = 4});
  auto unknown = scheduleMeeting("Atlantis", *personByKey(dee));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->X, 10);
  EXPECT_EQ(unknown->Z, 4);
  settle();
  EXPECT_EQ(now(unknown->ID).Note, "Dee is dead");
  EXPECT_EQ(now(unknown->ID).State, "pending");
}

TEST_F(Meetings, TheListKeepsFiftyAndNeverDropsAnOpenOne) {
  editMeetings([](std::vector<Meeting>& list, std::int64_t& next) {
    auto add = [&](std::string key, std::string state) {
      Meeting m;
      m.ID = next++;
      m.Key = std::move(key);
      m.State = std::move(state);
      list.push_back(std::move(m));
    };
    add("gone", "met");
    for (int i = 0; i < 49; ++i) add("k" + std::to_string(i), "pending");
    return true;
  });
  world({{.id = entity(1), .x = 200}});
  auto first = arrange("Vice Pier");
  auto list = meetings();
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list.back().Key, "k0") << "the closed one went";
  auto second = arrange("Vice Pier");
  list = meetings();
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list.front().ID, second.ID);
  EXPECT_EQ(list.back().Key, "k0") << "the open ones stay; the replaced one of Dee went";
  EXPECT_TRUE(std::none_of(list.begin(), list.end(), [&](const Meeting& m) { return m.ID == first.ID; }));
}

TEST_F(Meetings, FromPendingToMet) {
  world({{.id = entity(1), .x = 200}});
  Meeting m = arrange("Vice Pier");
  pass();
  EXPECT_EQ(stateOf(m.ID), "traveling") << "sent towards the point";
  world({{.id = entity(1), .x = 295}});
  pass();
  EXPECT_EQ(stateOf(m.ID), "waiting") << "at the point, far from the player";
  auto stands = linesStarting("ACT\tstand");
  ASSERT_EQ(stands.size(), 1u);
  EXPECT_EQ(stands[0], "ACT\tstand\t" + entity(1) + "\t" + std::string(kZeroId) + "\t");
  pass();
  EXPECT_TRUE(linesStarting("ACT\tstand").empty()) << "waiting, it stays put";
  world({{.id = entity(1), .x = 295}}, {.x = 194});
  pass();
  EXPECT_EQ(stateOf(m.ID), "waiting") << "the player is 101 m away";
  world({{.id = entity(1), .x = 295}}, {.x = 220});
  pass();
  EXPECT_EQ(stateOf(m.ID), "met");
  EXPECT_EQ(taken(), (std::vector<std::string>{"banner " + dee + " DEE IS HERE 4"}));
  EXPECT_EQ(linesStarting("ACT\tbodyguard"),
            (std::vector<std::string>{"ACT\tbodyguard\t" + entity(1) + "\t" + std::string(kPlayerId) + "\t"}));
  EXPECT_TRUE(npcs::npcSnapshot(dee).Following) << "met up: a companion now";
  auto started = eventsOf("meeting_started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].Text, "Dee met Jason at Vice Pier");
  EXPECT_EQ(started[0].Originator, dee);
  EXPECT_EQ(lastMemory(), "You met Jason at Vice Pier as agreed");
}

// A meeting kept at a place where others were to meet the player too: those made within 10 minutes of
// it, still open, close as met and the people near the player become companions.
TEST_F(Meetings, AGroupMeetUpAtThePlace) {
  struct Member {
    int n;
    std::string name, place, state;
    Duration before;  // made this long before the kept meeting (negative: after)
    double x;
    std::string stateAfter, note;
    bool companion;
  } members[] = {
      {2, "Eve", "vice pier", "waiting", 5min, 200, "met", "the group met up", true},
      {3, "Fay", "Vice Pier", "pending", 12min, 200, "pending", "", false},
      {4, "Gus", "Sand Bar", "traveling", 2min, 200, "traveling", "", false},
      {5, "Hal", "Vice Pier", "expired", 3min, 200, "expired", "", false},
      {6, "Ivy", "Vice Pier", "traveling", -1min, 300, "met", "the group met up", false},  // 300 m off
  };
  std::vector<Someone> people = {{.id = entity(1), .x = 200}};
  for (const auto& m : members) people.push_back({.id = entity(m.n), .x = m.x});
  world(people);
  std::map<int, std::string> keys;
  for (const auto& m : members) keys[m.n] = contact(m.n, m.name, m.x);
  world(people);
  npcs::withNPC(dee, [](npcs::NPC& npc) { npc.Following = true; });  // kept her meeting: a companion already
  const SystemTime kept = clock().now();
  std::map<int, std::int64_t> ids;
  editMeetings([&](std::vector<Meeting>& list, std::int64_t& next) {
    auto add = [&](const std::string& key, const std::string& name, const std::string& place, Duration before,
                   const std::string& state) {
      Meeting m;
      m.ID = next++;
      m.Key = key;
      m.Name = name;
      m.Place = place;
      m.Created = Time(kept - before);
      m.State = state;
      list.push_back(m);
      return m.ID;
    };
    add(dee, "Dee", "Vice Pier", 0s, "met");
    for (const auto& m : members) ids[m.n] = add(keys[m.n], m.name, m.place, m.before, m.state);
    return true;
  });
  (void)sent();
  companions::companionMeetGroup(dee, "VICE PIER");
  std::vector<std::string> orders;
  for (const auto& line : sent())
    if (line.starts_with("ACT\tbodyguard\t") || line.starts_with("ACT\tfollow\t")) orders.push_back(line);
  EXPECT_EQ(orders, std::vector<std::string>{"ACT\tbodyguard\t" + entity(2) + "\t" + std::string(kZeroId) + "\t"});
  for (const auto& m : members) {
    EXPECT_EQ(stateOf(ids[m.n]), m.stateAfter) << m.name;
    EXPECT_EQ(now(ids[m.n]).Note, m.note) << m.name;
    EXPECT_EQ(npcs::npcSnapshot(keys[m.n]).Following, m.companion) << m.name;
  }
  bool fed = false;
  for (const auto& item : feedSnapshot()) fed |= item.Text == "Eve is with you now (companion: the meet-up)";
  EXPECT_TRUE(fed);
}

TEST_F(Meetings, TogetherAlreadyAfterTwentySeconds) {
  world({{.id = entity(1), .x = 200}});
  Meeting m = arrange("Vice Pier");
  world({{.id = entity(1), .x = 10}});
  pass();
  EXPECT_NE(stateOf(m.ID), "met") << "not 20 s yet";
  playOn(21s);
  pass();
  EXPECT_EQ(stateOf(m.ID), "met");
  EXPECT_EQ(now(m.ID).Note, "together already");
}

TEST_F(Meetings, NobodyShowsUpIn40Minutes) {
  world({{.id = entity(1), .x = 200}}, {.x = 160});
  Meeting m = arrange("Vice Pier");
  world({}, {.x = 160});
  pass();
  EXPECT_TRUE(linesStarting("EXISTS").empty()) << "the player is 140 m from the point: the person is left alone";
  EXPECT_EQ(stateOf(m.ID), "pending");
  ageTo(m.ID, 2400s);
  pass();
  EXPECT_EQ(stateOf(m.ID), "pending") << "2400 s is not more than 2400 s";
  ageTo(m.ID, 2401s);
  pass();
  EXPECT_EQ(stateOf(m.ID), "expired");
  EXPECT_EQ(now(m.ID).Note, "nobody showed up");
  auto note = thread(dee).back();
  EXPECT_EQ(note.From, "event");
  EXPECT_EQ(note.Text, "The meeting at Vice Pier didn't happen: Jason and Dee never met up there.");
}

TEST_F(Meetings, LateTheyDriveOver) {
  // Gone from the picture, Dee is still in the game, in her car 340 m off: the visit sends her driving over.
  answers = {{"exists", R"("exists":true,"x":600,"y":0,"z":0,"mk":"0000abcd","veh":true)"}};
  for (std::string outcome : {"arrived", "failed", "under way"}) {
    world({{.id = entity(1), .x = 200}});
    Meeting m = arrange("Vice Pier");
    vehicles::clearVisits();  // the last round's visit, over, is forgotten
    world({}, {.x = 260});    // 40 m from the point; the person is gone from the picture
    pass();
    playOn(74s);
    pass();
    EXPECT_EQ(stateOf(m.ID), "pending") << outcome << ": at 74 s nothing yet";
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(visitOfDee(), "") << outcome;
    playOn(2s);
    pass();
    EXPECT_EQ(stateOf(m.ID), "traveling") << outcome;
    EXPECT_EQ(now(m.ID).Note, "late: coming by car");
    EXPECT_EQ(visitOfDee(), "visit player false late for the meeting at Vice Pier [] car Dee false") << outcome;
    EXPECT_EQ(thread(dee).back().Text, "Dee is running late and driving over.");
    EXPECT_EQ(linesStarting("ACT\tdrive_car").size(), 1u) << outcome;
    if (outcome == "arrived") {
      // She is there, in the player's car as a companion: the visit is done.
      world({{.id = entity(1), .x = 258, .follower = true, .inpv = true}}, {.x = 260});
      ASSERT_TRUE(playUntil([&] { return visitState() == "arrived"; })) << visitState();
    } else if (outcome == "failed") {
      // She dies on the way: the visit fails (she is alive again for the next round).
      npcs::withNPC(dee, [](npcs::NPC& record) { record.Deceased = true; });
      ASSERT_TRUE(playUntil([&] { return visitState() == "failed"; })) << visitState();
      npcs::withNPC(dee, [](npcs::NPC& record) { record.Deceased = false; });
    } else {
      EXPECT_NE(visitState(), "arrived");
      EXPECT_NE(visitState(), "failed");
    }
    pass();
    if (outcome == "arrived") {
      EXPECT_EQ(stateOf(m.ID), "met");
      EXPECT_EQ(now(m.ID).Note, "late, came by car");
      EXPECT_EQ(lastMemory(), "You were late to meet Jason at Vice Pier and drove over.");
    } else if (outcome == "failed") {
      EXPECT_EQ(stateOf(m.ID), "expired");
      EXPECT_EQ(now(m.ID).Note, "couldn't make it");
    } else {
      EXPECT_EQ(stateOf(m.ID), "traveling");
      testClock().advance(2400s);
      world({}, {.x = 260});
      pass();
      EXPECT_EQ(stateOf(m.ID), "expired") << "40 minutes end it even while driving over";
    }
  }
}

TEST_F(Meetings, TheGameMovesTheMissingPersonOrBringsThemBack) {
  world({{.id = entity(1), .x = 200}});
  Meeting m = arrange("Vice Pier");
  world({}, {.x = 240});  // 60 m from the point, the person missing
  answers = {{"exists", R"("exists":true)"}};
  pass();
  auto placed = linesStarting("ACT\tplace");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0], "ACT\tplace\t" + entity(1) + "\t" + std::string(kZeroId) + "\t300.00,0.00,3.00");
  EXPECT_EQ(stateOf(m.ID), "waiting");
  EXPECT_EQ(now(m.ID).Note, "moved to the meeting point");

  // Gone for good: respawned, at most once every 10 s.
  m = arrange("Vice Pier");
  world({}, {.x = 240});
  answers = {{"exists", R"("exists":false)"}, {"spawned", R"("ok":false,"id":"","why":"no room")"}};
  pass();
  auto spawns = linesStarting("SPAWN");
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_EQ(spawns[0], "SPAWN\t" + requestOf(spawns[0]) + "\t0000abcd\t300.00,0.00,3.00\t0\t");
  EXPECT_EQ(stateOf(m.ID), "pending");
  EXPECT_EQ(now(m.ID).Note, "spawn failed: no room");
  playOn(9500ms);
  pass();
  EXPECT_TRUE(linesStarting("EXISTS").empty()) << "not 10 s since the last try";
  playOn(500ms);
  const std::string born = entity(7);
  answers["spawned"] = R"("ok":true,"id":")" + born + "\"";
  pass();
  EXPECT_EQ(stateOf(m.ID), "waiting");
  EXPECT_EQ(now(m.ID).Note, "respawned at the meeting point");
  EXPECT_EQ(now(m.ID).Entity, born);
  npcs::NPC npc = npcs::npcSnapshot(dee);
  EXPECT_EQ(npc.ID, born);
  EXPECT_EQ(npc.Respawns, 1);
  EXPECT_FALSE(npc.Despawned);
  auto respawned = eventsOf("npc_respawned");
  ASSERT_EQ(respawned.size(), 1u);
  EXPECT_EQ(respawned[0].Originator, born);
  EXPECT_EQ(respawned[0].Text, "Dee is at Vice Pier");
  EXPECT_EQ((*respawned[0].Data)["at"], "Vice Pier");

  // No model to bring back: it ends.
  m = arrange("Vice Pier");
  npcs::withNPC(dee, [](npcs::NPC& record) { record.ModelKey = "0000"; });
  world({}, {.x = 240});
  pass();
  EXPECT_EQ(stateOf(m.ID), "expired");
  EXPECT_EQ(now(m.ID).Note, "can't respawn: model not recorded");
}

TEST_F(Meetings, APointWithoutHeightTakesThePlayers) {
  world({{.id = entity(1), .x = 200}});
  Meeting m = arrange("Sand Bar");
  world({}, {.y = 240, .z = 5});
  answers = {{"exists", R"("exists":true)"}};
  pass();
  auto placed = linesStarting("ACT\tplace");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0], "ACT\tplace\t" + entity(1) + "\t" + std::string(kZeroId) + "\t0.00,300.00,5.00");
  EXPECT_EQ(stateOf(m.ID), "waiting");
}

TEST_F(Meetings, TheInstalledTaskStepsEveryTwoSeconds) {
  world({{.id = entity(1), .x = 200}});
  Meeting m = arrange("Vice Pier");
  for (const auto& task : startupSteps().tasks.entries())
    if (task.name == "runMeetings") Program::current().startTask(task.name, task.run);
  ASSERT_TRUE(playUntil([&] { return stateOf(m.ID) == "traveling"; }, 500ms));
  world({{.id = entity(1), .x = 295}});
  ASSERT_TRUE(playUntil([&] { return stateOf(m.ID) == "waiting"; }, 500ms));
}

TEST_F(Meetings, NoPassWhileTheGameIsNotPlaying) {
  world({{.id = entity(1), .x = 200}});
  Meeting m = arrange("Vice Pier");
  testClock().advance(5s);  // no snapshot for 5 s: the game is not running
  pass();
  EXPECT_EQ(stateOf(m.ID), "pending");
  world({{.id = entity(1), .x = 200}});
  pass();
  EXPECT_EQ(stateOf(m.ID), "traveling");
}

}  // namespace
}  // namespace corvane::phone
