// The companionship actions reach the packages through the installed program: the built-in actions run
// by name, their ACT lines and the packages they leave, as the plug-in stand-in receives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/actions/act.h"
#include "program/actions/action_files.h"
#include "program/actions/run_action.h"
#include "program/companions/packages.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "tests/program/companions/companions_fixture.h"

namespace corvane::companions::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kPlayer(kPlayerId);

std::string act(const std::string& verb, const std::string& who, const std::string& argument = "") {
  return "ACT\t" + verb + "\t" + who + "\t" + kPlayer + "\t" + argument;
}

class ActionsRoad : public CompanionsTest {
 protected:
  void SetUp() override {
    CompanionsTest::SetUp();
    actions::loadActions();
  }
  void run(std::string_view name) {
    actions::runAction(currentWorld(), name, {}, npcs::npcSnapshot(a));
    settle();
  }
  const std::string a = entity(1);
};

TEST_F(ActionsRoad, BecomingWaitingComingAlongATimedTaskAndQuittingKeepThePackagesInLine) {
  show(Scene{.people = {{.id = a, .x = 2}}});

  run("BecomeCompanion");
  EXPECT_EQ(lines(), Lines{act("bodyguard", a)});
  EXPECT_EQ(packageNames(a), Lines{std::string(kBodyguardPackage)});

  run("WaitHere");
  EXPECT_EQ(lines(), Lines{act("hold_here", a)});
  EXPECT_EQ(packageNames(a), (Lines{std::string(kWaitPackage), std::string(kBodyguardPackage)}));

  run("ComeAlong");
  EXPECT_EQ(lines(), (Lines{act("unbusy", a), act("come_along", a)})) << "called once, not again by the package";
  EXPECT_EQ(packageNames(a), Lines{std::string(kBodyguardPackage)});

  // Any ACT line that takes over a companion's movement marks it busy for its time.
  actions::act(ActVerb::Scenario, "", "0x1234ABCD:30000", npcs::npcSnapshot(a));
  EXPECT_EQ(lines(), (Lines{act("scenario", a, "0x1234ABCD:30000"), act("busy", a, "40000,100")}));
  EXPECT_EQ(packageNames(a), (Lines{std::string(kBusyPackage), std::string(kBodyguardPackage)}));

  run("StopFollowing");
  EXPECT_EQ(lines(), (Lines{act("stop_following", a), act("unbusy", a)})) << "dismissed once, the busy mark ended";
  EXPECT_TRUE(packageNames(a).empty()) << "a dismissed companion keeps no companion package";
  EXPECT_FALSE(npcs::npcSnapshot(a).Following);
}

}  // namespace
}  // namespace corvane::companions::test
