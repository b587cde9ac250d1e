#pragma once
// What people can see around them besides the people and cars of the snapshot: the radio station names
// and the usable spots of the runtime data (loaded once), the names of game objects the vision model
// gave once (kept in gamedata/learned_objects.json), and the words the prompts use for a weapon, a
// vehicle's state and what the player's camera points at.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "program/gamedata/runtimedata.h"
#include "program/link/snapshot.h"

namespace corvane::senses {

// Loads the extras once from the runtime data folder (nothing without one); later calls return at once,
// a call made during the first load waits for it. Any task.
void loadRuntimeExtras();
// The same from a given runtime data folder (tests pick their fixtures with it). Nothing once loaded.
void loadRuntimeExtrasFrom(const std::filesystem::path& folder);

// A radio station's name by its 32-bit hash; empty when unknown.
std::string radioName(std::int64_t station);
// The usable spots (objects, pool tables, pickups, car chargers), in file order.
const std::vector<rtSpot>& extraSpots();
// The spot with the smallest flat distance below max from (x, y) whose height lies within 4 m of z;
// earlier spots win ties; empty when none.
std::string thingAt(double x, double y, double z, double max);

// The learned name of an object model key (any case); empty when none. Loads the file on first use.
std::string learnedName(std::string_view modelKey);
// Learns a name for an object model key and writes the whole table; a name that is empty, "unknown" or
// longer than 60 bytes (after dots and quotes are cut from its ends) is ignored. A failed write is
// logged and the name stays learned for the run. Any task.
void learnObject(std::string_view modelKey, std::string_view name);

// The model key of the object the player looks at when it still needs a name (at most 12 m away, no
// learned name, no spot within 3 m of it); empty otherwise.
std::string unknownLook(const Snapshot* world);
// What the player's camera points at within 30 m, in words with the distance; empty otherwise.
std::string lookText(const Snapshot* world);
// A weapon hash in words: its name, "a weapon" when the data lacks it, empty for 0.
std::string weaponText(std::int64_t hash);
// A vehicle's state in words joined by ", " ("siren on", "parked", "engine off", "3 people inside",
// "dented", "locked", ...); empty when none applies.
std::string vehStateText(const VehInfo& vehicle);

}  // namespace corvane::senses
