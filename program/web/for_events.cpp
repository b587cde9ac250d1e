#include "program/web/for_events.h"

#include "program/web/modapi/bus_log.h"
#include "program/web/modapi/mods.h"

namespace corvane::web {
namespace {

class ForEvents final : public events::WebPort {
 public:
  void logBus(const events::Event& event) override { web::logBus(event); }
  void noteMod(const std::string& mod) override { web::noteMod(mod); }
};

}  // namespace

std::shared_ptr<events::WebPort> forEvents() { return std::make_shared<ForEvents>(); }

}  // namespace corvane::web
