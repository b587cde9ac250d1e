#pragma once
// The set-up of the moving, car and fight families' tests: the installed actions on the real game link
// (actions_fixture.h), two places on the map, and the ports and points of the areas above the actions
// (vehicles, visits, companions, the phone, the in-game UI), not installed here, filled with plain recorders.
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "program/actions/companions_port.h"
#include "program/actions/on_the_way.h"
#include "program/actions/phone_port.h"
#include "program/actions/run_action.h"
#include "program/actions/vehicles_port.h"
#include "program/base/port.h"
#include "program/events/ui_port.h"
#include "program/gamedata/data.h"
#include "program/memory/vehicles_port.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::actions::test {

// The vehicles above the actions stand in: each trip, visit, own car, ride, drive and destination goes to
// the test.
class VehiclesStandIn final : public VehiclesPort {
 public:
  std::function<std::string(bool, double, double, double, const npcs::NPC&)> onTravel;
  std::function<Result<std::string>(const std::string&, bool, const std::string&, const std::string&,
                                    const std::string&, const npcs::NPC&, bool)>
      onVisit;
  std::function<OwnCar(const npcs::NPC&)> onOwnCar;
  std::function<bool(const std::string&)> onInRide;
  std::function<Result<void>(const npcs::NPC&, const std::string&, AfterParking, double, double, double)> onDrive;
  std::function<void(double, double, double, const npcs::NPC&)> onFetchCar;
  std::function<void(const std::string&)> onDestination;
  std::string travel(bool run, double x, double y, double z, const npcs::NPC& npc) override {
    return onTravel(run, x, y, z, npc);
  }
  Result<std::string> startVisitFull(const std::string& target, bool urgent, const std::string& reason,
                                     const std::string& bring, const std::string& mode, const npcs::NPC& npc,
                                     bool hostile) override {
    return onVisit(target, urgent, reason, bring, mode, npc, hostile);
  }
  OwnCar ownCarNear(const npcs::NPC& person) override { return onOwnCar(person); }
  bool inRide(const std::string& id) override { return onInRide(id); }
  Result<void> driveParkWalk(const npcs::NPC& person, const std::string& place, AfterParking after, double x, double y,
                             double z) override {
    return onDrive(person, place, after, x, y, z);
  }
  void fetchOwnCarAndDrive(double x, double y, double z, const npcs::NPC& person) override {
    onFetchCar(x, y, z, person);
  }
  void noteDestName(const std::string& name, double, double) override { onDestination(name); }
};

// The phone above the actions stands in: a companion sent off goes to the test, and whether the player
// asked lately is the test's.
class PhoneStandIn final : public PhonePort {
 public:
  std::function<void(const std::string&, const npcs::NPC&)> onLocalUntil;
  std::function<bool(const std::string&, Duration)> onAskedRecently;
  void localUntil(const std::string& endTime, const npcs::NPC& person) override { onLocalUntil(endTime, person); }
  bool playerAskedRecently(const std::string& id, Duration within) override { return onAskedRecently(id, within); }
};

// The companions above the actions stand in: releases, arrivals and dropped companions go to the test.
class CompanionsStandIn final : public CompanionsPort {
 public:
  std::function<void(const std::string&, Duration)> onRelease;
  std::function<std::string(const npcs::NPC&)> onArrives;
  std::function<bool(const npcs::NPC&)> onDropped;
  void releaseForAction(const std::string& actor, Duration length) override { onRelease(actor, length); }
  std::string followerArrives(const npcs::NPC& person) override { return onArrives(person); }
  bool companionDropped(const npcs::NPC& person) override { return onDropped(person); }
};

// The vehicles as the memory asks them: who follows the player in their own car goes to the test.
class CarFollowersStandIn final : public memory::VehiclesPort {
 public:
  std::function<bool(std::string_view)> onCarFollowing;
  bool carFollowing(std::string_view id) override { return onCarFollowing(id); }
};

class FamilyTest : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    (void)updateConfig([](Config& c) { c.EmoteMetaPick = false; });
    auto place = [](double x, double y, double z, std::string name) {
      Place p;
      p.X = x;
      p.Y = y;
      p.Z = z;
      p.Name = std::move(name);
      p.Category = "food";
      return p;
    };
    // The diner has no height of its own.
    addPlaces({place(100, 200, 15, "Bean Machine"), place(300, 400, 0, "Pier Diner")});
    auto phone = std::make_shared<PhoneStandIn>();
    phone->onLocalUntil = [this](const std::string& endTime, const npcs::NPC& p) {
      note("away until " + endTime + ": " + p.Name);
    };
    phone->onAskedRecently = [this](const std::string&, Duration within) {
      std::lock_guard lock(mutex);
      return asked && within == std::chrono::seconds(180);
    };
    portOf<PhonePort>().replace(phone);
    auto vehicles = std::make_shared<VehiclesStandIn>();
    vehicles->onTravel = [this](bool run, double x, double y, double z, const npcs::NPC& p) {
      note(fmt::format("travel {} {} {:.1f},{:.1f},{:.1f}", p.Name, run ? "running" : "walking", x, y, z));
      std::lock_guard lock(mutex);
      return travelAnswer;
    };
    vehicles->onVisit = [this](const std::string& target, bool urgent, const std::string& reason,
                               const std::string& bring, const std::string&, const npcs::NPC& p,
                               bool hostile) -> Result<std::string> {
      note(fmt::format("visit {} by {} ({}{}{}{})", who(target), p.Name, reason, urgent ? ", urgent" : "",
                       bring.empty() ? "" : ", with " + bring, hostile ? ", hostile" : ""));
      std::lock_guard lock(mutex);
      auto it = visits.find(target);
      if (it == visits.end()) return fail("can't get there");
      return it->second;
    };
    vehicles->onOwnCar = [this](const npcs::NPC&) {
      note("own car asked");
      std::lock_guard lock(mutex);
      return car;
    };
    vehicles->onInRide = [this](const std::string& id) {
      std::lock_guard lock(mutex);
      return riding.contains(id);
    };
    vehicles->onDrive = [this](const npcs::NPC& p, const std::string& place, AfterParking after, double x, double y,
                               double z) -> Result<void> {
      note(fmt::format("drive {} to {}{} {:.1f},{:.1f},{:.1f}", p.Name, place,
                       after == AfterParking::WalkIn ? " and walk in" : "", x, y, z));
      return {};
    };
    vehicles->onFetchCar = [this](double x, double y, double z, const npcs::NPC& p) {
      note(fmt::format("fetch car of {} to {:.1f},{:.1f},{:.1f}", p.Name, x, y, z));
    };
    vehicles->onDestination = [this](const std::string& name) { note("destination " + name); };
    portOf<VehiclesPort>().replace(vehicles);
    auto companions = std::make_shared<CompanionsStandIn>();
    companions->onRelease = [this](const std::string& id, Duration length) {
      note(fmt::format("released {} {}s", who(id), std::chrono::duration_cast<std::chrono::seconds>(length).count()));
    };
    companions->onArrives = [this](const npcs::NPC& p) {
      note("arrives with the player");
      return p.Name + " gets out with you";
    };
    companions->onDropped = [this](const npcs::NPC& p) {
      note("dropped? " + p.Name);
      std::lock_guard lock(mutex);
      return bringsBack;
    };
    portOf<CompanionsPort>().replace(companions);
    auto followers = std::make_shared<CarFollowersStandIn>();
    followers->onCarFollowing = [this](std::string_view id) {
      std::lock_guard lock(mutex);
      return carFollowers.contains(std::string(id));
    };
    portOf<memory::VehiclesPort>().replace(followers);
    // The in-game UI is above the actions: the notices are noted instead.
    struct Notices : events::UiPort {
      explicit Notices(FamilyTest* test) : test(test) {}
      void gameUI(const events::GameNotice& n) override {
        test->note(fmt::format("{} for {}s: {}", n.Kind, n.Seconds, n.Text));
      }
      FamilyTest* test;
    };
    portOf<events::UiPort>().replace(std::make_shared<Notices>(this));
    corvane::test::catchNotices([this](std::string_view kind, std::string_view title, std::string_view text) {
      if (title == "Corvane") note("notice: " + std::string(text));
      else note(fmt::format("card {} {}: {}", kind, title, text));
    });
    loadActions();
  }

  // Waits until every running piece sleeps on the clock and nothing is queued, so that moving the clock
  // wakes each of them at its exact time however busy the machine is.
  void settle() {
    (void)corvane::test::waitUntil([&] { return corvane::test::backgroundQuiet(Program::current(), testClock()); });
  }
  // As play, settling before each step.
  void playSettled(std::chrono::milliseconds total) {
    for (auto done = 0ms; done < total; done += 250ms) {
      settle();
      testClock().advance(250ms);
      snapshot(lastPeople, lastPlayer, lastCars);
    }
    settle();
  }

  // The action feed lines since the last call, without the line every run leaves ("Ana → Wait {}").
  std::vector<std::string> told() {
    std::vector<std::string> out = feed();
    std::erase_if(out, [](const std::string& line) { return line.find(" \xE2\x86\x92 ") != std::string::npos; });
    return out;
  }

  // The short name a test gives an entity id in its notes.
  std::string who(const std::string& id) const {
    for (int n = 1; n <= 9; ++n)
      if (id == entity(n)) return "#" + std::to_string(n);
    return id;
  }
  void name(int n, const std::string& fullName) {
    (void)npcs::getNPC(entity(n));
    npcs::withNPC(entity(n), [&](npcs::NPC& r) { r.Name = fullName; });
  }
  void note(std::string line) {
    std::lock_guard lock(mutex);
    notes.push_back(std::move(line));
  }
  std::vector<std::string> takeNotes() {
    std::lock_guard lock(mutex);
    return std::exchange(notes, {});
  }
  bool noted(const std::string& line) {
    std::lock_guard lock(mutex);
    return std::find(notes.begin(), notes.end(), line) != notes.end();
  }
  void run(std::string_view action, Params params = {}, int person = 1) {
    runAction(currentWorld(), action, std::move(params), npcs::npcSnapshot(entity(person)));
  }
  // Runs the action on person 1 from a clean slate and checks the ACT lines, notes and feed lines it gave.
  void expectRun(std::string_view action, const Params& params, const std::vector<std::string>& wantActs,
                 const std::vector<std::string>& wantNotes, const std::vector<std::string>& wantFeed) {
    (void)sent();
    (void)takeNotes();
    (void)told();
    run(action, params);
    EXPECT_EQ(acts(), wantActs) << action;
    EXPECT_EQ(takeNotes(), wantNotes) << action;
    EXPECT_EQ(told(), wantFeed) << action;
  }

  // Guard all of the below.
  std::mutex mutex;
  std::vector<std::string> notes;
  OwnCar car;
  std::set<std::string> riding, carFollowers;
  std::map<std::string, std::string> visits;  // entity id -> the visit's text
  std::string travelAnswer = "walking";
  bool asked = true, bringsBack = false;
};

}  // namespace corvane::actions::test
