#pragma once
// The fights' snapshots: people with their fight flags, written as the plug-in writes them, fed through
// the real reader and comparison on the test clock, with the session log's lines of one kind kept.
#include <string>
#include <vector>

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

  SnapPerson person() const {
    SnapPerson p(id);
    p.human().at(x, y, z).hp(hp).combat(combat).set("shoot", shoot).set("mel", mel).set("flee", flee);
    p.set("aimg", aimg).set("dmg", dmg).set("wrp", wrp).set("hitv", hitv).set("stun", stun);
    p.follower(follower).guard(guard).dead(dead).set("prot", prot).set("conv", conv);
    p.inVehicle(veh).set("tgt", tgt).set("grp", grp).relationship(rel).set("pc", pc);
    if (sees) p.set("sees", *sees);
    return p;
  }
};

// The player's part of a snapshot.
struct Me {
  int hp = 200, maxhp = 200;
  bool combat = false, shooting = false, stealth = false, armed = false, veh = false;
  std::int64_t outfit = 0, vehmodel = 0, interior = 0, wanted = 0;
  std::string aim{};
  double x = 0, y = 0;

  SnapPlayer player() const {
    SnapPlayer p;
    p.set("x", x).set("y", y).hp(hp).set("maxhp", maxhp).combat(combat).set("shooting", shooting);
    p.set("stealth", stealth).armed(armed).inVehicle(veh).set("outfit", outfit).set("vehmodel", vehmodel);
    return p.interior(interior).wanted(wanted).set("aim", aim);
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
    SnapshotLine line;
    line.ms(1).player(me.player()).people();
    for (const auto& p : people) line.person(p.person());
    snap(line);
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
