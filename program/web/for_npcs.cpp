#include "program/web/for_npcs.h"

#include "program/templates/prompts.h"

namespace corvane::web {
namespace {

class ForNpcs final : public npcs::WebPort {
 public:
  Result<std::string> describePrompt(const std::string& gender) override {
    return templates::renderPromptResult("describe_person", Json{{"gender", gender}});
  }
  Result<std::string> namePrompt(const Json& variables) override {
    return templates::renderPromptResult("persona_name", variables);
  }
  Result<std::string> schedulePrompt(const Json& variables) override {
    Json withSetting = variables;
    withSetting["setting"] = templates::renderPrompt("setting");
    return templates::renderPromptResult("schedule", withSetting);
  }
};

}  // namespace

std::shared_ptr<npcs::WebPort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::web
