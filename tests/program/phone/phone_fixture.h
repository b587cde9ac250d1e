#pragma once
// The phone tests' set-up: the installed phone (and every area below it) in the link harness's program,
// on the manual clock and a seeded random source, with a raw client playing the plug-in (it says hello,
// sends snapshots through the line handler, reads the commands and answers requests), the model test
// server behind every chat role, and helpers that make contacts and read the store.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "program/base/random.h"
#include "program/events/bus.h"
#include "program/link/game_state.h"
#include "program/link/messages.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/phone/install.h"
#include "program/phone/store.h"
#include "tests/program/config/test_models.h"
#include "tests/program/npcs/people_fixture.h"
#include "tests/support/background_view.h"
#include "tools/model-server/model_server.h"

namespace corvane::phone::test {

using namespace std::chrono_literals;
using npcs::test::entity;
using npcs::test::testClock;

// One person of a snapshot, as the plug-in writes it.
struct Someone {
  std::string id;
  double x = 0, y = 0, z = 0;
  std::string mk = "0000abcd";
  bool follower = false, guard = false, inpv = false, dead = false;
  int hp = 200;
  bool veh = false;  // in a vehicle of its own
};

// The player of a snapshot.
struct Me {
  double x = 0, y = 0, z = 0, h = 0;
  bool veh = false, stealth = false, combat = false;
};

class PhoneTest : public npcs::test::PeopleTest {
 protected:
  void SetUp() override {
    setRandom(&random);
    PeopleTest::SetUp();
    phone::install(Program::current());
    updateConfig([&](Config& c) {
      c.PlayerName = "Jason";
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      Role r = corvane::test::modelRole("local", "chat-model");
      c.Roles = {{"default", r}};
    });
    loadPhone();
    bus.emplace(events::subscribeEvents());
  }
  void TearDown() override {
    // Work that ends (a reply, a waypoint) is played to its end. A visit goes on for as long as the program
    // runs: what still sleeps on the clock after five minutes of play is stopped with the program.
    auto played = 0ms;
    EXPECT_TRUE(corvane::test::waitUntil(
        [&] {
          if (corvane::test::backgroundIdle(Program::current())) return true;
          if (played >= 5min && corvane::test::backgroundQuiet(Program::current(), testClock())) return true;
          playOn(250ms);
          played += 250ms;
          return false;
        },
        60s))
        << corvane::test::describeBackground(Program::current(), testClock());
    clearPhone();
    PeopleTest::TearDown();
    setRandom(nullptr);
  }

  // A snapshot with the player and these people; the game clock reads Wednesday 14:00 unless set.
  void world(const std::vector<Someone>& people, const Me& me = {}) {
    corvane::test::SnapshotLine line;
    line.gameTimer(++gameTimer)
        .focused()
        .clock(hour, minute, 3, 4, 2, 2026)
        .player(corvane::test::SnapPlayer()
                    .at(me.x, me.y, me.z)
                    .heading(me.h)
                    .inVehicle(me.veh)
                    .set("stealth", me.stealth)
                    .combat(me.combat))
        .people();
    for (const auto& p : people)
      line.person(corvane::test::SnapPerson(p.id)
                      .at(p.x, p.y, p.z)
                      .human()
                      .model(1885233650)
                      .hp(p.hp)
                      .set("mk", p.mk)
                      .follower(p.follower)
                      .guard(p.guard)
                      .set("inpv", p.inpv)
                      .dead(p.dead)
                      .inVehicle(p.veh));
    people_ = people;
    me_ = me;
    handleGameLine(line.line());
  }
  // The clock moves on in steps of 250 ms while the game plays (a snapshot each step, the same world).
  void playOn(std::chrono::milliseconds total) {
    for (auto done = 0ms; done < total; done += 250ms) {
      testClock().advance(250ms);
      world(people_, me_);
    }
  }
  // Plays on in steps until done holds (a generous real-time limit).
  bool playUntil(const std::function<bool()>& done, std::chrono::milliseconds step = 250ms) {
    return corvane::test::waitUntil([&] {
      if (done()) return true;
      playOn(step);
      return done();
    });
  }

  // Runs work on a thread of its own while the game plays on whenever that thread sleeps on the injected
  // clock (in whole seconds: these checks count messages, not their timing). Without new snapshots the
  // game would read as paused, and its commands would be held back.
  void running(const std::function<void()>& work, std::chrono::milliseconds limit = 60s) {
    corvane::test::WatchedThread task(work);
    ASSERT_TRUE(corvane::test::waitUntil(
        [&] {
          if (task.parked(testClock())) playOn(1s);
          return task.done();
        },
        limit));
  }
  // Plays on until no background work is queued or running, jobs included (a waypoint or a reply may
  // wait for the game on the injected clock).
  void settle() {
    EXPECT_TRUE(playUntil([&] { return corvane::test::backgroundIdle(Program::current()); }, 500ms))
        << corvane::test::describeBackground(Program::current(), testClock());
  }

  // A persistent person with the player's number: named, at (x, y) in the snapshot; the store key.
  std::string contact(int n, const std::string& name, double x = 200, double y = 0, bool number = true) {
    std::vector<Someone> people = people_;
    people.push_back({.id = entity(n), .x = x, .y = y});
    world(people, me_);
    auto cvid = npcs::persistNPC(entity(n), "test");
    EXPECT_TRUE(cvid) << (cvid ? "" : cvid.error().message);
    const std::string key = npcs::npcKeyFor(entity(n));
    EXPECT_TRUE(corvane::test::waitUntil([&] { return npcs::npcSnapshot(key).Bio.has_value(); }));
    settle();
    npcs::withNPC(key, [&](npcs::NPC& npc) {
      npc.Name = name;  // and the name's parts, which the store names people from when they speak
      npc.First = name.substr(0, name.find(' '));
      npc.Middle.clear();
      npc.Last = name.find(' ') == std::string::npos ? "" : name.substr(name.find(' ') + 1);
      npc.KeepFirst = true;
    });
    if (number) memory::setContact(key);
    return key;
  }

  // The events of that type dispatched since the set-up (newest first), kept once read.
  std::vector<events::Event> eventsOf(std::string_view type) {
    while (auto e = (*bus)->tryPop()) seenEvents.insert(seenEvents.begin(), **e);
    std::vector<events::Event> out;
    for (const auto& e : seenEvents)
      if (e.Type == type) out.push_back(e);
    return out;
  }

  // The chat requests whose prompt holds the text.
  std::vector<tools::Json> chatsWith(std::string_view text) const {
    std::vector<tools::Json> out;
    for (const auto& r : server.requests()) {
      if (r.api != "chat") continue;
      tools::Json body = r.json();
      if (body.dump().find(std::string(text)) != std::string::npos) out.push_back(body);
    }
    return out;
  }
  // The user prompt of a chat request.
  static std::string promptOf(const tools::Json& body) {
    std::string out;
    for (const auto& m : body["messages"])
      if (m["content"].is_string()) out += m["content"].get<std::string>();
    return out;
  }

  std::optional<events::EventStream> bus;
  std::vector<events::Event> seenEvents;
  int hour = 14, minute = 0;
  std::vector<Someone> people_;
  Me me_;
  SeededRandom random{11};
  tools::ModelServer server;
  DashboardHold hold;
};

}  // namespace corvane::phone::test
