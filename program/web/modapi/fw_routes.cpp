/*
 * Joins the dashboard's groups of framework routes: webV2 hands the same route table to one
 * registrar after another, so a new group becomes part of it once its registrar is called here.
 */
#include "program/web/modapi/fw_routes.h"

#include "program/web/dashboard_overview_routes.h"
#include "program/web/dashboard_prompt_routes.h"
#include "program/web/modapi/action_routes.h"
#include "program/web/modapi/asset_routes.h"
#include "program/web/modapi/bus_log.h"
#include "program/web/modapi/inner_state_routes.h"
#include "program/web/modapi/knowledge_routes.h"
#include "program/web/modapi/trigger_routes.h"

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
