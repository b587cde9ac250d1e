#include "program/phone/for_vehicles.h"

#include "program/phone/encounters.h"

namespace corvane::phone {
namespace {

class ForVehicles final : public vehicles::PhonePort {
 public:
  void encounterHow(const std::string& key, const std::string& how) override { phone::encounterHow(key, how); }
};

}  // namespace

std::shared_ptr<vehicles::PhonePort> forVehicles() { return std::make_shared<ForVehicles>(); }

}  // namespace corvane::phone
