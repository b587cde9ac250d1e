#pragma once
// The weather in words: the current weather (the coming one once the blend is half way) with what is
// falling right now, what is coming, and a weather change once the new text has held for 20 s.
#include <optional>
#include <string>
#include <string_view>

#include "program/events/senses_port.h"
#include "program/link/snapshot.h"
#include "program/templates/catalogue_records.h"

namespace corvane::senses {

// The weather text of a snapshot, whether rain falls now, and the coming weather's words; "unknown"
// without a snapshot. Any task.
templates::WeatherNow weatherNow(const Snapshot* world);
// ", turning <name>" or ", rain possible later (not raining yet)" while a change is coming and the blend
// is below half way; empty otherwise. Callers append it to the weatherNow text.
std::string weatherNextText(const Snapshot& world);
// Whether a weather's name speaks of rain, showers, storms and the like (any case).
bool weatherIsWet(std::string_view name);
// The dry sky a wet weather's name leaves when nothing falls: "Thin Clouds", "Clearing", "Heavy Clouds"
// or "Cloudy".
std::string weatherDry(std::string_view name);

// A change of the whole weather text, once the new text has held for 20 s and differs from the last
// settled one; the first settled text of a run is no change. The snapshot-handling task only.
std::optional<events::WeatherChange> weatherChangeSettled(const std::string& text);

}  // namespace corvane::senses
