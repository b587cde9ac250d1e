#pragma once
// Looking at a person: a cut-out of the screenshot kept as their portrait, the vision model's description
// of their looks, and the enrichment of a new persistent character (age, date of birth, name, looks).
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/capture.h"
#include "platform/error.h"
#include "program/base/hook.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

// The looking's points (a part of the program). Called on the shared pool as a new persistent character
// is filled in; describePrompt also from the dashboard's persistent-character route.
struct LookPoints {
  // The prompt "describe_person" for the gender ("man" or "woman"). Filled by the wiring of the
  // templates. Absent: nobody is described by vision.
  Hook<Result<std::string>(const std::string& gender)> describePrompt{Fill::Web, "LookPoints.describePrompt"};
  // The prompt "persona_name" with its variables. Filled by the wiring of the templates. Absent: names
  // are not made up.
  Hook<Result<std::string>(const Json& variables)> namePrompt{Fill::Web, "LookPoints.namePrompt"};
};
LookPoints& lookPoints();

// The cut-out around a point of the screen (fractions sx, sy) for a person distance metres away.
platform::Image cropAround(const platform::Image& image, double sx, double sy, double distance);
// The lower-cased display names of every persistent character, the deceased included.
std::set<std::string> takenNames();
// "Description. Tattoos: ... Wearing: ... Accessories: ..." or "not seen up close yet".
std::string appearanceText(const Appearance& appearance);
// Looks at the person now. Never fails: Source says what came of it.
Appearance describeAppearance(std::string_view key);
// The enrichment after a person was made persistent.
void enrichPersona(const std::string& key);

}  // namespace corvane::npcs
