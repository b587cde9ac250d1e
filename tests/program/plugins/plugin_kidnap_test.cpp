// The Kidnap & Ransom plug-in: key presses and snapshot sequences through the phases on the manual
// clock, the backseat ambush, the pronouns, the prompt lines and the bus events. The mod is on the bus as
// the plug-in lists it, with every world and tick a test shows.
#include <thread>

#include "program/events/bus.h"
#include "program/plugins/plugin_kidnap.h"
#include "tests/program/plugins/plugins_fixture.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kGrab = 53, kBackseat = 54;  // "5" and "6"

struct P {
  int n;
  double x;
  bool veh = false, inpv = false, combat = false, dead = false;
};

class KidnapTest : public PluginsTest {
 protected:
  // The mod listed on the bus with a new heartbeat: present for the next 15 s of the clock.
  void listMod() {
    handleGameLine(
        fmt::format(R"({{"t":"vmods","bus":true,"mods":[{{"n":"{}","v":"1.0","hb":{}}}]}})", kKidnapMod, ++heartbeat_));
  }
  // The world: the player at the origin (on foot, armed, male unless told) and these people.
  void world(const std::vector<P>& people, bool playerVeh = false, bool playerDrv = false, bool male = true) {
    listMod();
    SnapshotLine line;
    line.ms(++ms_)
        .focused()
        .player(SnapPlayer()
                    .id(std::string(kPlayerId))
                    .at(0, 0, 0)
                    .male(male)
                    .armed()
                    .inVehicle(playerVeh)
                    .driving(playerDrv))
        .people();
    for (const P& p : people)
      line.person(SnapPerson(entity(p.n))
                      .human()
                      .at(p.x, 0, 0)
                      .inVehicle(p.veh)
                      .set("inpv", p.inpv)
                      .combat(p.combat)
                      .set("tgt", p.combat ? "player" : "")
                      .dead(p.dead));
    handleGameLine(line.line());
  }
  // Presses a key; when the step waits, shows the later world and moves the clock past the wait.
  void press(std::int64_t vk, const std::vector<P>* later = nullptr, Duration wait = 0s) {
    std::thread task([vk] { kidnapKey(vk, {}); });
    if (wait > 0s) {
      const auto id = task.get_id();
      EXPECT_TRUE(corvane::test::waitUntil([id] { return testClock().parked(id); }));
      if (later) world(*later, laterVeh_, laterDrv_);
      testClock().advance(wait);
    }
    task.join();
  }
  void tick() {
    listMod();
    PluginPtr self = pluginByID("kidnap");
    self->Tick(*self);
  }
  static std::vector<std::string> told() {
    std::vector<std::string> out;
    auto all = events::allEvents();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->Type == "kidnap") out.push_back(it->Text);
    return out;
  }
  static std::string phase() {
    PluginPtr self = pluginByID("kidnap");
    return self->Status(*self)["phase"].get<std::string>();
  }
  // A captive in phase held: grabbed from 1.5 m.
  void grab(int n) {
    world({{n, 1.5}});
    const std::vector<P> still{{n, 1.5}};
    press(kGrab, &still, 1300ms);
    ASSERT_EQ(phase(), "held");
  }
  std::int64_t ms_ = 1000;
  int heartbeat_ = 0;
  bool laterVeh_ = false, laterDrv_ = false;
};

TEST_F(KidnapTest, TheGrabTakesOnlyWhoStaysCloseAndDoesNotFightBack) {
  world({{1, 2.7}});
  press(kGrab);
  EXPECT_EQ(phase(), "");  // 2.7 m is too far
  world({{1, 1.5}});
  const std::vector<P> away{{1, 2.0}};
  press(kGrab, &away, 1300ms);
  EXPECT_EQ(phase(), "");
  const std::vector<P> fights{{1, 1.5, false, false, true}};
  world({{1, 1.5}});
  press(kGrab, &fights, 1300ms);
  EXPECT_EQ(phase(), "");
  EXPECT_EQ(told(), (std::vector<std::string>{"Vic tried to grab you at gunpoint, but you fought back."}));
  grab(1);
  EXPECT_EQ(told().size(), 2u);
}

TEST_F(KidnapTest, ShoveRansomAndTheDoubleCrossOnce) {
  grab(1);
  const std::vector<P> onFoot{{1, 1.5}};
  press(kGrab, &onFoot, 3s);
  EXPECT_EQ(phase(), "held");  // still on foot after 3 s
  const std::vector<P> inCar{{1, 1.5, true, true}};
  press(kGrab, &inCar, 3s);
  EXPECT_EQ(phase(), "car");
  press(kGrab);
  EXPECT_EQ(phase(), "ransom");
  press(kGrab);
  EXPECT_EQ(phase(), "ransom");
  const auto before = told().size();
  world({{1, 1, true, true}, {2, 30, false, false, true}});
  tick();
  EXPECT_EQ(told().size(), before);  // one hostile is no double-cross
  world({{1, 1, true, true}, {2, 30, false, false, true}, {3, 60, false, false, true}});
  tick();
  tick();
  EXPECT_EQ(told().size(), before + 1);
  world({{1, 20}});
  tick();
  EXPECT_EQ(phase(), "");
  auto steps = told();
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[steps.size() - 3],
            "Vic calls your family and demands a ransom for you. They've named a drop-off point "
            "and he's taking you there: you're being traded for money.");
  EXPECT_EQ(steps[steps.size() - 2],
            "The ransom drop is a double-cross: armed men open fire on Vic. Bullets are flying "
            "around you.");
  EXPECT_EQ(steps.back(), "The ransom exchange is done: you're out of Vic's car and free, handed back for the money.");
}

TEST_F(KidnapTest, ReleaseDistancesAndVanishing) {
  grab(1);
  world({{1, 9.5, true}});
  tick();
  EXPECT_EQ(phase(), "held");  // in a vehicle
  world({{1, 9.5}});
  tick();
  EXPECT_EQ(phase(), "");
  grab(2);
  world({});
  testClock().advance(20s);
  tick();
  world({{2, 1}});
  tick();
  EXPECT_EQ(phase(), "held");  // back within 25 s, the phase time renewed
  const auto before = told().size();
  world({});
  testClock().advance(26s);
  tick();
  EXPECT_EQ(phase(), "");
  EXPECT_EQ(told().size(), before);  // cleared without a word
}

TEST_F(KidnapTest, TheBackseatAmbushArmsFindsTheDriverAndGivesUpAfter180s) {
  world({});
  laterVeh_ = true;
  const std::vector<P> none{};
  press(kBackseat, &none, 2500ms);
  world({{5, 0.5, true, true}}, true);
  tick();
  PluginPtr self = pluginByID("kidnap");
  EXPECT_EQ(self->Status(*self)["backseat_driver"], npcs::npcName(entity(5)));
  auto lines = pluginContextFor(entity(5));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[HELD UP] Vic is in your back seat with a gun on you, making you drive him where he wants.");
  // The grab key at the end of the drive takes the driver.
  press(kGrab);
  EXPECT_EQ(phase(), "car");
  // A new ambush with nobody driving is given up after 180 s.
  world({});
  tick();
  world({});
  press(kBackseat, &none, 2500ms);
  world({}, true);
  testClock().advance(181s);
  tick();
  world({{6, 0.5, true, true}}, true);
  tick();
  EXPECT_FALSE(self->Status(*self).contains("backseat_driver"));
}

TEST_F(KidnapTest, AFemalePlayerIsSheAndHer) {
  world({}, false, false, false);
  const std::pair<const char*, const char*> cases[] = {
      {"holds you in front of him, gun on you: you're his captive.",
       "holds you in front of her, gun on you: you're her captive."},
      {"He's got a gun. He tells you to drive.", "She's got a gun. She tells you to drive."},
      {"away from him now, he's gone", "away from her now, she's gone"},
      {"Theory", "Theory"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(playerGendered(in), out);
  world({}, false, false, true);
  EXPECT_EQ(playerGendered(cases[0].first), cases[0].first);
}

TEST_F(KidnapTest, PromptLinesForTheCaptiveAndTheWitnesses) {
  grab(1);
  world({{1, 1.5}, {2, 25}, {3, 40}});
  auto lines = pluginContextFor(entity(1));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[KIDNAPPED] Vic has kidnapped you (just now) and is holding them at gunpoint"))
      << lines[0];
  testClock().advance(30s);
  listMod();
  EXPECT_NE(pluginContextFor(entity(1))[0].find("(a minute ago)"), std::string::npos);
  lines = pluginContextFor(entity(2));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "You can see Vic kidnapping " + npcs::npcName(entity(1)) +
                          ": he is holding them at gunpoint, right in front of him.");
  EXPECT_TRUE(pluginContextFor(entity(3)).empty());  // 38.5 m away
  switchPlugin("kidnap", false);
  EXPECT_TRUE(pluginContextFor(entity(1)).empty());
}

TEST_F(KidnapTest, BusEventsAreToldEvenWhileOffAndCleanedOfControlCharacters) {
  switchPlugin("kidnap", false);
  SessionLogCapture log;
  kidnapBusEvent("ransom_paid", {Json(5000), Json("drop\x01 point"), Json(1.5)});
  kidnapBusEvent(std::string(200, 'n') + "\n", {Json(std::string(1000, 'a'))});
  auto lines = log.of("kidnap");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Kidnap & Ransom: ransom_paid [5000 drop point 1.5]");
  EXPECT_EQ(lines[1], "Kidnap & Ransom: " + std::string(64, 'n') + " [" + std::string(300, 'a') + "]");
  EXPECT_EQ(told().size(), 2u);
}

}  // namespace
}  // namespace corvane::plugins::test
