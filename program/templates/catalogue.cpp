#include "program/templates/catalogue.h"

#include "program/base/program.h"
#include "program/templates/catalogue_points.h"

namespace corvane::templates {

CataloguePoints& cataloguePoints() { return part<CataloguePoints>(); }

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
