/*
 * Lets the NPC store ask for the district at a flat position, answered by the senses' places
 * without any state here.
 */
#include "program/senses/for_npcs.h"

#include "program/senses/places.h"

namespace corvane::senses {
namespace {

class ForNpcs final : public npcs::SensesPort {
 public:
  std::string districtNear(double x, double y) override { return senses::districtNear(x, y); }
};

}  // namespace

std::shared_ptr<npcs::SensesPort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::senses
