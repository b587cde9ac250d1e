#pragma once
// What the event bus needs of the senses above it, which keep the player's state, the weather, the
// fights and who has noticed the player: a port (program/base/port.h) that program/senses/for_events.cpp
// implements.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/snapshot.h"

namespace corvane::events {

struct WeatherChange {
  std::string From, To;
};

// Whether a game script's label begins with "activity:" (any case, after blanks).
bool isActivityLabel(std::string_view label);

struct SensesPort {
  static constexpr Fill kFiller = Fill::Senses;
  static constexpr std::string_view kName = "events.SensesPort";
  virtual ~SensesPort() = default;

  // The player's name in a text replaced by "someone unseen" while the player is hidden from a person
  // who has not noticed them (text, that person's id). Called in the task that emits the event. Absent:
  // the text unchanged.
  virtual std::string hidePlayerName(const std::string& text, const std::string& /*actor*/) { return text; }

  // Called by the line consumer, for each snapshot, so none may wait (onPedDied excepted).
  // A weapon hash in words, for the line consumer's detection. Absent: the game data's words
  // (weaponWords).
  virtual std::string weaponText(std::int64_t hash) { return weaponWords(hash); }
  // A weather change that has settled, for each snapshot with a weather. Absent: none.
  virtual std::optional<WeatherChange> weatherChange(const Snapshot& /*current*/) { return std::nullopt; }
  // Someone ("player" or an id) points a gun at a person, on every snapshot of the aim. Absent: nothing.
  virtual void gunPointedAt(const std::string& /*who*/, const Ped& /*target*/) {}
  // A person died (id, killed by the player, position); called on the shared pool. Absent: nothing.
  virtual void onPedDied(const std::string& /*id*/, bool /*byPlayer*/, double /*x*/, double /*y*/, double /*z*/) {}
  // The companions learn of a death. Absent: nothing.
  virtual void companionsSeeDeath(const std::string& /*id*/) {}
  // A game script's label handed to the player's activities; true when it was one ("activity:..."), so
  // that it makes no random event. Called on the line consumer, for the game's scripts message. Absent:
  // true for labels that begin with "activity:" (isActivityLabel), which are then dropped.
  virtual bool scriptActivity(const std::string& label) { return isActivityLabel(label); }
};

}  // namespace corvane::events
