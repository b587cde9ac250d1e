// Who attacked the player lately: noted by the relation rules, read by the phone guard and the templates.
#include "program/memory/attacks.h"

#include "program/base/background.h"
#include "program/base/port.h"
#include "program/events/bus.h"
#include "program/templates/memory_port.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

using namespace std::chrono_literals;

class AttacksTest : public MemoryTest {
 protected:
  void SetUp() override {
    MemoryTest::SetUp();
    addPerson({entity(1), "Rosa"});
    addPerson({entity(2), "Dom"});
    addPerson({entity(3), "Vic"});
  }
  static bool idle() {
    return corvane::test::waitUntil([] { return corvane::backgroundIdle(); });
  }
};

TEST_F(AttacksTest, AnAttackCountsForTwoHours) {
  noteAttackedPlayer("rosa-key");
  testClock().advance(119min);
  EXPECT_TRUE(attackedPlayerRecently("rosa-key"));
  testClock().advance(1min);
  EXPECT_FALSE(attackedPlayerRecently("rosa-key"));
  noteAttackedPlayer("player");
  EXPECT_FALSE(attackedPlayerRecently("player"));
}

// The relation rules note attacks on the player (an assault or the attack action), and the templates'
// catalogue reads the same table.
TEST_F(AttacksTest, AttacksOnThePlayerFromTheBusAreNoted) {
  world({{entity(1), 1}, {entity(2), 2}, {entity(3), 3}});
  events::emitEvent({.Type = "assault", .Originator = entity(1), .Target = "player"});
  events::emitEvent({.Type = "action", .Data = Json{{"action", "AttackPlayer"}}, .Originator = entity(2)});
  events::emitEvent({.Type = "assault", .Originator = entity(3), .Target = entity(1)});
  ASSERT_TRUE(idle());
  auto& memory = portOf<templates::MemoryPort>();
  const std::pair<std::string, bool> cases[] = {{entity(1), true}, {entity(2), true}, {entity(3), false}};
  for (const auto& [id, attacked] : cases) {
    EXPECT_EQ(attackedPlayerRecently(id), attacked) << id;
    EXPECT_EQ(memory->attackedPlayerRecently(id), attacked) << id;
  }
}

}  // namespace
}  // namespace corvane::memory::test
