// Visits through the installed program and the real game link: the test plays the plug-in (snapshots,
// answers to EXISTS and NODE) and moves people and the player on the injected clock.
#include "program/vehicles/visit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/ranges.h>

#include "program/base/hub.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/game_state.h"
#include "program/memory/relations.h"
#include "program/senses/player_state.h"
#include "tests/program/config/test_models.h"
#include "tests/program/vehicles/drive_fixture.h"
#include "tools/model-server/model_server.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

class VisitTest : public test::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    clearVisits();
    scene.peds = {{.id = entity(1), .x = 110}};  // within 120 m: already around
    key = person(entity(1), "Tamika");
    rule = [this](const std::vector<std::string>& f) -> std::pair<std::string, std::string> {
      if (f[0] == "NODE") return {"node", R"("ok":false)"};
      if (f[0] == "EXISTS") return {"exists", exists};
      return {};
    };
    events.emplace(events::subscribeEvents());
  }
  void TearDown() override {
    clearVisits();
    events.reset();
    DriveTest::TearDown();
  }
  Result<std::string> start(bool hostile = false, const std::string& target = "player") {
    return startVisitFull(target, false, "texted", "", "", npcs::npcSnapshot(key), hostile);
  }
  std::string state() {
    auto v = visitOf(key);
    return v ? v->State : "";
  }
  bool fed(const std::string& text) {
    for (const auto& item : feedSnapshot())
      if (item.Text == text) return true;
    return false;
  }
  std::vector<events::EventRef> seen(std::string_view type) {
    while (auto e = (*events)->tryPop()) got.push_back(*e);
    std::vector<events::EventRef> out;
    for (const auto& e : got)
      if (e->Type == type) out.push_back(e);
    return out;
  }
  std::size_t countLogged(std::string_view kind, std::string_view part) {
    auto all = log(kind);
    return std::ranges::count_if(all, [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  bool remembers(const std::string& part) {
    for (const auto& m : npcs::npcSnapshot(key).Memories)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }

  std::string key;
  std::string exists = R"("exists":false)";
  std::optional<events::EventStream> events;
  std::vector<events::EventRef> got;
};

TEST(VisitRules, APasserByOfTheSameLookIsChosenByScore) {
  auto ped = [](std::string id, double x, bool drives, std::optional<double> sx) {
    Ped p;
    p.ID = std::move(id), p.X = x, p.Human = true, p.MK = "0000ABCD", p.Veh = drives, p.Drv = drives, p.SX = sx;
    return p;
  };
  npcs::NPC npc;
  npc.ModelKey = "abcd";
  struct Case {
    std::vector<Ped> peds;
    std::vector<std::string> personas;
    std::string winner;
    double score;
  };
  const Case cases[] = {
      // A driver 220 m away (20) beats an off-screen walker 25 m away (25).
      {{ped("walker", 25, false, 1.4), ped("driver", 220, true, std::nullopt)}, {}, "driver", 20},
      // An on-screen walker 20 m away scores 120: the off-screen one at 25 m wins.
      {{ped("seen", 20, false, 0.5), ped("unseen", 25, false, -0.2)}, {}, "unseen", 25},
      // A persistent character never plays someone else; nobody beyond 250 m.
      {{ped("kept", 10, false, std::nullopt), ped("far", 251, false, std::nullopt)}, {"kept"}, "", 0},
  };
  for (const Case& c : cases) {
    Snapshot world;
    world.Peds = c.peds;
    auto best = passerByFor(world, npc, c.personas);
    if (c.winner.empty()) {
      EXPECT_FALSE(best);
      continue;
    }
    ASSERT_TRUE(best) << c.winner;
    EXPECT_EQ(best->ent, c.winner);
    EXPECT_DOUBLE_EQ(best->score, c.score);
  }
}

TEST(VisitRules, BringInPausesDoubleUpToTwoMinutes) {
  const std::pair<int, Duration> table[] = {{0, 10s}, {1, 10s}, {2, 20s}, {3, 40s}, {4, 80s}, {5, 120s}, {9, 120s}};
  for (auto [attempts, pause] : table) EXPECT_EQ(bringPause(attempts), pause) << attempts;
}

TEST_F(VisitTest, HostileToThePlayerFromMinusTwenty) {
  const std::pair<double, bool> table[] = {{-19.5, false}, {-20, true}, {-35, true}};
  double now = 0;
  for (auto [affinity, hostile] : table) {
    memory::bumpRelation(key, "player", "test", 0, affinity - now);
    now = affinity;
    EXPECT_EQ(hostileToPlayer(npcs::npcSnapshot(key)), hostile) << affinity;
  }
}

TEST_F(VisitTest, ALookOfZerosCannotBePlayed) {
  npcs::NPC nobody;
  nobody.Name = "Rae";
  nobody.ModelKey = "000";
  auto world = currentWorld();
  ASSERT_TRUE(world);
  auto in = visitorEntityFull(*world, "", false, nobody);
  ASSERT_FALSE(in);
  EXPECT_EQ(in.error().message, "Rae's look (ped model) wasn't recorded, so nobody can play them");
}

TEST_F(VisitTest, AFriendOnFootBecomesACompanionAndTheVisitIsDone) {
  auto started = start();
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(*started, "Tamika is on the way");
  EXPECT_TRUE(fed("Tamika is coming to see " + npcs::playerName() + " (already around)"));
  EXPECT_EQ(*start(), "Tamika is already on the way");
  EXPECT_EQ(countLogged("visit", "Tamika visits "), 1u);
  ASSERT_TRUE(stepUntil([&] { return !acts("approach", entity(1)).empty(); }, 10s));
  EXPECT_EQ(state(), "walking");
  scene.peds[0].x = 90;
  ASSERT_TRUE(stepUntil([&] { return state() == "arrived"; }, 20s));
  EXPECT_EQ(acts("bodyguard", entity(1)).size(), 1u);
  EXPECT_TRUE(fed("Tamika is with you now (companion)"));
  EXPECT_TRUE(npcs::npcSnapshot(key).Following);
  EXPECT_TRUE(logged("visit", "Tamika: with you now as your companion; the visit is done"));
  EXPECT_TRUE(seen("npc_visit_arrived").empty()) << "made a companion on the way: no arrival line or event";
  // The status lists a visit for ten minutes from its start, whatever its state.
  const SystemTime since = visitOf(key)->Started.at();
  testClock().advance(since + 9min - clock().now());
  ASSERT_EQ(visitStatus().size(), 1u);
  EXPECT_EQ(visitStatus()[0]["state"], "arrived");
  EXPECT_EQ(visitStatus()[0]["name"], "Tamika");
  testClock().advance(1min);
  EXPECT_TRUE(visitStatus().empty()) << "ten minutes after the start";
}

TEST_F(VisitTest, AHostileVisitorAttacksWithoutTextOrCall) {
  memory::setContact(key);
  while (dialogue::nextTurn()) {
  }
  scene.peds[0].x = 20;
  ASSERT_TRUE(start(true));
  ASSERT_TRUE(stepUntil([&] { return state() == "arrived"; }, 10s));
  // The attack is sent just after the visit is marked arrived.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    drain(std::chrono::milliseconds(2));
    return !acts("attack", entity(1)).empty();
  }));
  ASSERT_EQ(acts("attack", entity(1)).size(), 1u);
  auto arrived = seen("npc_visit_arrived");
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0]->Importance, 4);
  EXPECT_EQ((*arrived[0]->Data)["hostile"], true);
  EXPECT_TRUE(remembers("You went after " + npcs::playerName() + " to hurt them."));
  std::vector<std::string> keys;
  while (auto turn = dialogue::nextTurn()) keys.push_back(turn->key);
  EXPECT_EQ(keys, std::vector<std::string>{"visit-hostile"});
  EXPECT_TRUE(acts("bodyguard", entity(1)).empty());
}

// The senses count a person on a hostile visit as against the player, whatever the game says of them.
TEST_F(VisitTest, AHostileVisitorIsAgainstThePlayerWhileTheVisitRuns) {
  Ped calm;
  calm.ID = entity(1);
  calm.Rel = 3;
  const npcs::NPC record = npcs::npcSnapshot(key);
  EXPECT_FALSE(senses::againstPlayerNow(calm, record)) << "no visit yet";
  scene.peds[0].x = 20;
  ASSERT_TRUE(start(true));
  EXPECT_TRUE(senses::againstPlayerNow(calm, record));
}

TEST_F(VisitTest, TheHostileLineIsNotSilencedByTheFightTheAttackStarts) {
  scene.peds[0].x = 10;
  ASSERT_TRUE(start(true));
  ASSERT_TRUE(stepUntil([&] { return state() == "arrived"; }, 10s));
  // The game reports the fight before the line's turn comes up.
  scene.peds[0].combat = true;
  step();
  std::optional<dialogue::speakReq> hostile;
  while (auto turn = dialogue::nextTurn())
    if (turn->key == "visit-hostile") hostile = turn;
  ASSERT_TRUE(hostile);
  corvane::test::WatchedThread work([&] { hostile->run(std::make_shared<dialogue::SpeechTurn>()); });
  ASSERT_TRUE(stepUntil([&] { return work.done(); }, 60s, {work}));
  for (const std::string& line : log("combat")) EXPECT_EQ(line.find("no dialogue line"), std::string::npos) << line;
}

// The visitor's lines that are said beyond the people nearby (16 m) carry as far as they are said from:
// the model is asked for them, in the game's time they are said.
TEST_F(VisitTest, AShoutFromTheCarAndAHostileLineAreSaidFromAsFarAsTheyCarry) {
  tools::ModelServer server;
  server.setScript({{"rules", tools::Json::array({{{"api", "chat"}, {"reply", "Hey! Pull over!"}}})}});
  updateConfig([&](Config& c) {
    c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
    c.Roles["default"] = corvane::test::modelRole("local", "chat-model");
  });
  struct Case {
    std::string what, key, direction;
    bool hostile, driving;
    double x;
  } cases[] = {
      {"a hostile visitor on foot at 25 m", "visit-hostile", "One short, menacing line", true, false, 25},
      {"a visitor driving behind the player at 40 m", "visit-chase", "SHOUT out of your window", false, true, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearVisits();
    while (dialogue::nextTurn()) {
    }
    scene.pveh = scene.pdrv = c.driving;
    scene.speed = c.driving ? 10 : 0;
    scene.peds = {{.id = entity(1), .x = c.x, .veh = c.driving, .drv = c.driving, .vs = c.driving ? 10.0 : 0.0}};
    showScene();
    ASSERT_TRUE(start(c.hostile));
    std::optional<dialogue::speakReq> line;
    ASSERT_TRUE(stepUntil(
        [&] {
          while (auto turn = dialogue::nextTurn())
            if (turn->key == c.key) line = turn;
          return line.has_value();
        },
        20s));
    const std::size_t asked = server.requests().size();
    std::atomic<bool> done{false};
    std::jthread work([&] {
      line->run(std::make_shared<dialogue::SpeechTurn>());
      done = true;
    });
    ASSERT_TRUE(stepUntil([&] { return done.load(); }, 60s));
    bool directed = false;
    for (std::size_t i = asked; i < server.requests().size(); ++i)
      directed = directed || server.requests()[i].body.find(c.direction) != std::string::npos;
    EXPECT_TRUE(directed) << "the model was not asked for the line";
    for (const std::string& l : log("turn")) EXPECT_EQ(l.find("m away (nearby is"), std::string::npos) << l;
  }
}

TEST_F(VisitTest, ABringInIsTriedAtOnceThenAfterGrowingPauses) {
  // Nobody in the game, and no look to spawn: every attempt fails and is tried again later. No entity is
  // left to ask the game about either, so each attempt ends on the pass that makes it: an answer still on
  // its way while the steps go on would show the attempt late and its gap short.
  scene.peds.clear();
  showScene();
  npcs::withNPC(key, [](npcs::NPC& npc) {
    npc.ModelKey.clear();
    npc.ID.clear();
  });
  const npcs::NPC away = npcs::npcSnapshot(key);
  ASSERT_TRUE(startVisitFull("player", false, "texted", "", "", away, true));
  const std::string failed = "Tamika: not in the world yet; bringing them in failed";
  // Attempts fall on the first pass (every 1.5 s) after each pause: 10, 20, 40, 80 and 120 s. Each gap is
  // checked, not the absolute times, so a pass the loaded machine runs late shifts only the one after it.
  const Duration pauses[] = {10s, 20s, 40s, 80s, 120s};
  // Each step waits for the background pieces it woke (the visit's among them) to sleep again, so that the
  // loop keeps pace on a loaded machine.
  auto settledStep = [&] {
    testClock().advance(250ms);
    showScene();
    EXPECT_TRUE(corvane::test::waitUntil(
        [&] {
          drain(std::chrono::milliseconds(2));
          return settled({});
        },
        10s))
        << corvane::test::describeBackground(Program::current(), testClock());
    drain();
  };
  std::vector<Duration> attempts;
  for (Duration at = 250ms; at <= 320s && attempts.size() < 6; at += 250ms) {
    settledStep();
    if (countLogged("visit", failed) > attempts.size()) attempts.push_back(at);
  }
  const std::string seen = fmt::format("{}", fmt::join(log("visit"), "\n"));
  ASSERT_EQ(attempts.size(), 6u) << seen;
  EXPECT_LE(attempts[0], 3s) << "the first attempt comes at once\n" << seen;
  for (std::size_t i = 1; i < attempts.size(); ++i) {
    const Duration gap = attempts[i] - attempts[i - 1];
    EXPECT_GE(gap, pauses[i - 1]) << "attempt " << i << "\n" << seen;
    EXPECT_LE(gap, pauses[i - 1] + 4500ms) << "attempt " << i << "\n" << seen;
  }
  EXPECT_EQ(state(), "setting_off");
}

TEST_F(VisitTest, AFifthVisitorGetsNoBlipUntilASlotFrees) {
  std::vector<std::string> keys = {key};
  for (int i = 2; i <= 5; ++i) {
    scene.peds.push_back({.id = entity(i), .x = 105, .y = 10.0 * i});
    keys.push_back(person(entity(i), "Visitor" + std::to_string(i)));
  }
  for (const std::string& k : keys)
    ASSERT_TRUE(startVisitFull("player", false, "texted", "", "", npcs::npcSnapshot(k), false));
  ASSERT_TRUE(stepUntil([&] { return count("VBLIP") >= 4; }, 10s));
  stepFor(5s);
  EXPECT_EQ(count("VBLIP"), 4u);
  std::set<std::string> slots;
  for (const auto& line : lines)
    if (line.starts_with("VBLIP\t")) slots.insert(test::fieldsOf(line)[1]);
  EXPECT_EQ(slots, (std::set<std::string>{"0", "1", "2", "3"}));
  const auto first =
      test::fieldsOf(*std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("VBLIP\t"); }));
  npcs::withNPC(first[2], [](npcs::NPC& npc) { npc.Deceased = true; });
  ASSERT_TRUE(stepUntil([&] { return count("VBLIP") >= 6; }, 10s));
  EXPECT_EQ(std::ranges::count(lines, "VBLIP\t" + first[1] + "\toff"), 1);
  std::vector<std::string> blips;
  for (const auto& line : lines)
    if (line.starts_with("VBLIP\t")) blips.push_back(line);
  EXPECT_EQ(test::fieldsOf(blips.back())[1], first[1]) << "the fifth visitor takes the freed slot";
  EXPECT_NE(test::fieldsOf(blips.back())[2], first[2]);
}

TEST_F(VisitTest, AStartWhileTheGameIsAwayWaitsOnceAndStartsOnce) {
  testClock().advance(6s);  // no snapshot for 6 s: not connected
  ASSERT_FALSE(isConnected());
  EXPECT_EQ(*start(), "Tamika is on the way (once the game is back)");
  EXPECT_EQ(*start(), "Tamika is on the way (once the game is back)");
  EXPECT_FALSE(visitOf(key));
  ASSERT_TRUE(stepUntil([&] { return visitOf(key).has_value(); }, 10s));
  stepFor(5s);
  EXPECT_EQ(countLogged("visit", "Tamika visits "), 1u);
}

TEST_F(VisitTest, TwoOverlappingStartsGiveOneVisit) {
  // Away from the snapshot: the start asks the game where the visitor is, and waits for the answer.
  scene.peds.clear();
  showScene();
  exists = R"("exists":true,"x":50,"y":0,"z":0,"mk":"0000abcd")";
  std::optional<Result<std::string>> first;
  std::atomic<bool> done{false};
  std::jthread starter([&] {
    first = start();
    done = true;
  });
  const std::string line = awaitCommand("EXISTS");
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(*start(), "Tamika is already on the way");
  answer("exists", requestOf(line), exists);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return done.load(); }));
  ASSERT_TRUE(*first);
  EXPECT_EQ(**first, "Tamika is on the way");
  EXPECT_EQ(countLogged("visit", "Tamika visits "), 1u);
}

// A visit has no time limit: the loop goes on trying for as long as the program runs.
TEST_F(VisitTest, AVisitNotThereInThirtyMinutesGoesOn) {
  memory::setContact(key);
  scene.peds.push_back({.id = entity(2), .x = 5});
  person(entity(2), "Lou");
  ASSERT_TRUE(start(false, entity(2)));
  stepFor(3s);
  scene.peds.pop_back();  // the one visited leaves
  // Steps of a second: a pass that wakes before its step's snapshot still finds the game playing (after
  // two seconds without one the game reads as paused, and the pass waits for it).
  for (auto t = 0s; t < 31min && state() != "failed"; t += 1s) step(1000ms);
  EXPECT_NE(state(), "failed");
  EXPECT_FALSE(fed("Tamika's visit didn't happen: they didn't get there in time"));
  EXPECT_EQ(*start(), "Tamika is already on the way");
}

TEST_F(VisitTest, TheReasonIsEmptyWithoutAThreadOrForAnotherTarget) {
  Visit v;
  v.Key = key, v.Target = entity(2), v.TargetName = "Lou";
  EXPECT_EQ(visitReason(v), "");
  v.Target = "player";
  EXPECT_EQ(visitReason(v), "");
}

}  // namespace
}  // namespace corvane::vehicles
