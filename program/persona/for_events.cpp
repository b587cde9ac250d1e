#include "program/persona/for_events.h"

#include "program/persona/bios.h"

namespace corvane::persona {
namespace {

class ForEvents final : public events::PersonaPort {
 public:
  // A failure is dropped: the trigger asked for it on a task of its own, and nobody waits for it.
  void updateBio(const std::string& id, const std::string& guidance) override {
    (void)generateBioOpts(id, guidance, false);
  }
};

}  // namespace

std::shared_ptr<events::PersonaPort> forEvents() { return std::make_shared<ForEvents>(); }

}  // namespace corvane::persona
