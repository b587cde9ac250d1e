// Detours through the installed program: a companion getting out of the player's car, the watcher's
// three ends of a detour, the plug-in's own end of one, and the things nearby a companion may be
// offered, with the ACT lines as the plug-in stand-in receives them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "program/actions/action_files.h"
#include "program/actions/builtins.h"
#include "program/base/port.h"
#include "program/companions/packages.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/senses/companions_port.h"
#include "tests/program/companions/companions_fixture.h"
#include "tests/support/wait.h"

namespace corvane::companions::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kPlayer(kPlayerId);

class Detours : public CompanionsTest {
 protected:
  // The base set-up must come first, because it makes the program that the session capture, the
  // actions and the NPC store work on. The companion is marked as a follower twice: in the scene,
  // as the game reports it, and in the stored NPC record.
  void SetUp() override {
    CompanionsTest::SetUp();
    session.emplace();
    actions::loadActions();
    show(Scene{.people = {{.id = a, .x = 2, .follower = true}}});
    npcs::withNPC(a, [](npcs::NPC& npc) {
      npc.Name = npc.First = "Ann";
      npc.Following = true;
    });
    settle();
    // Drops what the set-up itself sent, so the first acts() of a test starts from an empty list.
    lines();
  }
  // The detour and leave_vehicle lines to the companion since the last look.
  Lines acts() {
    Lines out;
    // Field 1 is the verb and field 2 the one who acts. Other verbs are left out, so a test may
    // compare the whole list with equality.
    for (auto& line : lines("ACT\t"))
      if (fields(line)[2] == a && (fields(line)[1] == "detour" || fields(line)[1] == "leave_vehicle"))
        out.push_back(line);
    return out;
  }
  // The argument field is written even when it is empty, so a plain leave_vehicle line still ends
  // in a tab.
  std::string act(const std::string& verb, const std::string& argument = "") {
    return "ACT\t" + verb + "\t" + a + "\t" + kPlayer + "\t" + argument;
  }
  const std::string a = entity(1);
  std::optional<SessionCapture> session;  // made once the test's program is
};

TEST_F(Detours, OutOfThePlayersCarWithoutADestinationTheDetourStartsAndNothingElse) {
  // Both sit in a car and the player drives; that is the starting point LeaveVehicle needs here.
  show(Scene{.people = {{.id = a, .x = 1, .follower = true, .veh = true, .more = {{"inpv", true}}}},
             .playerMore = {{"veh", true}, {"drv", true}}});
  const auto leave = actions::builtinNamed("LeaveVehicle");
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->run(currentWorld(), npcs::npcSnapshot(a), {}), "");
  settle();
  // The comparison keeps order: the detour has to start before the companion is told to get out.
  // The argument is in milliseconds, so 240000 is four minutes.
  EXPECT_EQ(acts(), (Lines{act("detour", "240000"), act("leave_vehicle")}));
  EXPECT_TRUE(hasPackage(a, kDetourPackage));
  EXPECT_FALSE(npcs::npcSnapshot(a).DetourUntil.isZero());
}

TEST_F(Detours, TheWatcherEndsADetourForEachOfItsReasons) {
  // A stretch of seconds during which both stand still. With the companion at 0, playerX is the
  // distance between them.
  struct Phase {
    int seconds;
    double personX;
    double playerX;
    nlohmann::ordered_json playerMore;  // more fields of the player (none when null)
  };
  struct Case {
    std::string reason;
    std::vector<Phase> phases;
  };
  // The metres in a reason are the player's x at that moment. The last case first keeps the player
  // 2 m away for 7 s, so that going to 13 m counts as walking off and not as having missed the
  // arrival, which is what 8 m from the start gives.
  const Case cases[] = {
      {"you went inside without them", {{7, 0, 3, {{"interior", 5}}}}},
      {"you weren't with them when they got there (8 m)", {{5, 0, 8, {}}}},
      {"you walked off (13 m)", {{7, 0, 2, {}}, {2, 0, 13, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    show(Scene{.people = {{.id = a, .follower = true}}});
    portOf<senses::CompanionsPort>()->startDetour(a, "LocalInteraction", std::chrono::seconds(60));
    settle();
    // Sixty seconds go out as 60000 ms. Reading the line here also takes it off the list, which is
    // why the later check expects the end line alone.
    EXPECT_EQ(acts(), Lines{act("detour", "60000")});
    for (const Phase& p : c.phases)
      seconds(
          Scene{.people = {{.id = a, .x = p.personX, .follower = true}}, .px = p.playerX, .playerMore = p.playerMore},
          p.seconds);
    EXPECT_EQ(acts(), Lines{act("detour", "end")});
    EXPECT_TRUE(npcs::npcSnapshot(a).DetourUntil.isZero());
    EXPECT_FALSE(hasPackage(a, kDetourPackage));
    const auto logged = session->of("action");
    ASSERT_FALSE(logged.empty());
    // Entries pile up over the cases, so the last one is compared.
    EXPECT_EQ(logged.back(), "Ann back to following: " + c.reason);
  }
}

TEST_F(Detours, ThePluginsOwnEndStopsTheWatcherWithoutASecondEnd) {
  show(Scene{.people = {{.id = a, .follower = true}}});
  portOf<senses::CompanionsPort>()->startDetour(a, "LocalInteraction", std::chrono::seconds(60));
  settle();
  acts();
  // The baseline for the final check: a second end would show as one more "action" entry.
  const std::size_t logged = session->of("action").size();
  seconds(Scene{.people = {{.id = a, .follower = true}}, .px = 2}, 2);
  step(R"(send {"t":"detour_end","id":")" + a + R"("})");
  ASSERT_TRUE(corvane::test::waitUntil([&] { return npcs::npcSnapshot(a).DetourUntil.isZero(); }));
  // Again a detour set by someone else: the watcher of the ended one still stops.
  npcs::withNPC(a, [](npcs::NPC& npc) { npc.DetourUntil = Time(clock().now() + std::chrono::minutes(1)); });
  // Twenty metres for ten seconds is well past the 13 m that ends a detour in the test above. A
  // watcher that looked merely at DetourUntil, which is set again, would send an end line here.
  seconds(Scene{.people = {{.id = a, .follower = true}}, .px = 20}, 10);
  EXPECT_EQ(acts(), Lines{});
  EXPECT_EQ(session->of("action").size(), logged);
}

TEST_F(Detours, ACompanionIsOfferedOnlyWhatIsCloseAndDecent) {
  show(Scene{.people = {{.id = a, .x = 2, .follower = true}}});
  struct Case {
    std::string label, kind;
    double x;
    bool ok;
  };
  // A bench passes at 5 and fails at 12, and the jukebox still passes at 9, so the reach for a
  // thing lies between 9 and 12. The seat passes at 30, beyond that reach. The other refusals are
  // at 2 to 5, where distance can't be the cause: the label or kind decides.
  const Case cases[] = {
      {"the nearest seat", "seat", 30, true}, {"a bench", "thing", 5, true},          {"a bench", "thing", 12, false},
      {"the trash bin", "thing", 5, false},   {"Rummage through it", "do", 3, false}, {"a cabinet", "thing", 4, false},
      {"a beggar's spot", "thing", 2, false}, {"the jukebox", "thing", 9, true},
  };
  const npcs::NPC ann = npcs::npcSnapshot(a);
  for (const Case& c : cases) {
    senses::LocalThing thing{.ID = "L1", .Label = c.label, .Kind = c.kind, .X = c.x};
    EXPECT_EQ(portOf<senses::CompanionsPort>()->followerThingOK(thing, ann), c.ok) << c.label << " at " << c.x;
  }
}

}  // namespace
}  // namespace corvane::companions::test
