#pragma once
// GET /api/fw/overview: one reply that sums up the running system for the dashboard's overview page.
// It only gathers; every value comes from the subsystem that owns it, each read under its owner's lock
// and never two at once.
#include <optional>
#include <string>
#include <vector>

#include "program/ai/calllog.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/web/routes.h"

namespace corvane::web {

// The error rows (up to 8 failed calls, then log lines that mention an error or a failure, up to 12 in
// all) and the 14 newest calls as rows. calls oldest first, log lines oldest first ("15:04:05 text").
struct OverviewCalls {
  Json errors = Json::array();
  Json recent = Json::array();
};
OverviewCalls overviewCalls(const std::vector<ai::CallPtr>& calls, const std::vector<std::string>& logLines);

// When the latest screen description was made; nothing before the first.
std::optional<SystemTime> sceneDescribedAt();

Json overviewView();

void dashboardOverviewRoutes(Routes& routes);

}  // namespace corvane::web
