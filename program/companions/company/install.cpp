#include "program/companions/company/install.h"

#include <string>
#include <string_view>

#include "program/companions/company/company.h"
#include "program/dialogue/points.h"
#include "program/link/snapshot.h"
#include "program/templates/catalogue_points.h"

namespace corvane::companions {

void installCompany() {
  auto& catalogue = templates::cataloguePoints();
  catalogue.lookOf.set([](std::string_view id) { return lookOfId(id); });
  catalogue.otherFor.set([](std::string_view speaker, std::string_view other) { return otherForId(speaker, other); });
  auto& dialogue = dialogue::dialoguePoints();
  // The typed line reaches the group without its source; the log keeps the text box's.
  dialogue.sayToGroup.set([](const std::string& text, const std::string& source) { return sayToGroup(text, source); });
  dialogue.companionLines.set([](const Snapshot& world, const std::string& id) { return companionsText(world, id); });
  dialogue.crewTail.set([](const Snapshot& world, const std::string& id) { return crewText(world, id); });
  dialogue.groupTag.set(
      [](const Snapshot& world, const std::string& who, const Ped& ped) { return groupTag(world, who, ped); });
}

}  // namespace corvane::companions
