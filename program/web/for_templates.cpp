#include "program/web/for_templates.h"

#include "program/ai/scene.h"
#include "program/web/modapi/mod_api.h"

namespace corvane::web {
namespace {

class ForTemplates final : public templates::WebPort {
 public:
  std::string sceneDescription() override { return ai::sceneDescription(); }
  bool modLoaded(const std::string& name) override { return web::modLoaded(name); }
};

}  // namespace

std::shared_ptr<templates::WebPort> forTemplates() { return std::make_shared<ForTemplates>(); }

}  // namespace corvane::web
