#include "program/web/modapi/bus_log.h"

#include <deque>
#include <mutex>

#include "program/base/program.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

// The bus log (a part of the program).
struct BusLog {
  std::mutex mutex;  // the bus log lock: guards entries, and nothing else is done under it
  // Oldest first, at most kBusLogSize: what each public form reads, taken when logged; the maps are built
  // when the log is read, which is rare, so that logging stays cheap on the task that emits.
  std::deque<std::shared_ptr<const events::PublicParts>> entries;
};

void busRoute(Request&, Reply& reply) {
  Json list = Json::array();
  for (const auto& entry : busLog()) list.push_back(events::publicJson(*entry));
  writeJSON(reply, list);
}

}  // namespace

void logBus(const events::Event& event) {
  auto form = std::make_shared<const events::PublicParts>(events::publicParts(event));
  auto& log = part<BusLog>();
  std::shared_ptr<const events::PublicParts> dropped;  // freed after the lock is released
  std::lock_guard lock(log.mutex);
  log.entries.push_back(std::move(form));
  if (log.entries.size() > kBusLogSize) {
    dropped = std::move(log.entries.front());
    log.entries.pop_front();
  }
}

std::vector<std::shared_ptr<const events::PublicParts>> busLog() {
  auto& log = part<BusLog>();
  std::vector<std::shared_ptr<const events::PublicParts>> copy;
  {
    std::lock_guard lock(log.mutex);
    copy.assign(log.entries.rbegin(), log.entries.rend());
  }
  return copy;
}

void busRoutes(Routes& routes) { routes.handle("GET /api/fw/bus", busRoute, Runs::Quick); }

}  // namespace corvane::web
