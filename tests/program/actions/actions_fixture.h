#pragma once
// The actions tests' set-up: the installed actions area (and every area below it) in a program of its
// own on the real game link, with a raw client playing the plug-in's side of the pipe (it says hello,
// sends snapshots and reads the commands), a manual clock for the whole test program, a program folder of
// the test's own, and recorders for what the feed and the event bus receive.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/joaat.h"
#include "program/actions/action_files.h"
#include "program/actions/install.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/points.h"
#include "program/link/commands.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "tests/program/link/link_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"

namespace corvane::actions::test {

using namespace std::chrono_literals;

using corvane::test::testClock;

// 32 hexadecimal digits from a small number.
inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'B') + digits;
}

inline const std::string kPlayer(32, '0');

// One person of a snapshot, as the plug-in writes it.
struct Someone {
  std::string id{};
  double x = 2, y = 0, z = 0;
  bool male = true, dead = false, human = true;
  bool veh = false, inpv = false, follower = false, guard = false, combat = false, flee = false, armed = false;
  bool scen = false;
  std::int64_t grp = 0;
};

// The player's part of a snapshot.
struct PlayerState {
  double x = 0, y = 0, z = 0;
  bool veh = false, armed = false, shooting = false, combat = false;
  int wanted = 0;
  std::string aim{};
  double speed = 0;
};

// A vehicle of a snapshot.
struct CarThere {
  std::string id{};
  double x = 5, y = 0;
  double speed = 0;
  std::string driver{};
  bool mine = false;
  int passengers = 0;
};

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    setRandom(&random);
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    (void)updateConfig([](Config& c) { c.PlayerName = "Jason"; });
    loadChain();
    actions::install(Program::current());
    eventStream = std::make_unique<events::EventStream>(events::subscribeEvents());
    ASSERT_TRUE(client.connect(link.pipe()));
    client.send(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})"
                "\n");
    ASSERT_TRUE(client.awaitServed());
  }
  void TearDown() override {
    Program::current().stop();
    setRandom(nullptr);
  }

  // Hands the program a snapshot with this player and these people.
  void snapshot(const std::vector<Someone>& people, const PlayerState& player = {},
                const std::vector<CarThere>& cars = {}) {
    corvane::test::SnapshotLine line;
    line.gameTimer(++gameTimer)
        .focused()
        .player(corvane::test::SnapPlayer()
                    .at(player.x, player.y, player.z)
                    .heading(0)
                    .inVehicle(player.veh)
                    .armed(player.armed)
                    .set("shooting", player.shooting)
                    .combat(player.combat)
                    .wanted(player.wanted)
                    .set("aim", player.aim)
                    .set("speed", player.speed))
        .people()
        .vehicles();
    for (const auto& p : people)
      line.person(corvane::test::SnapPerson(p.id)
                      .at(p.x, p.y, p.z)
                      .human(p.human)
                      .male(p.male)
                      .hp(p.dead ? 0 : 200)
                      .dead(p.dead)
                      .inVehicle(p.veh)
                      .set("inpv", p.inpv)
                      .follower(p.follower)
                      .guard(p.guard)
                      .combat(p.combat)
                      .set("flee", p.flee)
                      .armed(p.armed)
                      .set("scen", p.scen)
                      .set("grp", p.grp)
                      .set("mk", "0000abcd")
                      .model(1885233650));
    for (const auto& c : cars)
      line.vehicle(corvane::test::SnapVehicle(c.id)
                       .set("mk", "0000beef")
                       .at(c.x, c.y, 0)
                       .set("sp", c.speed)
                       .set("drv", c.driver)
                       .set("mine", c.mine)
                       .set("pax", c.passengers));
    lastPeople = people;
    lastPlayer = player;
    lastCars = cars;
    handleGameLine(line.line());
  }

  // Moves the injected clock on in steps of 250 ms, a snapshot of the same world each step, so the game
  // keeps playing.
  void play(std::chrono::milliseconds total) {
    for (auto done = 0ms; done < total; done += 250ms) {
      testClock().advance(250ms);
      snapshot(lastPeople, lastPlayer, lastCars);
    }
  }

  // The command lines sent since the last call.
  std::vector<std::string> sent() {
    sendCmd({"MARK", "end"});
    std::vector<std::string> lines;
    while (auto line = client.nextLine()) {
      if (*line == "MARK\tend") break;
      lines.push_back(*line);
    }
    return lines;
  }
  // Only the ACT lines of sent().
  std::vector<std::string> acts() {
    std::vector<std::string> out;
    for (auto& line : sent())
      if (line.starts_with("ACT\t")) out.push_back(line);
    return out;
  }

  // The feed items of that kind published since the last call, as "kind|who|text".
  std::vector<std::string> feed(std::string_view kind = "action") {
    std::vector<std::string> out;
    for (const auto& item : feedSnapshot()) {
      if (item.ID <= lastFeedID) continue;
      lastFeedID = item.ID;
      if (item.Kind == kind) out.push_back(item.Kind + "|" + item.Who + "|" + item.Text);
    }
    return out;
  }

  // The events of a type dispatched since the last call of this type's kind (waits up to 5 s for the
  // first when wanted).
  std::vector<events::EventRef> eventsOf(std::string_view type, bool waitForOne = false) {
    std::vector<events::EventRef> out;
    auto take = [&] {
      while (auto e = eventStream->queue().tryPop())
        if ((*e)->Type == type) out.push_back(*e);
        else others.push_back(*e);
      return !out.empty();
    };
    if (waitForOne) corvane::test::waitUntil(take, 5s);
    else take();
    return out;
  }

  static std::string act(std::string_view verb, std::string_view person, std::string_view target = kPlayer,
                         std::string_view arg = "") {
    return fmt::format("ACT\t{}\t{}\t{}\t{}", verb, person, target, arg);
  }

  SeededRandom random{11};
  corvane::test::LinkHarness link;  // the program of the test, with the pipe task
  corvane::test::TempFolder folder{"actions"};
  corvane::test::RawClient client;
  std::unique_ptr<events::EventStream> eventStream;
  std::vector<events::EventRef> others;
  std::vector<Someone> lastPeople;
  PlayerState lastPlayer;
  std::vector<CarThere> lastCars;
  std::int64_t gameTimer = 0;
  std::int64_t lastFeedID = 0;
};

}  // namespace corvane::actions::test
