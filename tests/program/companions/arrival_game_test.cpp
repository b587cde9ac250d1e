// Arrival and detours in the simulated game with the real plug-in: a companion riding with the player
// gets out at the GPS destination and walks into the place, a detour ends when the player goes inside
// without the companion, and indoors a companion is offered nothing of another interior.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "program/actions/builtins.h"
#include "program/base/port.h"
#include "program/npcs/npcstore.h"
#include "program/senses/local_things.h"
#include "program/senses/companions_port.h"
#include "tests/program/vehicles/moving_game.h"
#include "tests/support/wait.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

class ArrivalGame : public test::MovingGame {
 protected:
  bool remembers(const std::string& key, const std::string& text) {
    for (const auto& m : npcs::npcSnapshot(key).Memories)
      if (m.ends_with(": " + text)) return true;
    return false;
  }
  bool logged(std::string_view kind, const std::string& text) {
    for (const auto& line : sessionOf(kind))
      if (line == text) return true;
    return false;
  }
  // The jobs started by start, which runs on this thread.
  std::vector<std::thread::id> jobsStartedBy(const std::function<void()>& start) {
    const auto before = program.jobs().runningThreads();
    start();
    std::vector<std::thread::id> started;
    for (const auto& thread : program.jobs().runningThreads())
      if (std::ranges::find(before, thread) == before.end()) started.push_back(thread);
    return started;
  }
  // Plays until done while the game's time runs no faster than the watch looks: the frames move on only
  // while the watch sleeps on the clock or has ended. A loaded machine would otherwise let the game run
  // on between two of its looks: past the detour's end, or past her arrival at her spot.
  bool playAtThePaceOf(std::thread::id watch, const std::function<bool()>& done) {
    return test::waitUntil(
        [&] {
          if (done()) return true;
          const auto running = program.jobs().runningThreads();
          if (std::ranges::find(running, watch) != running.end() && !test::testClock().parked(watch)) return false;
          play(250ms);
          return done();
        },
        std::chrono::seconds(180));
  }
  // A question the program asks the game, on a task of its own while the game runs its frames.
  template <class F>
  auto whileGameRuns(F&& ask) {
    std::optional<decltype(ask())> answer;
    std::atomic<bool> done{false};
    std::jthread task([&] {
      answer = ask();
      done = true;
    });
    EXPECT_TRUE(playUntil([&] { return done.load(); }));
    task.join();
    return *answer;
  }
};

TEST_F(ArrivalGame, OutOfThePlayersCarTheCompanionWalksIntoTheDestination) {
  scenario("vehicle 100 200 30\nperson 102 200 30\nenter 1\nride 1 1 0\ninterior 130 200 30 6 7\n");
  startTask("runDestWatch");
  const std::string id = person(1);
  const npcs::NPC ann = companion(id, "Ann");
  ASSERT_TRUE(playUntil([&] {
    const Ped* p = currentWorld()->ped(id);
    return p && p->InPV;
  }));
  scenario("waypoint 130 200 30\n");
  ASSERT_TRUE(playUntil([&] { return !eventsOf("player_destination").empty(); }));
  EXPECT_EQ(eventsOf("player_destination")[0]->Text, "Jason set the GPS to Ocean Diner (Ocean Beach)");

  const auto leave = actions::builtinNamed("LeaveVehicle");
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->run(currentWorld(), npcs::npcSnapshot(ann.Key), {}),
            "Ann gets out to go into Ocean Diner (Ocean Beach)");
  EXPECT_FALSE(npcs::npcSnapshot(ann.Key).DetourUntil.isZero());
  ASSERT_TRUE(playUntil([&] {
    const auto feed = feedOf("action");
    return std::find(feed.begin(), feed.end(), "Ann heads into Ocean Diner (Ocean Beach)") != feed.end();
  }));
  ASSERT_TRUE(
      playUntil([&] { return remembers(ann.Key, "You got where you wanted to go: Ocean Diner (Ocean Beach)."); }));
  const Ped* there = currentWorld()->ped(id);
  ASSERT_TRUE(there);
  EXPECT_FALSE(there->Veh);
  EXPECT_LT(std::hypot(there->X - 130, there->Y - 200), 4);
}

TEST_F(ArrivalGame, TheDetourEndsWhenThePlayerGoesInsideWithoutTheCompanion) {
  scenario("person 104 200 30\ninterior 100 230 30 5 3\n");
  const std::string id = person(1);
  const npcs::NPC ann = companion(id, "Ann");
  const auto watches =
      jobsStartedBy([&] { portOf<senses::CompanionsPort>()->startDetour(id, "LocalInteraction", 60s); });
  ASSERT_EQ(watches.size(), 1u);
  ASSERT_FALSE(npcs::npcSnapshot(ann.Key).DetourUntil.isZero());
  // Standing by the player at its spot, seen by the watch so that it knows she got there.
  const SteadyTime until = test::testClock().steadyNow() + 7s;
  ASSERT_TRUE(playAtThePaceOf(watches[0], [&] { return test::testClock().steadyNow() >= until; }));
  EXPECT_FALSE(npcs::npcSnapshot(ann.Key).DetourUntil.isZero());
  scenario("player-walk 100 230 30\n");
  ASSERT_TRUE(playAtThePaceOf(watches[0], [&] {
    return logged("action", "Ann back to following: you went inside without them");
  })) << ::testing::PrintToString(sessionOf("action"));
  EXPECT_TRUE(npcs::npcSnapshot(ann.Key).DetourUntil.isZero());
}

TEST_F(ArrivalGame, IndoorsNothingOfAnotherInteriorIsOffered) {
  scenario("person 102 200 30\ninterior 100 200 30 6 5\ninterior 108 200 30 2 6\n");
  const std::string id = person(1);
  const npcs::NPC ann = companion(id, "Ann");
  ASSERT_TRUE(playUntil([] { return currentWorld()->PlayerState.Interior == 5; }));
  struct Case {
    double x;
    bool ok;
  };
  for (const Case c : {Case{103, true}, Case{108, false}}) {
    senses::LocalThing thing{.ID = "L1", .Label = "a stool", .Kind = "thing", .X = c.x, .Y = 200, .Z = 30};
    EXPECT_EQ(whileGameRuns([&] { return portOf<senses::CompanionsPort>()->followerThingOK(thing, ann); }), c.ok)
        << c.x;
  }
}

TEST_F(ArrivalGame, GoingOverEndsInATurnThatMayStayQuiet) {
  server.setScript({{"rules", {{{"api", "chat"}, {"reply", "[QUIET]"}}}}});
  scenario("person 110 200 30\nperson 104 203 30\n");
  startTask("runTurns");
  const npcs::NPC ann = known(person(1));
  npcs::withNPC(ann.Key, [](npcs::NPC& npc) { npc.Name = npc.First = "Ann"; });
  const npcs::NPC bea = known(person(2));
  npcs::withNPC(bea.Key, [](npcs::NPC& npc) { npc.Name = npc.First = "Beatrix"; });
  const auto go = actions::builtinNamed("GoOver");
  ASSERT_TRUE(go);
  EXPECT_EQ(go->run(currentWorld(), npcs::npcSnapshot(ann.Key), {{"target", "beatrix"}, {"why", "say hello"}}),
            "Ann walks over to Beatrix");
  auto asked = [&] {
    for (const auto& r : server.requests())
      if (r.api == "chat" && r.body.find("(You've reached Beatrix (") != std::string::npos &&
          r.body.find("where you went to say hello. Now you can see them up close.") != std::string::npos &&
          r.body.find("[QUIET]") != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(playUntil(asked));
  EXPECT_EQ(eventsOf("arrived_at").size(), 1u);
  int memories = 0;
  for (const auto& m : npcs::npcSnapshot(ann.Key).Memories)
    if (m.find(": You went over to Beatrix (") != std::string::npos && m.ends_with(") to say hello. You're there now."))
      ++memories;
  EXPECT_EQ(memories, 1);
}

}  // namespace
}  // namespace corvane::companions
