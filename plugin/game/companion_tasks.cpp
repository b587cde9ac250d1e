// Making a person the player's companion and letting it go again, keeping it out of the player's game
// group, and its follow task at its place in the formation.
#include <cmath>

#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"
#include "plugin/host/settings.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

// Moves a person through companionship using the companion slot as the shared record.
// claimCompanionSlot takes a slot and saves the person's relationship groups, bindCompanion puts
// the player's groups and combat attributes on them, and releaseCompanion undoes this and empties
// the slot. The claim must come before the bind, or the saved groups would already be the
// player's. Leaving the player's game group goes through a separate group kept here, and the
// slot's inGroup and groupChangedAt tell later calls how recent the change is.
constexpr std::uint64_t kDefaultGroupHash = 0xe84e1c71bd022f0full;
constexpr std::uint64_t kCombatRange = 0xe2b62149851047a3ull;
constexpr std::uint64_t kAttached = 0x40a63f48119529c5ull;
constexpr std::uint64_t kDetach = 0x4071352c9b321629ull;
constexpr std::uint64_t kGroupExists = 0x060bf4418394f3ddull;
constexpr std::uint64_t kCreateGroup = 0xf011e5c26fc8f141ull;
constexpr std::uint64_t kJoinGroup = 0x9a24ce4a60cb7f01ull;
constexpr std::uint64_t kInGroup = 0xcb98ee6e644fe1c7ull;
constexpr std::uint64_t kFollowFormation = 0x1fbf2ed19e1c9f48ull;
constexpr std::uint64_t kSeatOccupant = 0x8f49ac9944bf22ddull;

constexpr std::uint64_t kGroupExemptMs = 10'000;
constexpr std::uint64_t kStillInGroupLogMs = 60'000;

EntityId ownGroup;
std::uint64_t stillInGroupLoggedAt = 0;

bool usableBinding(Binding binding) { return usable(bindingRow(binding).hash); }

}  // namespace

// Returns false when the person has no slot and none is free. Someone who already has one keeps
// the groups saved at the first claim, because reading them again after bindCompanion would save
// the player's group as their own.
bool claimCompanionSlot(const EntityId& person, bool guard) {
  CompanionSlot* slot = companionSlotById(person);
  if (!slot) {
    for (int i = 0; i < kCompanionSlots && !slot; ++i)
      if (companionSlots()[i].id.isZero()) slot = &companionSlots()[i];
    if (!slot) return false;
    slot->id = person;
    slot->savedGroup = groupHashOf(person);
    slot->savedDefaultGroup = Native(kDefaultGroupHash).id(person).run().int32();
  }
  // A later claim without guard does not take the guard flag away.
  if (guard) slot->guard = 1;
  return true;
}

// Can be repeated on the same person: the two-second pass calls it for each guard it reaches,
// which puts back settings that the game has changed meanwhile.
void bindCompanion(const EntityId& person, const EntityId& leader) {
  if (!entityExists(person)) return;
  if (usableBinding(Binding::NF7D1A791)) markKept(person);
  // Falls back to the leader's own group hash when the player's is not known; when both are 0 the
  // person's groups are left alone.
  auto group = static_cast<std::uint32_t>(world::playerGroupHash());
  if (group == 0) group = static_cast<std::uint32_t>(groupHashOf(leader));
  if (group != 0) {
    setGroupHash(person, group);
    setDefaultGroupHash(person, group);
    setRelationToGroup(person, 0, group);
  }
  if (!gameGroupOf(leader).isZero()) leavePlayerGroupUnlessExempt(person);
  setEventsBlocked(person, 1);
  setKeepTask(person, 1);
  Native(kCombatRange).id(person).integer(60).run();
  setCombatAttribute(person, 7, 1);
  setCombatAttribute(person, 43, 1);
  setCombatAttribute(person, 23, 1);
  setCombatAttribute(person, 8, 0);
}

void releaseCompanion(const EntityId& person) {
  CompanionSlot* slot = companionSlotById(person);
  if (!slot) return;
  if (entityExists(person)) {
    if (!slot->deckBoat.isZero() && Native(kAttached).id(person).run().boolean())
      Native(kDetach).id(person).integer(1).integer(1).run();
    removeFromGameGroup(person);
    // The saved groups go back only to guards. A saved hash of 0 counts as nothing saved and is
    // not written.
    if (slot->guard) {
      setCombatAttribute(person, 7, 0);
      setEventsBlocked(person, 0);
      if (slot->savedGroup != 0) setGroupHash(person, static_cast<std::uint32_t>(slot->savedGroup));
      if (slot->savedDefaultGroup != 0)
        setDefaultGroupHash(person, static_cast<std::uint32_t>(slot->savedDefaultGroup));
    }
    setKeepTask(person, 0);
    clearTasks(person, 0);
    taskRoam(person);
    giveBackToGame(person);
  }
  // Last, because the steps above still read the saved groups and the boat from the slot. It also
  // runs when the person no longer exists.
  resetCompanionSlot(*slot);
}

void leavePlayerGroupUnlessExempt(const EntityId& person) {
  if (!entityExists(person)) return;
  std::uint64_t now = nowMs();
  EntityId player = playerPerson();
  if (isInVehicle(player) && isInVehicle(person)) {
    EntityId theirs = vehicleOf(person, 0);
    // A person sharing the player's vehicle stays in the group; the zero test keeps two unknown
    // vehicles from counting as the same one.
    if (!theirs.isZero() && theirs == vehicleOf(player, 0)) return;
  }
  const HopInState& hop = hopInState();
  if (person == hop.exemptDriver && now < hop.exemptUntil) return;
  if (person == hop.fixDriver && now < hop.fixUntil) return;
  if (!hop.target.isZero() && now < hop.pendingUntil &&
      Native(kSeatOccupant).id(hop.target).integer(-1).run().entity() == person)
    return;
  if (const CompanionSlot* slot = companionSlotById(person)) {
    // Someone taken out less than 10 seconds ago is not taken out again. After a change at 50,000
    // calls do nothing until 60,000. After joinPlayerGroup inGroup is 1, so this wait does not
    // apply.
    if (!slot->inGroup && slot->groupChangedAt != 0 && now - slot->groupChangedAt < kGroupExemptMs) return;
  }
  leavePlayerGroup(person);
}

void leavePlayerGroup(const EntityId& person) {
  if (!entityExists(person)) return;
  if (usableBinding(Binding::N4EB943D1)) removeFromGameGroup(person);
  // The group is made on first need and made again when the game no longer has it.
  if (ownGroup.isZero() || !Native(kGroupExists).id(ownGroup).run().boolean())
    ownGroup = Native(kCreateGroup).integer(0).run().entity();
  EntityId player = playerPerson();
  EntityId playerGroup = gameGroupOf(player);
  // If the two groups were the same, joining would put the person straight back with the player.
  if (!ownGroup.isZero() && !(ownGroup == playerGroup)) Native(kJoinGroup).id(person).id(ownGroup).run();
  if (CompanionSlot* slot = companionSlotById(person)) {
    slot->inGroup = 0;
    slot->groupChangedAt = nowMs();
  }
  // Checks that the removal worked. The log time is shared by all companions, so one line a minute
  // is the most that appears.
  if (!playerGroup.isZero() && Native(kInGroup).id(person).id(playerGroup).integer(0).run().boolean()) {
    std::uint64_t now = nowMs();
    if (stillInGroupLoggedAt == 0 || now - stillInGroupLoggedAt >= kStillInGroupLogMs) {
      stillInGroupLoggedAt = now;
      hostLog("Corvane: a companion is still in your ped group after being taken out of it");
    }
  }
}

// Works for people without a slot too: they get the offset for their place, and nothing is
// recorded for them. A slot with its own offset overrides the place.
void followInFormation(const EntityId& person, const EntityId& leader, int place) {
  if (!entityExists(person)) return;
  const FormationSettings& form = pluginSettings().formation;
  Offset2 offset = formationOffset(place, companionCount());
  CompanionSlot* slot = companionSlotById(person);
  if (slot && slot->ownOffsetSet) offset = slot->ownOffset;
  int speedClass;
  if (form.pace >= 1 && form.pace <= 3) {
    speedClass = static_cast<int>(form.pace);
  } else {
    float speed = speedOf(leader).x;
    speedClass = speed < 2.2f ? 1 : speed < 5.5f ? 2 : 3;
  }
  float d = distance(positionOf(leader), positionOf(person));
  // Distance can only raise the pace, even over a fixed setting. With a leader at speed 1.5 the
  // class is 1; at 30 units behind it becomes 2, and beyond 60 it is 3.
  if (d > 60.0f) speedClass = 3;
  else if (d > 25.0f && speedClass < 3) speedClass = 2;
  Vec4 at{offset.right, offset.forward, 0.0f, 0.0f};
  auto speed = static_cast<float>(speedClass);
  if (usable(kFollowFormation))
    Native(kFollowFormation).id(person).id(leader).pair(&at).real(speed).integer(60000).integer(1).run();
  else taskFollowAtOffset(person, leader, at, speed);
  setKeepTask(person, 1);
  if (slot) {
    slot->followSpeedClass = speedClass;
    slot->followKind = static_cast<std::int32_t>(form.kind);
    slot->followOrderedAt = nowMs();
  }
}

}  // namespace corvane::plugin::game
