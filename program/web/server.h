#pragma once
// The dashboard and mod API server: the registrar list that fills the one route table, the request
// wrappers, the static files, the bound port and the server task.
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

#include "program/web/http.h"
#include "program/web/routes.h"

namespace corvane::web {

// The registrars, in the order in which the server start calls them. Each subsystem that offers routes
// registers its registrar from a static object of its own; a slot may hold several (they run in the
// order of registration), and an empty slot is simply skipped.
enum class Registrar : int {
  Api = 1, ApiV1, WebV2, WebV3, WebTodo, WebTTS, WebPocket, WebVoiceDelete, WebPairedCatalog, WebAlmanac,
  WebAPIMods, WebClothing, LoadKnownMods, PhoneAPI, RegisterI18n, VoiceAccountAPI, VoiceCatalogAPI,
  CallStatsAPI, PlayerBioAPI, NpcClearAPI, TranslatorAPI, TraitsAPI, SetupAPI,
};

// Call from static initialisers; returns true so the result can initialise a namespace-scope constant.
bool registerRoutes(Registrar slot, std::string_view name, std::function<void(Routes&)> add);

// A fresh route table: the static route "/" over the built-in folder "web", then every registrar in
// order. Called once by the server start (and by tests).
Routes buildRouteTable();

// The static route: the built-in folder "web" at the root of the site ("/" is index.html), with
// "Cache-Control: no-store"; anything else answers the plain-text 404.
void serveStaticFile(Request& request, Reply& reply);

// Raises the dashboard audio hold around requests that change something (any method but GET and HEAD
// outside "/api/v1/"), lowered again however the route ends.
Handler dashboardManual(Handler next);

// Refuses, with 403 and the JSON error form, a request whose Host is not a loopback name or address
// with the server's port (DNS rebinding), and a state-changing request (any method but GET, HEAD and
// OPTIONS) whose Origin is not the dashboard's own (a web page in the user's browser). port() is read
// per request.
Handler loopbackOnly(Handler next, std::function<int()> port);

// The whole site: loopbackOnly(dashboardManual(routes)).
Handler siteHandler(std::shared_ptr<const Routes> routes, std::function<int()> port);

// The port the server has bound, 0 before (and when no port could be bound). Any thread.
int boundPort();

// Serves the site on the first free port of firstPort .. firstPort + 9 until stop; logs and publishes
// the address once bound. Returns at once when all ten are taken. The body of the server task.
void serveSite(int firstPort, std::stop_token stop);

// The server task: serveSite on the configured port.
void runWeb(std::stop_token stop);

// The in-game menu shows the dashboard address; the UI loop installs its non-blocking wake here.
void setDashboardWake(std::function<void()> wake);

}  // namespace corvane::web
