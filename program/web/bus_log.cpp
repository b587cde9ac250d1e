#include "program/web/bus_log.h"

#include <deque>
#include <mutex>

#include "program/base/program.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

// The bus log (a part of the program).
struct BusLog {
  std::mutex mutex;  // the bus log lock: guards entries, and nothing else is done under it
  std::deque<std::shared_ptr<const Json>> entries;  // oldest first, at most kBusLogSize
};

void busRoute(Request&, Reply& reply) {
  Json list = Json::array();
  for (const auto& entry : busLog()) list.push_back(*entry);
  writeJSON(reply, list);
}

}  // namespace

void logBus(const events::Event& event) {
  auto form = std::make_shared<const Json>(events::publicJson(event));
  auto& log = part<BusLog>();
  std::shared_ptr<const Json> dropped;  // freed after the lock is released
  std::lock_guard lock(log.mutex);
  log.entries.push_back(std::move(form));
  if (log.entries.size() > kBusLogSize) {
    dropped = std::move(log.entries.front());
    log.entries.pop_front();
  }
}

std::vector<std::shared_ptr<const Json>> busLog() {
  auto& log = part<BusLog>();
  std::vector<std::shared_ptr<const Json>> copy;
  {
    std::lock_guard lock(log.mutex);
    copy.assign(log.entries.rbegin(), log.entries.rend());
  }
  return copy;
}

void busRoutes(Routes& routes) { routes.handle("GET /api/fw/bus", busRoute, Runs::Quick); }

}  // namespace corvane::web
