// The save-chain routes of the dashboard and the mod API: which chain is current, which exist, and the
// switch to another one.
#include "program/web/savechain_routes.h"

#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/web/json_replies.h"
#include "program/web/mod_api.h"
#include "program/web/server.h"

namespace corvane::web {
namespace {

struct ChainName {
  std::string Name;
  static constexpr auto jsonFields() { return std::tuple{field("name", &ChainName::Name)}; }
};

// A body that does not decode leaves the name empty, which the switch refuses with its own text.
void switchChainRoute(Request& request, Reply& reply) {
  ChainName body;
  (void)readJSON(request, body);
  if (auto switched = switchChain(body.Name); !switched) return fail(reply, 400, switched.error().message);
  ok(reply);
}

void listChainsRoute(Request&, Reply& reply) {
  auto chains = listChains();
  Json answer = Json::object();
  answer["current"] = C()->SaveChain;
  answer["chains"] = chains.empty() ? Json(nullptr) : Json(chains);
  writeJSON(reply, answer);
}

}  // namespace

void saveChainRoutes(Routes& routes) {
  routes.handle("GET /api/v1/savechain", listChainsRoute);
  routes.handle("POST /api/v1/savechain", switchChainRoute);
  routes.handle("POST /api/fw/savechain", switchChainRoute);
}
}  // namespace corvane::web
