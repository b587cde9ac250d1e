/*
 * Sets the catalogue's two points to small lambdas that pass their ids on to lookOfId and
 * otherForId, so each call reads the data of that moment.
 */
#include "program/companions/company/install.h"

#include <string_view>

#include "program/companions/company/company.h"
#include "program/templates/catalogue_points.h"

namespace corvane::companions {

void installCompany() {
  auto& catalogue = templates::cataloguePoints();
  catalogue.lookOf.set([](std::string_view id) { return lookOfId(id); });
  catalogue.otherFor.set([](std::string_view speaker, std::string_view other) { return otherForId(speaker, other); });
}

}  // namespace corvane::companions
