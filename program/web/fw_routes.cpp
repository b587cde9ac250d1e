#include "program/web/fw_routes.h"

#include "program/web/action_routes.h"
#include "program/web/asset_routes.h"
#include "program/web/bus_log.h"
#include "program/web/dashboard_overview_routes.h"
#include "program/web/dashboard_prompt_routes.h"
#include "program/web/inner_state_routes.h"
#include "program/web/knowledge_routes.h"
#include "program/web/trigger_routes.h"

namespace corvane::web {

void webV2(Routes& routes) {
  dashboardOverviewRoutes(routes);
  dashboardPromptRoutes(routes);
  assetRoutes(routes);
  actionRoutes(routes);
  triggerRoutes(routes);
  busRoutes(routes);
  innerStateRoutes(routes);
  knowledgeRoutes(routes);
}

}  // namespace corvane::web
