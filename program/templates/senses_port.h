#pragma once
// What the template function catalogue, the actor objects and the prompts' variables need of the senses
// above them, which read the fights, the weapons, the places and the weather out of the snapshots and
// know who has seen the player: a port (program/base/port.h) that program/senses/for_templates.cpp
// implements.
//
// Every function may be called from any task rendering a template or asking for a prompt's variables,
// many at once, with no lock of ours held; the implementation takes its own locks and must not render a
// template while holding one.
#include <cstdint>
#include <optional>
#include <string_view>

#include "program/base/fill.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/jinja_value.h"

namespace corvane::templates {

struct SensesPort {
  static constexpr Fill kFiller = Fill::Senses;
  static constexpr std::string_view kName = "templates.SensesPort";
  virtual ~SensesPort() = default;

  // The person is against the player right now (the fights). Absent: false.
  virtual bool againstPlayerNow(const Ped& /*ped*/, const npcs::NPC& /*npc*/) { return false; }
  // A weapon hash in words. Absent: the game data's words (weaponWords).
  virtual std::string weaponText(std::int64_t hash) { return weaponWords(hash); }
  // Where a person (or, for "player" and "", the player) is (the place model). Absent: only the country
  // "United States" and the state "Leonida" (locationUnknown).
  virtual LocInfo locationOf(std::string_view id) { return locationUnknown(id); }
  // The weather of a snapshot in words. Absent: weatherOfSnapshot.
  virtual WeatherNow weatherNow(const Snapshot& world) { return weatherOfSnapshot(world); }
  // The hidden-player object when that person does not know the player is there, nothing when they do
  // (the stealth reader). Absent: nothing (everyone knows).
  virtual std::optional<Value> hiddenPlayerFor(std::string_view /*npcId*/) { return std::nullopt; }
};

}  // namespace corvane::templates
