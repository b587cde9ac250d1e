// The save-chain routes of the dashboard and the mod API: which chain is current, which exist, and the
// switch to another one.
#include "program/web/modapi/savechain_routes.h"

#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/web/json_replies.h"
#include "program/web/server.h"

namespace corvane::web {
namespace {

struct ChainName {
  std::string Name;
  static constexpr auto jsonFields() { return std::tuple{field("name", &ChainName::Name)}; }
};

// A body that does not decode leaves the name empty, which the switch refuses with its own text. A
// name that cannot be a folder is the client's to change (400); a switch under way is a conflict to
// try again later (409); a store that could not be saved is the server's failure (500).
void switchChainRoute(Request& request, Reply& reply) {
  ChainName body;
  (void)readJSON(request, body);
  auto switched = switchChain(body.Name);
  if (switched) return ok(reply);
  using Why = ChainSwitchError::Why;
  int status = switched.error().why == Why::BadName ? 400 : switched.error().why == Why::Busy ? 409 : 500;
  fail(reply, status, switched.error().message);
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
