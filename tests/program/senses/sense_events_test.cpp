// Recorded snapshot sequences through the real reader and the real comparison give the senses' events
// with their texts, keys and windows; the spoken reactions they start reach the real turn queue.
//
// A sequence is a file of "snap" lines (lines starting with "#" are notes); the clock moves by the
// difference of their "ms" stamps before each line is read. The expected file lists the world events,
// in order (within a line, the player's activities last): "kind | text", followed by " | " and the event's own data when it has any beyond the base
// keys; "{name:ID}" stands for that person's name. The location changes of the events area's own
// comparison are left out: their texts follow the place list, not the senses.
#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "program/base/port.h"
#include "program/events/points.h"
#include "program/npcs/npcstore.h"
#include "program/senses/sense_events.h"
#include "program/senses/vehicles_port.h"
#include "tests/program/senses/senses_fixture.h"

namespace corvane::senses::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> contentLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

std::string ownData(const events::Event& e) {
  static const std::set<std::string> base = {"originator", "originator_name", "target", "target_name",
                                             "text",       "importance"};
  Json own = Json::object();
  for (auto it = e.Data->begin(); it != e.Data->end(); ++it)
    if (!base.contains(it.key())) own[it.key()] = it.value();
  return own.empty() ? std::string() : dumpJson(own);
}

// The expected line with every "{name:ID}" replaced by that person's name.
std::string withNames(std::string line) {
  for (auto at = line.find("{name:"); at != std::string::npos; at = line.find("{name:")) {
    auto end = line.find('}', at);
    line.replace(at, end - at + 1, npcs::npcName(line.substr(at + 6, end - at - 6)));
  }
  return line;
}

class Sequences : public SensesTest {
 protected:
  // The events of a sequence; after each line, once the background work is done, afterLine runs.
  std::vector<std::string> play(const std::string& name, const std::function<void()>& afterLine = {}) {
    std::vector<std::string> seen;
    long long lastMs = -1;
    for (const auto& line : contentLines(kFixtures / "sequences" / (name + ".jsonl"))) {
      auto ms = parseJsonLine(line).value("ms", 0LL);
      if (lastMs >= 0) testClock().advance(std::chrono::milliseconds(ms - lastMs));
      lastMs = ms;
      handleGameLine(line);
      EXPECT_TRUE(backgroundIdle());
      // The player's activities go out from a task of their own: they follow the line's other events.
      std::vector<std::string> activities;
      for (const auto& e : events()) {
        if (e.Kind == "location_change") continue;
        std::string text = e.Kind + " | " + e.Text;
        if (auto data = ownData(e); !data.empty()) text += " | " + data;
        (e.Kind == "player_activity" ? activities : seen).push_back(text);
      }
      seen.insert(seen.end(), activities.begin(), activities.end());
      if (afterLine) afterLine();
    }
    return seen;
  }
  std::vector<std::string> expected(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& line : contentLines(kFixtures / "sequences" / (name + ".events"))) out.push_back(withNames(line));
    return out;
  }
};

TEST_F(Sequences, PeopleNearThePlayer) { EXPECT_EQ(play("people"), expected("people")); }

TEST_F(Sequences, ThePlayersOwnStateAndTheReactionsItStarts) {
  std::vector<std::string> reactions;
  auto seen = play("player", [&] {
    for (auto& t : turns()) reactions.push_back(std::move(t));
  });
  EXPECT_EQ(seen, expected("player"));
  // The carried woman reacts twice (picked up, put down); the dead man never.
  EXPECT_EQ(reactions,
            (std::vector<std::string>{"2 state (Vic just picked you up and is carrying you. React right now.)",
                                      "2 state (Vic just put you down after carrying you. React right now.)"}));
  // She remembers both (beside what she witnessed).
  auto remembers = [](const std::string& id, const std::string& line) {
    auto memories = npcs::npcSnapshot(id).Memories;
    return std::any_of(memories.begin(), memories.end(),
                       [&](const std::string& m) { return m.ends_with(": " + line); });
  };
  const std::string woman = "5E000000000000000000000000000024";
  EXPECT_TRUE(remembers(woman, "Vic picked you up and carried you."));
  EXPECT_TRUE(remembers(woman, "Vic put you down."));
}

TEST_F(Sequences, OfThreeCompanionsTheFirstReactsToTheArrestAndTheFall) {
  std::vector<std::string> reactions;
  EXPECT_EQ(play("busted",
                 [&] {
                   for (auto& t : turns()) reactions.push_back(std::move(t));
                 }),
            expected("busted"));
  EXPECT_EQ(reactions, (std::vector<std::string>{
                           "2 state (The police just arrested Vic: busted. React out loud right now.)",
                           "2 state (Vic just went down, badly hurt or dead: wasted. React out loud right now.)"}));
}

TEST_F(Sequences, TheDedupeWindowsLetARepeatThroughOnlyWhenTheyHavePassed) {
  const std::string man = entity(7);
  auto person = [&](bool armed) { return SnapPerson(man).human().male().set("x", 5).armed(armed); };
  std::vector<std::string> seen;
  auto step = [&](bool armed, Duration after) {
    testClock().advance(after);
    snap(SnapshotLine().ms(1).person(person(armed)));
    for (const auto& k : kinds()) seen.push_back(k);
  };
  step(false, 0s);
  step(true, 1s);   // drawn
  step(false, 1s);  // put away
  step(true, 57s);  // drawn again 58 s after the first: dropped
  step(false, 1s);  // put away again within 60 s of the first: dropped
  step(true, 2s);   // 61 s after the first draw
  EXPECT_EQ(seen, (std::vector<std::string>{"weapon_drawn", "weapon_holstered", "weapon_drawn"}));
}

TEST_F(Sequences, ARedLightNeedsSpeedAndTheOneRemarkOfTheRide) {
  // The vehicles grant the ride's one remark; this stand-in grants the first claim only.
  struct OneRemark : VehiclesPort {
    bool granted = true;
    bool claimRedLight() override { return std::exchange(granted, false); }
  };
  portOf<VehiclesPort>().replace(std::make_shared<OneRemark>());
  auto drive = [&](double speed) {
    testClock().advance(200s);  // past the event's own window
    snap(SnapshotLine()
             .ms(1)
             .player(SnapPlayer().inVehicle().set("drv", true).set("speed", speed))
             .vehicle(SnapVehicle(entity(50)).set("x", 1).set("y", 6).set("lights", true).set("sp", 0.5)));
    return kinds();
  };
  drive(0);
  EXPECT_EQ(drive(12), std::vector<std::string>{}) << "12 is not above 12";
  EXPECT_EQ(drive(13), std::vector<std::string>{"ran_red_light"});
  EXPECT_EQ(drive(20), std::vector<std::string>{}) << "the ride's one remark is used";
}

struct LightCase {
  const char* what;
  double heading, dx, dy, speed;
  bool lights, mine;
  bool inPath;
};

TEST(RanRedLight, AVehicleAtTheLightsRightInThePlayersPath) {
  const LightCase cases[] = {
      {"ahead, heading 0", 0, 5.4, 7.9, 0, true, false, true},
      {"5.5 across", 0, 5.5, 0, 0, true, false, false},
      {"8 along", 0, 0, 8, 0, true, false, false},
      {"behind counts too", 0, 0, -7, 0, true, false, true},
      {"turned 90 degrees: across and along swap", 90, 7, 5, 0, true, false, true},
      {"turned 90 degrees, 7 across", 90, 5, 7, 0, true, false, false},
      {"moving at 1.5 still waits", 0, 1, 1, 1.5, true, false, true},
      {"moving at 1.6", 0, 1, 1, 1.6, true, false, false},
      {"not at the lights", 0, 1, 1, 0, false, false, false},
      {"the player's own", 0, 1, 1, 0, true, true, false},
  };
  for (const auto& c : cases) {
    Snapshot world;
    world.PlayerState.X = 100;
    world.PlayerState.Y = -50;
    world.PlayerState.H = c.heading;
    VehInfo v;
    v.X = 100 + c.dx;
    v.Y = -50 + c.dy;
    v.Sp = c.speed;
    v.Lights = c.lights;
    v.Mine = c.mine;
    world.Vehs = {v};
    EXPECT_EQ(ranRedLight(world), c.inPath) << c.what;
  }
}

}  // namespace
}  // namespace corvane::senses::test
