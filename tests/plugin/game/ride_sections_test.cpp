// The passenger's radio, the weapon mirror and the scripts list through the real plug-in in the
// simulated game.
#include <gtest/gtest.h>

#include "tests/plugin/game/ride_game.h"

namespace corvane::test {
namespace {

using namespace rides;

// Both controls are held through holdControl, and the test tells them apart by effect: the first
// moves radioStation, the second makes the plug-in send a radiomenu line.
constexpr std::uint32_t kNextStation = 95, kRadioWheel = 85;
constexpr std::uint32_t kPistol = 0x1b06d571u;

// Holds the control down for ms of the clock, then lets it go.
void holdControl(RideGame& g, std::uint32_t control, std::uint64_t ms) {
  g.world().controlsHeld.push_back(control);
  g.runFor(ms);
  std::erase(g.world().controlsHeld, control);
  // At least 50 ms with the control up, so that the next hold starts from a released control.
  g.runFor(50);
}

// The radio keeps no state: each frame in which the control reads true acts again.
TEST(PassengerRadio, TheDriverHasTheGamesOwnRadioAndAPassengerOfADriverlessCarBothControlsEveryFrame) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId car = w.addVehicle({100, 200, 30});
  // Seat -1 is the wheel and 0 the first passenger seat. While the player drives, neither hold may
  // change the station or send a line.
  w.seat(w.player.id, car, -1);
  holdControl(g, kNextStation, 300);
  holdControl(g, kRadioWheel, 300);
  EXPECT_EQ(w.radioStation, 0);
  EXPECT_TRUE(g.server.linesOfType("radiomenu").empty());

  w.seat(w.player.id, car, 0);  // nobody at the wheel now
  holdControl(g, kNextStation, 300);
  EXPECT_GE(w.radioStation, 10) << "a station for every frame of a 300 ms hold";
  holdControl(g, kRadioWheel, 300);
  ASSERT_TRUE(g.until([&] { return g.server.linesOfType("radiomenu").size() >= 10; }));
  // The lines come over the pipe, so those still on their way get time to arrive before each one
  // is checked.
  g.runFor(200);
  // The index wraps at 20 stations: 23 steps would give "i":3. Opening the wheel does not move the
  // station, so every line must carry the same index.
  std::string index = std::to_string(w.radioStation % 20);
  for (const std::string& line : g.server.linesOfType("radiomenu"))
    EXPECT_EQ(line, R"({"t":"radiomenu","n":20,"i":)" + index + "}");
}

TEST(WeaponMirror, CompanionsOnFootFollowTheChangeOnlyAndThoseInCarsAreLeftAlone) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId ana = w.addPerson({103, 200, 30});
  EntityId ben = w.addPerson({106, 200, 30});
  w.findPerson(ana)->weapons = {kPistol};
  w.findPerson(ben)->weapons = {kPistol};
  EntityId car = w.addVehicle({106, 200, 30});
  g.follow(ana);
  g.follow(ben);
  w.seat(ben, car, 0);
  // Both are companions and the player is still unarmed here, so arming the player next is a
  // change the mirror can see.
  g.runFor(400);
  w.player.armed = true;
  ASSERT_TRUE(g.until([&] { return g.person(ana).weapon == kPistol; }));
  ASSERT_FALSE(g.person(ben).vehicle.isZero());
  // Ana's pistol shows that the mirror has already acted, which is what makes Ben's empty hand
  // mean something.
  EXPECT_EQ(g.person(ben).weapon, 0u) << "a companion in a car is not touched";
  // The player stays armed: nothing more, even when Ana puts hers away.
  g.person(ana).weapon = 0;
  g.person(ana).armed = false;
  g.runFor(1000);
  EXPECT_EQ(g.person(ana).weapon, 0u);
  // Ana gets the pistol back first; with her hand already empty the wait below would succeed
  // without any holstering.
  g.person(ana).weapon = kPistol;
  g.person(ana).armed = true;
  w.player.armed = false;
  ASSERT_TRUE(g.until([&] { return g.person(ana).weapon == 0; })) << "holstered with the player";
}

TEST(WeaponMirror, WithTheSettingOffCompanionsKeepTheirHands) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId ana = w.addPerson({103, 200, 30});
  w.findPerson(ana)->weapons = {kPistol};
  g.follow(ana);
  cmd::Formation noGuns;
  noGuns.KeepPassengerSeat = true;
  // send returns once the plug-in has logged the mark behind the command, so the setting is in
  // force before the player is armed.
  g.send({cmd::form(noGuns)});  // the seventh word "0"
  w.player.armed = true;
  g.runFor(1500);
  EXPECT_EQ(g.person(ana).weapon, 0u);
}

TEST(ScriptsList, OnceASecondTheRunningScriptsAndNoMoreThanFourHundred) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  // 4000000000 does not fit a signed 32-bit number and would come out negative if it were written
  // as one.
  w.scriptThreads = {7, 4000000000u, 12};
  auto lastIs = [&](const std::string& line) {
    auto lines = g.server.linesOfType("scripts");
    return !lines.empty() && lines.back() == line;
  };
  ASSERT_TRUE(g.until([&] { return lastIs(R"({"t":"scripts","h":[7,4000000000,12]})"); }));
  std::size_t sent = g.server.linesOfType("scripts").size();
  g.runFor(3000);
  std::size_t more = g.server.linesOfType("scripts").size() - sent;
  // Three seconds at one line a second give about three; one more or less depends on where the
  // window starts and ends.
  EXPECT_TRUE(more >= 2 && more <= 4) << more << " lines in 3 s";

  for (std::uint32_t i = 0; i < 450; ++i) w.scriptThreads.push_back(1000 + i);
  Json last;
  ASSERT_TRUE(g.until([&] {
    last = Json::parse(g.server.linesOfType("scripts").back());
    // The 450 handles are added between frames, so the first list that is not three long already
    // shows the cut one.
    return last["h"].size() != 3;
  }));
  ASSERT_EQ(last["h"].size(), 400u);
  EXPECT_EQ(last["h"][3].get<std::uint32_t>(), 1000u);
  // The three old handles come first, so place 399 holds 1000 + (399 - 3) = 1396: the list keeps
  // its start and drops its end.
  EXPECT_EQ(last["h"][399].get<std::uint32_t>(), 1396u);
}

}  // namespace
}  // namespace corvane::test
