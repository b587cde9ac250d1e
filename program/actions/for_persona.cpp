/*
 * Hands the personas' texts to two of the actions' text functions and returns their results. The
 * qualified calls keep each method from calling itself.
 */
#include "program/actions/for_persona.h"

#include "program/actions/spoken.h"

namespace corvane::actions {
namespace {

class ForPersona final : public persona::ActionsPort {
 public:
  std::string cleanSpeech(const std::string& text) override { return actions::cleanSpeech(text); }
  std::string noConspiracy(const std::string& text) override { return actions::noConspiracy(text); }
};

}  // namespace

std::shared_ptr<persona::ActionsPort> forPersona() { return std::make_shared<ForPersona>(); }

}  // namespace corvane::actions
