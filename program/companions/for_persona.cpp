/*
 * Answers the personas' single question, whether two people are together, by passing both ids on
 * to the companions' own check.
 */
#include "program/companions/for_persona.h"

#include "program/companions/together.h"

namespace corvane::companions {
namespace {

class ForPersona final : public persona::CompanionsPort {
 public:
  bool isTogether(std::string_view a, std::string_view b) override { return companions::isTogether(a, b); }
};

}  // namespace

std::shared_ptr<persona::CompanionsPort> forPersona() { return std::make_shared<ForPersona>(); }

}  // namespace corvane::companions
