#include "program/web/for_ai.h"

#include "program/base/jsonfields.h"
#include "program/base/port.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/prompts.h"
#include "program/templates/senses_port.h"

namespace corvane::web {
namespace {

class ForAi final : public ai::WebPort {
 public:
  Result<std::string> renderPrompt(const ai::SceneVars& vars) override {
    Json variables{{"place", vars.Place},
                   {"indoors", vars.Indoors},
                   {"weather", vars.Weather},
                   {"time", vars.Time},
                   {"previous", vars.Previous}};
    return templates::renderPromptResult("ruruzuvad_scene", variables);
  }
  std::string weatherText(const Snapshot& world) override {
    return portOf<templates::SensesPort>()->weatherNow(world).Text;
  }
  std::string clockText(const Snapshot& world) override { return portOf<templates::DialoguePort>()->clockText(world); }
};

}  // namespace

std::shared_ptr<ai::WebPort> forAi() { return std::make_shared<ForAi>(); }

}  // namespace corvane::web
