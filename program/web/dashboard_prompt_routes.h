#pragma once
// The prompt editor's routes (list, save, reset, preview for a real person nearby or with example
// values) and the template snippet test of the decorator page.
#include <string>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/web/routes.h"

namespace corvane::web {

// The n nearest living humans of the current snapshot, nearest first; none without a snapshot.
std::vector<Ped> nearbyPeople(int n);

// The variables a preview renders a person's prompt with (keys in upper camel case), and the copy of
// the person's record. world is the current snapshot.
struct PreviewData {
  Json variables;
  npcs::NPC npc;
};
PreviewData previewData(const Snapshot& world, const std::string& npcID, const std::string& targetID);

void dashboardPromptRoutes(Routes& routes);

}  // namespace corvane::web
