#pragma once
// The game UI bridge's tests: the installed in-game UI on the real game link, a raw client playing the
// plug-in (hello, snapshots, the bridge's reports through the message catalogue), the commands read
// back as the plug-in receives them, the injected clock, and the HUD's frame as render() makes it.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/base/random.h"
#include "program/config/config.h"
#include "program/ui/game_ui.h"
#include "program/ui/hud_loop.h"
#include "program/ui/install.h"
#include "program/ui/native_ui.h"
#include "program/npcs/names.h"
#include "program/npcs/npcstore.h"
#include "tests/program/npcs/people_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/wait.h"

namespace corvane::ui::test {

using namespace std::chrono_literals;
using corvane::test::waitUntil;
using npcs::test::entity;
using npcs::test::testClock;

struct Body {
  std::string id;
  double x = 0, y = 0, z = 0;
  bool follower = false, guard = false, veh = false, dead = false, scen = false, combat = false, prot = false;
  std::int64_t pc = 0;
};
struct Me {
  double x = 0, y = 0, h = 0, speed = 0;
  bool veh = false, shooting = false, phone = false;
  std::string aim;
};

// Answers that reached a callback, in order.
struct Answers {
  std::mutex mutex;
  std::vector<int> got;
  AnswerFn fn() {
    return [this](int a) {
      std::lock_guard lock(mutex);
      got.push_back(a);
    };
  }
  std::vector<int> all() {
    std::lock_guard lock(mutex);
    return got;
  }
};

inline std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

class GameUiTest : public npcs::test::PeopleTest {
 protected:
  void SetUp() override {
    setRandom(&random);
    PeopleTest::SetUp();
    install(Program::current());
    updateConfig([](Config& c) { c.PlayerName = "Jason"; });
    expiry = corvane::test::startWatchedTask(Program::current(), "runAnswerExpiry",
                                             [](std::stop_token stop) { runAnswerExpiry(stop); });
    scene({});  // the link counts as connected while snapshots come
  }
  void TearDown() override {
    Program::current().background().waitIdle(10s);
    PeopleTest::TearDown();
    setRandom(nullptr);
  }

  // Waits until the answers' expiry task sleeps on the clock, due exactly d from now.
  bool expiryDueIn(Duration d) {
    return corvane::test::waitUntil([&] {
      auto id = expiry.thread();
      return id != std::thread::id{} && testClock().dueIn(id) == d;
    });
  }
  corvane::test::WatchedTask expiry;

  void bridge(bool ready) {
    handleGameLine(fmt::format(R"({{"t":"ui_bridge","ready":{},"hint":true,"status":"ready"}})", ready));
  }
  void nativeHud(bool text) {
    handleGameLine(fmt::format(R"({{"t":"nhud","text":{},"titled":false,"subs":true,"why":""}})", text));
  }
  void answer(const std::string& req, int a) {
    client.send(fmt::format(R"({{"t":"ui_answer","req":"{}","a":{}}})", req, a) + "\n");
  }

  // A snapshot through the message catalogue.
  void scene(const std::vector<Body>& people, const Me& me = {}) {
    lastPeople = people;
    lastMe = me;
    corvane::test::SnapshotLine line;
    line.gameTimer(++gameTimer)
        .focused()
        .player(corvane::test::SnapPlayer()
                    .at(me.x, me.y, 0)
                    .heading(me.h)
                    .set("speed", me.speed)
                    .inVehicle(me.veh)
                    .set("shooting", me.shooting)
                    .set("phone", me.phone)
                    .set("aim", me.aim))
        .people();
    for (const auto& p : people)
      line.person(corvane::test::SnapPerson(p.id)
                      .at(p.x, p.y, p.z)
                      .human()
                      .model(1885233650)
                      .hp(200)
                      .set("mk", "0000abcd")
                      .dead(p.dead)
                      .inVehicle(p.veh)
                      .follower(p.follower)
                      .guard(p.guard)
                      .set("scen", p.scen)
                      .combat(p.combat)
                      .set("prot", p.prot)
                      .set("pc", p.pc));
    handleGameLine(line.line());
  }

  // Moves the injected clock on; the game goes on sending the last snapshot.
  void later(Duration d) {
    testClock().advance(d);
    scene(lastPeople, lastMe);
  }

  // Names a person of the last snapshot. A new name clears the prompt's label from the background, so
  // the next pass starts after that has run.
  void named(const std::string& id, std::string_view first, std::string_view last) {
    npcs::getNPC(id);
    npcs::setNameParts(id, first, "", last);
    Program::current().background().waitIdle(10s);
  }

  // The command lines starting with word among those sent since the last call.
  std::vector<std::string> sentOf(std::string_view word) {
    std::vector<std::string> out;
    for (auto& line : sent())
      if (line.starts_with(std::string(word) + "\t")) out.push_back(line);
    return out;
  }

  SeededRandom random{5};
  std::vector<Body> lastPeople;
  Me lastMe;
};

}  // namespace corvane::ui::test
