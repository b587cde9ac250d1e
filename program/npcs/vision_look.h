#pragma once
// Looking at a person: a cut-out of the screenshot kept as their portrait, the vision model's description
// of their looks, and the enrichment of a new persistent character (age, date of birth, name, looks).
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/capture.h"
#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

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
