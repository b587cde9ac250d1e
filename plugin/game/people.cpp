// What the game-control area knows of people: the table of people the plug-in moved with its health
// guard, the paired animation's state and its reply, and the routines of game control.
#include "plugin/game/game.h"
#include "plugin/game/game_control.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/frame.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

struct MovedPerson {
  EntityId person;
  std::uint64_t movedAt;  // 0: an empty entry
  std::int32_t health;    // at the move; the guard keeps it from dropping for 8 s (0: no guard)
};
MovedPerson moved[kMovedPeople];

PairedAnimationState paired;
GameControl control;

constexpr std::uint64_t kHealth = 0x158c3f087dc97878ull;
constexpr std::uint64_t kSetHealth = 0x742054ea53d89812ull;
constexpr std::uint64_t kMovedMarkMs = 7999;  // a move marks its person for 8 s

}  // namespace

bool isProtectedCached(const EntityId& person) { return entityAliveById(person); }

void noteMovedPerson(const EntityId& person) {
  MovedPerson* entry = nullptr;
  for (MovedPerson& m : moved)
    if (m.movedAt != 0 && m.person == person) entry = &m;
  if (!entry) {
    entry = &moved[0];
    for (MovedPerson& m : moved)
      if (m.movedAt < entry->movedAt) entry = &m;
  }
  std::int32_t health = entityExists(person) ? entityInt(kHealth, person) : 0;
  *entry = MovedPerson{person, nowMs(), health};
}

void guardMovedPeople() {
  std::uint64_t now = driverState().frameStart;
  for (MovedPerson& m : moved) {
    if (m.person.isZero() || m.movedAt == 0 || now - m.movedAt > kMovedMarkMs || m.health <= 0) continue;
    if (!entityExists(m.person) || isDead(m.person)) {
      m.health = 0;
      continue;
    }
    std::int32_t health = entityInt(kHealth, m.person);
    if (health > 0 && health < m.health) Native(kSetHealth).id(m.person).integer(m.health).integer(0).run();
  }
}

std::uint64_t lastMovedMs(const EntityId& person) {
  if (person.isZero()) return 0;
  for (const MovedPerson& m : moved)
    if (m.movedAt != 0 && m.person == person) return m.movedAt;
  return 0;
}

PairedAnimationState& pairedAnimation() { return paired; }

void replyPaired(bool ok, const char* why) {
  lineBegin(link::MessageType::Paired);
  lineAppendKey("req");
  lineAppendString(paired.request);
  lineAppendBoolField("ok", ok);
  lineAppendKey("why");
  lineAppendString(why);
  lineAppendChar('}');
  lineSend();
}

void setGameControl(const GameControl& c) { control = c; }
const GameControl& gameControl() { return control; }

}  // namespace corvane::plugin::game
