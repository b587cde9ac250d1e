/*
 * Runs the category registrations one after another on the calling thread; where two of them
 * register the same name through deco, the later one replaces the earlier without an error.
 */
#include "program/templates/catalogue.h"

namespace corvane::templates {

void registerCatalogue() {
  registerActorFunctions();
  registerPersistentFunctions();
  registerRelationshipFunctions();
  registerLocationFunctions();
  registerPackageFunctions();
  registerEquipmentFunctions();
  registerPlayerFunctions();
  registerWorldFunctions();
  registerSceneFunctions();
  registerMemoryFunctions();
  registerMoodFunctions();
  registerActionFunctions();
  registerGameSystemFunctions();
  registerStringFunctions();
  registerUtilityFunctions();
}

}  // namespace corvane::templates
