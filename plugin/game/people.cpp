// What the game-control area knows of people: the protection test through the people list, the table of
// people the plug-in moved, the paired animation's state and its reply, and the routines of game control.
#include "plugin/game/game.h"
#include "plugin/game/game_control.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

struct MovedPerson {
  EntityId person;
  std::uint64_t movedAt;  // 0: an empty entry
  std::int32_t health;
};
MovedPerson moved[kMovedPeople];

PairedAnimationState paired;
GameControl control;

constexpr std::uint64_t kHealth = 0x158c3f087dc97878ull;

}  // namespace

bool isProtectedCached(const EntityId& person) {
  const world::PeopleList& people = world::peopleList();
  for (int i = 0; i < people.count; ++i)
    if (people.entries[i] == person) return people.protectedFlag[i] != 0;
  return world::isProtectedPerson(person);
}

void noteMovedPerson(const EntityId& person) {
  MovedPerson* entry = nullptr;
  for (MovedPerson& m : moved)
    if (m.movedAt != 0 && m.person == person) entry = &m;
  if (!entry) {
    entry = &moved[0];
    for (MovedPerson& m : moved)
      if (m.movedAt < entry->movedAt) entry = &m;
  }
  std::int32_t health = nativeD1F0E988(person) ? entityInt(kHealth, person) : 0;
  *entry = MovedPerson{person, nowMs(), health};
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
