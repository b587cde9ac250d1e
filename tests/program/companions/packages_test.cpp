// Behaviour packages through the installed program: the stacks, the PKG lines the plug-in stand-in
// receives, the events and feed items, the Talk and Interaction packages and the package task.
#include "program/companions/packages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/config/config.h"
#include "program/dialogue/companions_port.h"
#include "program/events/bus.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/templates/companions_port.h"
#include "tests/program/companions/companions_fixture.h"

namespace corvane::companions::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kPlayer(kPlayerId);

// Builds the line expected for a running package. A package registered for "player" still reaches
// the plug-in with the player's id in the target field, hence the default.
std::string pkg(const std::string& who, const std::string& behaviour, const std::string& target = kPlayer,
                const std::string& pace = "walk") {
  return "PKG\t" + who + "\t" + behaviour + "\t" + target + "\t" + pace;
}
// A clear line has no pace field and names the player even when the talk was with somebody else:
// b, who talks with a further down, is let go with the player's id.
std::string cleared(const std::string& who) { return "PKG\t" + who + "\tclear\t" + kPlayer; }

// Reads a snapshot and takes nothing out of the feed, so items from earlier steps are still in it.
// Callers therefore compare counts before and after, or look at the newest entries only.
std::vector<std::string> feedTexts(std::string_view kind) {
  std::vector<std::string> out;
  for (const auto& item : feedSnapshot())
    if (item.Kind == kind) out.push_back(item.Text);
  return out;
}

// Each test starts with a and b known to the program, three units to either side of the player,
// and with both stacks empty.
class Packages : public CompanionsTest {
 protected:
  const std::string a = entity(1), b = entity(2);
  Scene here{.people = {Person{.id = entity(1), .x = 3}, Person{.id = entity(2), .x = -3}}};
  void SetUp() override {
    CompanionsTest::SetUp();
    show(here);
  }
  std::string nameOf(const std::string& id) { return npcs::npcName(id); }
};

TEST_F(Packages, FollowWaitThenTalkGiveThePartsLines) {
  // Priorities decide the top: Follow 20, then Wait 35, then Talk 50. Only the top's behaviour is
  // sent, and each look at lines() takes the lines away, so every check below sees just what its
  // own step caused.
  ASSERT_TRUE(registerPackage(a, kFollowPackage, 20, 0, true, "none", "player", "builtin"));
  ASSERT_TRUE(registerPackage(a, kWaitPackage, 35, 0, true, "none", "player", "WaitHere"));
  EXPECT_EQ(lines("PKG"), Lines{}) << "a none top sends nothing";
  // (applyTalkPackage leaves a person with a Follow package alone; a mod may still register one.)
  ASSERT_TRUE(registerPackage(a, kTalkPackage, 50, 0, false, "talk", "player", "mod"));
  EXPECT_EQ(lines("PKG"), Lines{pkg(a, "talk")});
  EXPECT_EQ(packageNames(a),
            (Lines{std::string(kTalkPackage), std::string(kWaitPackage), std::string(kFollowPackage)}));

  // A lower package goes: the unchanged top is sent again.
  ASSERT_TRUE(unregisterPackage(a, kWaitPackage));
  EXPECT_EQ(lines("PKG"), Lines{pkg(a, "talk")});
  // The talking top goes while a none package stays: the plug-in lets go of the person.
  ASSERT_TRUE(unregisterPackage(a, kTalkPackage));
  EXPECT_EQ(lines("PKG"), Lines{cleared(a)});
  ASSERT_TRUE(unregisterPackage(a, kFollowPackage));
  EXPECT_EQ(lines("PKG"), Lines{}) << "nothing was running any more";

  // A last talk package sends the clear command; a last none package nothing.
  applyTalkPackage(b, a);
  EXPECT_EQ(lines("PKG"), Lines{pkg(b, "talk", a)});
  ASSERT_TRUE(unregisterPackage(b, kTalkPackage));
  EXPECT_EQ(lines("PKG"), Lines{cleared(b)});
  // A none package sends nothing on its way in, so its removal leaves nothing to clear, unlike the
  // talk package just before it.
  ASSERT_TRUE(registerPackage(b, kBusyPackage, 40, 0, false, "none", "", "goto"));
  ASSERT_TRUE(unregisterPackage(b, kBusyPackage));
  EXPECT_EQ(lines("PKG"), Lines{});
  EXPECT_TRUE(packageList("").empty());
}

TEST_F(Packages, ThePlayerAndNobodyGetNoPackagesAndOnlyHasPackageIgnoresCase) {
  // The player can be meant by the word or by the id, and both must be refused, as must an empty
  // id.
  for (std::string_view nobody : {std::string_view("player"), std::string_view(""), std::string_view(kPlayerId)})
    EXPECT_FALSE(registerPackage(nobody, kTalkPackage, 50, 0, false, "talk", "", "builtin")) << nobody;
  EXPECT_TRUE(packageList("").empty());

  applyTalkPackage(a, "player");
  EXPECT_TRUE(hasPackage(a, "corvane_talkpackage"));
  EXPECT_TRUE(portOf<templates::CompanionsPort>()->hasPackage(a, "CORVANE_TALKPACKAGE"));
  // Removal wants the exact spelling although the lookups above do not. The failed call must leave
  // the package where it is, which the list of names confirms.
  EXPECT_FALSE(unregisterPackage(a, "corvane_talkpackage"));
  EXPECT_FALSE(unregisterPackage(a, "Corvane_NoSuchPackage"));
  EXPECT_EQ(packageNames(a), Lines{std::string(kTalkPackage)});
  // b has no packages, so there is nothing to schedule a removal for, and no task may be left
  // behind to cancel.
  EXPECT_FALSE(scheduleRemoval(b, kTalkPackage, 5s));
  EXPECT_EQ(cancelPendingTasks(b), 0);
}

TEST_F(Packages, EqualPrioritiesKeepTheirOrderAndARaisedOneMovesUpQuietly) {
  auto events = events::subscribeEvents();
  // At equal priority the earlier package stays on top. The tick gives the two different times, so
  // that the order doesn't hang on a tie.
  registerPackage(a, "ModFirst", 10, 0, false, "none", "", "mod");
  tick();  // a later Added for the second one
  registerPackage(a, "ModSecond", 10, 0, false, "hold", "", "mod");
  EXPECT_EQ(lines("PKG"), Lines{}) << "the hold package is not the top";
  // Registering a name again updates the package in place: the flags become 7, yet ModFirst keeps
  // its position ahead of ModSecond.
  registerPackage(a, "ModFirst", 10, 7, false, "none", "", "mod");
  EXPECT_EQ(packageNames(a), (Lines{"ModFirst", "ModSecond"}));
  // packageList runs the other way round from packageNames here: ModFirst is first among the names
  // but last in the list.
  EXPECT_EQ(packageList(a).back().Flags, 7);

  const auto feedBefore = feedTexts("package").size();
  // Going from 10 to 30 lifts ModSecond over ModFirst, so its hold behaviour is sent for the first
  // time, now with b as the target.
  auto raised = registerPackage(a, "ModSecond", 30, 0, false, "hold", b, "mod");
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->TargetName, nameOf(b));
  EXPECT_EQ(packageNames(a), (Lines{"ModSecond", "ModFirst"}));
  EXPECT_EQ(lines("PKG"), Lines{pkg(a, "hold", b)});
  EXPECT_EQ(feedTexts("package").size(), feedBefore) << "re-registering announces nothing";
  settle();
  std::vector<std::string> applied;
  while (auto e = events->tryPop())
    if ((*e)->Type == "package_apply") applied.push_back((*(*e)->Data)["package"].get<std::string>());
  // Four registrations were made but only two names were new, so the bus carries two package_apply
  // events.
  EXPECT_EQ(applied, (Lines{"ModFirst", "ModSecond"}));
}

TEST_F(Packages, RegistrationAndRemovalAreAnnouncedOnTheBusAndTheFeed) {
  // The subscription comes before the first change so that both events land in its queue.
  auto events = events::subscribeEvents();
  registerPackage(a, kWaitPackage, 35, 0, true, "none", "player", "WaitHere");
  unregisterPackage(a, kWaitPackage);
  settle();
  std::vector<events::EventRef> kept;
  while (auto e = events->tryPop()) kept.push_back(*e);
  std::vector<std::string> kinds;
  for (const auto& e : kept)
    if (e->Type.starts_with("package_")) {
      kinds.push_back(e->Type);
      EXPECT_EQ((*e->Data)["actor"], nameOf(a));
      EXPECT_EQ((*e->Data)["package_type"], kWaitPackage);
      EXPECT_EQ((*e->Data)["package"], kWaitPackage);
      EXPECT_EQ(e->Originator, a);
      // The event keeps the word "player" as it was registered, whereas PKG lines carry the
      // player's id.
      EXPECT_EQ(e->Target, "player");
    }
  EXPECT_EQ(kinds, (Lines{"package_apply", "package_remove"}));
  auto feed = feedTexts("package");
  // Stops the test before size() - 2 could wrap round on a shorter feed.
  ASSERT_GE(feed.size(), 2u);
  EXPECT_EQ(feed[feed.size() - 2], nameOf(a) + " + Corvane_WaitPackage");
  // The escapes are the UTF-8 bytes of the minus sign U+2212, not a hyphen. The space after them
  // also ends the last escape; without it the C of Corvane would be read as another hex digit.
  EXPECT_EQ(feed.back(), nameOf(a) + " \xE2\x88\x92 Corvane_WaitPackage");
}

TEST_F(Packages, TheTalkPackageLastsWhileThePersonIsSpokenTo) {
  applyTalkPackage(a, "player");
  EXPECT_EQ(lines("PKG"), Lines{pkg(a, "talk")});
  // With the limit at 20 s: 15 s pass, the second call starts the count afresh, and after 15 more
  // the talk is 30 s old but only 15 s idle, so it stays. Six more make 21 and it goes.
  seconds(here, 15);
  applyTalkPackage(a, "player");  // spoken to again: another 20 s
  seconds(here, 15);
  EXPECT_TRUE(hasPackage(a, kTalkPackage));
  seconds(here, 6);
  EXPECT_FALSE(hasPackage(a, kTalkPackage));
  // The first talk line was taken by the check at the start, so the one here comes from the second
  // call, which sends it again.
  EXPECT_EQ(lines("PKG"), (Lines{pkg(a, "talk"), cleared(a)}));

  updateConfig([](Config& c) { c.TalkPackageIdleS = 0; });  // read as 20 s
  applyTalkPackage(a, "player");
  seconds(here, 19);
  EXPECT_TRUE(hasPackage(a, kTalkPackage));
  // The limit is inclusive: still there after 19 s, gone at the 20th.
  seconds(here, 1);
  EXPECT_FALSE(hasPackage(a, kTalkPackage));
}

TEST_F(Packages, WithTheSettingOffOnlyTheFaceCommandIsSent) {
  updateConfig([](Config& c) { c.TalkPackage = false; });
  applyTalkPackage(a, "player");
  applyTalkPackage(a, b);
  // Looks at all lines, not just PKG ones, so a stray package line would fail the test. The
  // closing tab is an empty last field.
  EXPECT_EQ(lines(), (Lines{"ACT\tface\t" + a + "\t" + kPlayer + "\t", "ACT\tface\t" + a + "\t" + b + "\t"}));
  EXPECT_TRUE(packageList("").empty());
}

TEST_F(Packages, CompanionsAndPeopleBusyWithAnActionAreNotStoppedToTalk) {
  // Either sign of a companion is enough to hold the talk back: a has only the Following flag, b
  // only the Follow package.
  npcs::withNPC(a, [](npcs::NPC& npc) { npc.Following = true; });
  applyTalkPackage(a, "player");
  registerPackage(b, kFollowPackage, 20, 0, true, "none", "player", "builtin");
  applyTalkPackage(b, "player");
  EXPECT_FALSE(hasPackage(a, kTalkPackage));
  EXPECT_FALSE(hasPackage(b, kTalkPackage));
  EXPECT_EQ(lines("PKG"), Lines{});
}

TEST_F(Packages, AnActionTakesThePersonOffTheTalkQuietly) {
  auto events = events::subscribeEvents();
  applyTalkPackage(a, "player");
  EXPECT_EQ(lines("PKG"), Lines{pkg(a, "talk")});
  // The talk package is swapped for an Interaction package that lasts as long as the time given.
  // That one has no behaviour to send, so the plug-in gets just the clear line.
  releaseForAction(a, 90s);
  EXPECT_EQ(lines("PKG"), Lines{cleared(a)});
  EXPECT_EQ(packageNames(a), Lines{std::string(kInteractionPackage)});
  EXPECT_EQ(describePackageAge(packageList(a)[0]), "90s left");
  applyTalkPackage(a, "player");  // busy with the action: it talks while it goes
  EXPECT_EQ(packageNames(a), Lines{std::string(kInteractionPackage)});
  // Lets pending events arrive first; otherwise the loop might find an empty queue and pass
  // without having checked anything.
  settle();
  while (auto e = events->tryPop()) EXPECT_NE((*e)->Type, "package_remove") << "the talk left without a removal";
  seconds(here, 90);
  EXPECT_TRUE(packageList(a).empty());
  EXPECT_EQ(lines("PKG"), Lines{});
}

TEST_F(Packages, APersonWhoFightsOrGoesKeepsNoTalkPackageForLongerThanATick) {
  applyTalkPackage(a, "player");
  applyTalkPackage(b, "player");
  Scene fight = here;
  fight.people[0].combat = true;
  fight.people.pop_back();  // b has gone
  // One second is far below the 20 s idle limit, so the talks end because of the fight and the
  // absence, not because they ran out.
  seconds(fight, 1);
  EXPECT_FALSE(hasPackage(a, kTalkPackage));
  EXPECT_FALSE(hasPackage(b, kTalkPackage));
}

TEST_F(Packages, ClearingEverybodyLeavesTheCompanionPackagesUnlessAsked) {
  registerPackage(a, kFollowPackage, 20, 0, true, "none", "player", "builtin");
  registerPackage(a, "ModDance", 5, 0, false, "none", "", "mod");
  registerPackage(b, kWaitPackage, 35, 0, true, "none", "player", "WaitHere");
  registerPackage(b, kBodyguardPackage, 25, 0, true, "none", "player", "builtin");
  registerPackage(b, kTalkPackage, 50, 0, false, "talk", "player", "builtin");
  scheduleRemoval(a, "ModDance", 60s);
  scheduleRemoval(a, kFollowPackage, 60s);
  // Cancels the two planned removals but not the packages, which are still there to be counted
  // next.
  EXPECT_EQ(cancelPendingTasks(a), 2);
  // ModDance and b's Talk are the two that go; Follow, Wait and Bodyguard stay.
  EXPECT_EQ(clearAllPackagesGlobally(false), 2);
  EXPECT_EQ(packageNames(a), Lines{std::string(kFollowPackage)});
  EXPECT_EQ(packageNames(b), (Lines{std::string(kWaitPackage), std::string(kBodyguardPackage)}));
  // Clearing one person spares nothing: b loses Wait and Bodyguard as well. That leaves a's Follow
  // as the single package for the last call to count.
  EXPECT_EQ(clearAllPackages(b), 2);
  EXPECT_EQ(clearAllPackagesGlobally(true), 1);
  EXPECT_TRUE(packageList("").empty());
}

TEST_F(Packages, ThePromptTextAndTheAgeOfAPackage) {
  registerPackage(a, kFollowPackage, 20, 0, true, "none", "player", "builtin");
  tick();
  registerPackage(a, kTalkPackage, 50, 0, false, "talk", b, "builtin");
  tick();
  registerPackage(a, "Corvane_DrunkPackage", 0, 0, false, "none", "", "plugin:drunk");
  // The text runs from the newest package to the oldest, not by priority (0, 50, 20 here), which
  // is why ticks separate the registrations. A package without a wording of its own appears under
  // its name.
  EXPECT_EQ(packageText(a),
            "Corvane_DrunkPackage; [ENGAGED] in a conversation: you stopped what you were doing to talk with " +
                nameOf(b) + "; [FOLLOWING] you go where the player goes and ride along with them");
  EXPECT_EQ(portOf<dialogue::CompanionsPort>()->packageText(a), packageText(a));
  EXPECT_EQ(packageText(b), "");

  struct Case {
    // The time left is rounded to whole seconds, not cut: 1.5 s reads as 2 and 0.4 s as 0. No
    // removal time at all means the package stays until removed.
    std::optional<Duration> removeIn;
    const char* text;
  } cases[] = {{std::nullopt, "until removed"}, {20s, "20s left"}, {1500ms, "2s left"}, {400ms, "0s left"}};
  for (const auto& c : cases) {
    Package p;
    if (c.removeIn) p.RemoveAt = Time(clock().now() + std::chrono::duration_cast<SystemTime::duration>(*c.removeIn));
    EXPECT_EQ(describePackageAge(p), c.text);
  }
  Package overdue;
  // Three seconds late must read as 0, never as a negative number.
  overdue.RemoveAt = Time(clock().now() - 3s);
  EXPECT_EQ(describePackageAge(overdue), "0s left");

  // The JSON keys of a package, without the empty target and removal time.
  Json j = toJson(packageList(a).front());
  EXPECT_EQ(j["name"], "Corvane_DrunkPackage");
  EXPECT_FALSE(j.contains("target"));
  EXPECT_FALSE(j.contains("target_name"));
  EXPECT_FALSE(j.contains("remove_at"));
  EXPECT_EQ(j["actor"], a);
  EXPECT_EQ(j["source"], "plugin:drunk");
}

TEST_F(Packages, AStackFollowsItsPersonOntoANewEntity) {
  // A persistent person's Wait package, kept under its cv id while it is away, moves onto its entity.
  auto cvid = npcs::persistNPC(a, "test");
  ASSERT_TRUE(cvid);
  const std::string key = npcs::npcKeyFor(a);
  ASSERT_EQ(key, "cv:" + *cvid);
  Scene away{.people = {here.people[1]}};
  seconds(away, 1);
  // With no entity in the scene the stack is kept under the person's key, and the hold behaviour
  // waits unsent.
  ASSERT_TRUE(registerPackage(key, "ModHold", 30, 0, true, "hold", "player", "mod"));
  EXPECT_EQ(packageList("")[0].Actor, key);
  EXPECT_EQ(lines("PKG"), Lines{}) << "nobody to tell while the person is away";

  const std::string later = entity(7);
  // Linking comes before the scene that shows the new entity; the second that follows moves the
  // stack over and sends the hold line held back until now.
  npcs::linkEntity(key, later);
  Scene back{.people = {Person{.id = later, .x = 4}, here.people[1]}};
  seconds(back, 1);
  EXPECT_EQ(packageList("")[0].Actor, later);
  EXPECT_TRUE(hasPackage(later, "ModHold"));
  // The person's key still finds the stack after the move, so callers may use either id.
  EXPECT_TRUE(hasPackage(key, "ModHold"));
  EXPECT_EQ(lines("PKG"), Lines{pkg(later, "hold")});

  // The game makes another entity of the person: the stack goes with it.
  const std::string third = entity(8);
  npcs::linkEntity(key, third);
  // This time the person was never away: the stack goes straight from one entity to the next, and
  // the new one must be sent the hold line again.
  seconds(Scene{.people = {Person{.id = third, .x = 4}}}, 1);
  EXPECT_TRUE(hasPackage(third, "ModHold"));
  EXPECT_EQ(packageList("")[0].Actor, third);
  EXPECT_EQ(lines("PKG"), Lines{pkg(third, "hold")});
}

}  // namespace
}  // namespace corvane::companions::test
