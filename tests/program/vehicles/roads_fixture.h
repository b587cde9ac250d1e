#pragma once
// The road tests' scene: the vehicles on the real game link with snapshot pairs made by the builder (each
// case names only the player's and the people's fields it is about), the bus's event stream, the real
// speech turn queue, and the injected clock moved on while a reaction's task waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "program/base/random.h"
#include "program/config/config.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/vehicles/carmenu.h"
#include "program/vehicles/carsense.h"
#include "program/vehicles/carview.h"
#include "program/vehicles/vehcare.h"
#include "program/vehicles/worldevents.h"
#include "tests/program/vehicles/vehicles_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/wait.h"

namespace corvane::vehicles::test {

// A random source that always gives the same value (0 makes randomUnit 0, ~0 makes it nearly 1).
class FixedRandom final : public Random {
 public:
  explicit FixedRandom(std::uint64_t value) : value_(value) {}
  std::uint64_t next() override { return value_; }

 private:
  std::uint64_t value_;
};

using corvane::test::SnapCare;
using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;

// A person of the scene: an unhurt human with an id and a position; a case adds the fields it is about.
inline SnapPerson ped(const std::string& id, double x, double y = 0) {
  return SnapPerson(id).at(x, y).human().model(1885233650).hp(200).modelKey("0000abcd");
}

// Whether the text holds part; whether a list holds the line, or a line that holds part or ends with tail.
inline bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
inline bool holds(const std::vector<std::string>& lines, std::string_view line) {
  return std::ranges::find(lines, line) != lines.end();
}
inline bool anyHas(const std::vector<std::string>& lines, std::string_view part) {
  return std::ranges::any_of(lines, [&](const std::string& l) { return has(l, part); });
}
inline bool anyEndsWith(const std::vector<std::string>& lines, std::string_view tail) {
  return std::ranges::any_of(lines, [&](const std::string& l) { return l.ends_with(tail); });
}
using Lines = std::vector<std::string>;

class RoadsTest : public VehiclesTest {
 protected:
  void SetUp() override {
    VehiclesTest::SetUp();
    // Past every window and cool-down an earlier test of this program left on the shared clock.
    testClock().advance(std::chrono::minutes(30));
    clearWorldEvents();
    clearCarExits();
    clearCarView();
    clearCarCare();
    closeCarMenu();
    updateConfig([](Config& c) {
      c.PlayerName = "Vic";
      c.MaxRecentSpeech = 0;
      c.WitnessReactions = false;
      c.Narration = false;
      c.WorldEvents = true;
      c.WorldEventsOff.clear();
      c.NearbyRadius = 16;
      c.CarStopEvents = true;
    });
    while (dialogue::nextTurn()) {
    }
    stream.emplace(events::subscribeEvents());
    // The detectors compare two snapshots: an empty scene goes first.
    shot({});
  }
  void TearDown() override {
    setRandom(nullptr);
    stream.reset();
    VehiclesTest::TearDown();
  }

  // One snapshot: the player's fields over an unhurt player on foot at the origin, and the people.
  void shot(const SnapPlayer& player, const std::vector<SnapPerson>& people = {}) {
    SnapPlayer p = SnapPlayer().at(0, 0, 0).heading(0).hp(200).maxHp(200);
    for (const auto& [key, value] : player.fields.items()) p.set(key, value);
    corvane::test::SnapshotLine line;
    line.gameTimer(++gameTimer).focused().player(p).people();
    for (const SnapPerson& person : people) line.person(person);
    handleGameLine(line.line());
  }

  // Every event dispatched since the last call whose kind starts with prefix, oldest first.
  std::vector<events::Event> eventsOf(std::string_view prefix) {
    while (auto e = (*stream)->tryPop()) seen.push_back(**e);
    std::vector<events::Event> out;
    for (const auto& e : seen)
      if (e.Kind.starts_with(prefix)) out.push_back(e);
    return out;
  }
  std::vector<std::string> kindsOf(std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& e : eventsOf(prefix)) out.push_back(e.Kind);
    return out;
  }
  void forgetEvents() {
    eventsOf("");
    seen.clear();
  }

  // The road reactions' speech turns taken so far, as "priority key text" (the senses' own turns, such
  // as a hurt companion's shout, are not the roads' to count).
  std::vector<std::string> takeTurns() {
    static const std::vector<std::string_view> kRoadKeys{"accident-victim", "accident-witness", "passenger",
                                                         "driver-crash"};
    while (auto r = dialogue::nextTurn())
      if (std::ranges::find(kRoadKeys, r->key) != kRoadKeys.end())
        turns.push_back(std::to_string(r->prio) + " " + r->key + " " + r->text);
    return turns;
  }
  // Moves the clock on in small steps while waiting (real time) until n turns were queued.
  bool turnsReach(std::size_t n) {
    return corvane::test::waitUntil([&] {
      testClock().advance(std::chrono::milliseconds(100));
      return takeTurns().size() >= n;
    });
  }
  // Moves the clock on by span in small steps, giving the woken background pieces their turn until each
  // has ended or sleeps again (turns queued meanwhile are kept).
  void settle(std::chrono::seconds span = std::chrono::seconds(10)) {
    for (auto t = std::chrono::milliseconds(0); t < span; t += std::chrono::milliseconds(100)) {
      testClock().advance(std::chrono::milliseconds(100));
      corvane::test::waitUntil([] { return corvane::test::backgroundQuiet(Program::current(), testClock()); },
                               std::chrono::milliseconds(200));
    }
    takeTurns();
  }

  std::optional<events::EventStream> stream;
  std::vector<events::Event> seen;
  std::vector<std::string> turns;
};

}  // namespace corvane::vehicles::test
