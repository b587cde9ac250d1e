#pragma once
// The fights' snapshots: people with their fight flags, written as the plug-in writes them, fed through
// the real reader and comparison on the test clock, with the session log's lines of one kind kept.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/program/senses/senses_fixture.h"

namespace corvane::senses::test {

// One person of a snapshot, with the fields the fights and the hidden player read.
struct Body {
  std::string id{};
  double x = 2, y = 0, z = 0;
  int hp = 200;
  bool combat = false, shoot = false, mel = false, flee = false, aimg = false;
  bool dmg = false, wrp = false, hitv = false, stun = false;
  bool follower = false, guard = false, dead = false, prot = false, conv = false, veh = false;
  std::string tgt{};
  std::int64_t grp = 0, rel = 0, pc = 0;
  std::optional<bool> sees{};

  std::string json() const {
    std::string out = fmt::format(
        R"({{"id":"{}","human":true,"x":{},"y":{},"z":{},"hp":{},"combat":{},"shoot":{},"mel":{},"flee":{},)"
        R"("aimg":{},"dmg":{},"wrp":{},"hitv":{},"stun":{},"follower":{},"guard":{},"dead":{},"prot":{},"conv":{},)"
        R"("veh":{},"tgt":"{}","grp":{},"rel":{},"pc":{})",
        id, x, y, z, hp, combat, shoot, mel, flee, aimg, dmg, wrp, hitv, stun, follower, guard, dead, prot, conv, veh,
        tgt, grp, rel, pc);
    if (sees) out += fmt::format(R"(,"sees":{})", *sees);
    return out + "}";
  }
};

// The player's part of a snapshot.
struct Me {
  int hp = 200, maxhp = 200;
  bool combat = false, shooting = false, stealth = false, armed = false, veh = false;
  std::int64_t outfit = 0, vehmodel = 0, interior = 0, wanted = 0;
  std::string aim{};
  double x = 0, y = 0;

  std::string json() const {
    return fmt::format(
        R"({{"x":{},"y":{},"hp":{},"maxhp":{},"combat":{},"shooting":{},"stealth":{},"armed":{},"veh":{},)"
        R"("outfit":{},"vehmodel":{},"interior":{},"wanted":{},"aim":"{}"}})",
        x, y, hp, maxhp, combat, shooting, stealth, armed, veh, outfit, vehmodel, interior, wanted, aim);
  }
};

class FightTest : public SensesTest {
 protected:
  void SetUp() override {
    SensesTest::SetUp();
    log.emplace("combat");  // in this test's program
  }
  void TearDown() override {
    log.reset();
    SensesTest::TearDown();
  }

  // After the clock moved on by after: one snapshot of these people, then the background work done.
  void step(const std::vector<Body>& people, Duration after = std::chrono::seconds(1), const Me& me = {}) {
    testClock().advance(after);
    std::string peds;
    for (const auto& p : people) peds += (peds.empty() ? "" : ",") + p.json();
    snap(R"("ms":1,"player":)" + me.json() + R"(,"peds":[)" + peds + "]");
    EXPECT_TRUE(backgroundIdle());
  }

  // The fight reactions queued since the last call, as "priority key text".
  std::vector<std::string> reactions() {
    std::vector<std::string> out;
    for (auto& t : turns())
      if (t.find(" combat-") == 1) out.push_back(std::move(t));
    return out;
  }

  std::optional<SessionLines> log;
};

}  // namespace corvane::senses::test
