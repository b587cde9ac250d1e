// A meet-up planned between two people, staged in the simulated game with the real plug-in when the
// player comes by at the agreed game time: nothing a minute early, then both brought beside the road
// nearest the place, one wandering and the other tagging along, and the opening line asked of the model
// test server.
#include <gtest/gtest.h>

#include <cmath>

#include "program/base/startup.h"
#include "program/companions/meetups/meetups.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "tests/program/vehicles/moving_game.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

class MeetupGame : public test::MovingGame {
 protected:
  void clockAt(int hour, int minute) {
    host->world().clock.hour = hour;
    host->world().clock.minute = minute;
    ASSERT_TRUE(playUntil([&] {
      auto world = currentWorld();
      return world && world->Clock.H == hour && world->Clock.M == minute;
    }));
  }
  const simhost::Person* simulated(const std::string& id) {
    for (const auto& p : host->world().people)
      if (test::idText(p.id) == id) return &p;
    return nullptr;
  }
  NPCMeetup meetup() {
    auto list = npcMeetups();
    return list.empty() ? NPCMeetup{} : list[0];
  }
};

TEST_F(MeetupGame, AtNineWithinReachBothAreBroughtBesideTheRoadAndSentOffTogether) {
  server.setScript({{"rules", {{{"api", "chat"}, {"reply", "Told you I'd be here."}}}}});
  scenario("person 105 200 30\nperson 108 200 30\nroad 310 200 30 90\n");
  for (int n : {1, 2}) {
    (void)known(person(n));
    ASSERT_TRUE(npcs::persistNPC(person(n), "test"));
  }
  const npcs::NPC dana = known(person(1)), marco = known(person(2));  // the keys of persistent people
  npcs::withNPC(dana.Key, [](npcs::NPC& npc) { npc.Name = "Dana Reyes", npc.First = "Dana"; });
  npcs::withNPC(marco.Key, [](npcs::NPC& npc) { npc.Name = "Marco Diaz", npc.First = "Marco"; });
  clockAt(18, 0);
  auto planned =
      planMeetup({{"with", "Marco"}, {"place", "Vice Pier"}, {"time", "tonight at 9"}}, npcs::npcSnapshot(dana.Key));
  ASSERT_TRUE(planned) << planned.error().message;
  startTask("runNPCMeetups");
  startTask("runTurns");

  scenario("player-walk 160 200 30\n");  // 140 m from the pier
  ASSERT_TRUE(playerAt(160, 200));
  clockAt(20, 59);
  play(10s);
  EXPECT_EQ(meetup().State, "planned") << "a minute early";
  EXPECT_EQ(host->world().people.size(), 2u) << "nobody was brought";
  EXPECT_EQ(npcs::npcSnapshot(dana.Key).ID, dana.ID);

  scenario("drop 1\ndrop 1\n");  // both are elsewhere in town, out of the game
  clockAt(21, 0);
  ASSERT_TRUE(playUntil([&] { return meetup().State != "planned" && meetup().State != "happening"; }));
  EXPECT_EQ(meetup().State, "happened") << meetup().Note;
  EXPECT_EQ(meetup().Note, "you came by");

  // 4.5 m off the road node along its lane, the other 1.5 m on in both directions.
  const std::string a = npcs::npcSnapshot(dana.Key).ID, b = npcs::npcSnapshot(marco.Key).ID;
  // Farther from the player than the people the game reports: the game's own world tells where they are.
  const simhost::Person* sa = simulated(a);
  const simhost::Person* sb = simulated(b);
  ASSERT_TRUE(sa && sb) << "both were brought into the game " << a << " " << b << " " << [&] {
    std::string all;
    for (const auto& p : host->world().people) all += test::idText(p.id) + " ";
    for (const auto& l : sessionOf("spawn")) all += "\n" + l;
    return all;
  }();
  EXPECT_LT(std::hypot(sa->position.x - 310, sa->position.y - 204.5), 4) << sa->position.x << "," << sa->position.y;
  EXPECT_LT(std::hypot(sb->position.x - 311.5, sb->position.y - 206), 4) << sb->position.x << "," << sb->position.y;
  ASSERT_TRUE(sa && sb);
  // The orders may still be on their way to the game when the meet-up is marked.
  EXPECT_TRUE(playUntil([&] {
    const simhost::Person* p = simulated(b);
    return p && p->task == simhost::Person::Task::Follow;
  }));
  sa = simulated(a);
  sb = simulated(b);
  ASSERT_TRUE(sa && sb);
  EXPECT_EQ(sa->task, simhost::Person::Task::Wander);
  EXPECT_EQ(sb->task, simhost::Person::Task::Follow);
  EXPECT_EQ(test::idText(sb->taskTarget), a) << "tags along with the one who proposed it";
  bool remembers = false;
  for (const auto& m : npcs::npcSnapshot(marco.Key).Memories)
    remembers |= m.ends_with("You met up with " + meetup().AName + " at Vice Pier as planned.");
  EXPECT_TRUE(remembers);

  scenario("player-walk 306 200 30\n");  // the player joins them before their first words
  auto opened = [&] {
    for (const auto& r : server.requests())
      if (r.api == "chat" &&
          r.body.find("(You're out with " + meetup().BName +
                      " at Vice Pier, like you two planned. Say something to them.)") != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(playUntil(opened)) << "the opening line, 5 s later";
}

}  // namespace
}  // namespace corvane::companions
