#include "program/web/for_link.h"

#include "program/web/modapi/mod_bus.h"

namespace corvane::web {
namespace {

class ForLink final : public link::WebPort {
 public:
  std::vector<int> modWatchKeys() override { return web::modWatchKeys(); }
  void modKeyDown(std::int64_t vk) override { web::modKeyDown(vk); }
};

}  // namespace

std::shared_ptr<link::WebPort> forLink() { return std::make_shared<ForLink>(); }

}  // namespace corvane::web
