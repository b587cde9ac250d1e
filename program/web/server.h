#pragma once
// The dashboard and mod API server: the registrar list that fills the one route table, the request
// wrappers, the static files, the bound port and the server task.
#include <functional>
#include <memory>
#include <source_location>
#include <stop_token>
#include <string_view>

#include "program/base/registry.h"
#include "program/web/http.h"
#include "program/web/routes.h"

namespace corvane::web {

// Each area that offers routes adds a registrar from its install step; the server start calls them.
using RouteRegistrar = std::function<void(Routes&)>;

// The server's registration points (a part of the program).
struct WebPoints {
  // The route registrars, run in the order added: the areas' install order, then each area's own. The
  // order matters only where two register one pattern (the first stays, and a log line says so).
  Registry<InOrderAdded, RouteRegistrar> registrars{"WebPoints.registrars"};
};
WebPoints& webPoints();

// Adds a registrar to the program's server, recording the caller's file and line.
void registerRoutes(std::string_view name, RouteRegistrar add,
                    std::source_location where = std::source_location::current());

// A fresh route table: the static route "/" over the built-in folder "web", then every registrar in
// order. Called once by the server start (and by tests).
Routes buildRouteTable();

// The static route: the built-in folder "web" at the root of the site ("/" is index.html), with
// "Cache-Control: no-store"; anything else answers the plain-text 404.
void serveStaticFile(Request& request, Reply& reply);

// Raises the dashboard audio hold around requests that change something (any method but GET and HEAD
// outside "/api/v1/"), lowered again however the route ends.
Handler dashboardManual(Handler next);

// The one origin besides the dashboard's own from which a web page may change something through the
// mod API: the origin its answers name in Access-Control-Allow-Origin.
inline constexpr std::string_view kModOrigin = "http://localhost";

// Answers 400 to a request whose head is ambiguous about whom it is for (two Host or two Origin headers,
// an HTTP/1.1 request without Host, an absolute target naming another host than Host), and refuses with
// 403 a request whose Host is not a loopback name or address with the server's port (DNS rebinding) and
// a state-changing request (any method but GET, HEAD and OPTIONS) from a web page other than the
// dashboard's own (plain http, a loopback name, the server's port) or, for paths under /api/v1,
// kModOrigin: a page on another port of this computer is another site in the user's browser. A request
// without Origin (a program, not a browser) passes. The JSON error form throughout. port() is read per
// request; while it is 0 (not bound yet) any port passes.
Handler loopbackOnly(Handler next, std::function<int()> port);

// Answers 415 to a request whose Content-Type its route does not take (see refusedContentType).
Handler takenBodiesOnly(std::shared_ptr<const Routes> routes, Handler next);

// The whole site: loopbackOnly(takenBodiesOnly(dashboardManual(routes))).
Handler siteHandler(std::shared_ptr<const Routes> routes, std::function<int()> port);

// Where the server runs each request of the site: as its route says.
Placement sitePlacement(std::shared_ptr<const Routes> routes);

// The port the server has bound, 0 before (and when no port could be bound). Any thread.
int boundPort();

// Serves the site on the first free port of firstPort .. firstPort + 9 until stop; logs and publishes
// the address once bound. Returns at once when all ten are taken. The body of the server task.
void serveSite(int firstPort, std::stop_token stop);

// The server task: serveSite on the configured port.
void runWeb(std::stop_token stop);

}  // namespace corvane::web
