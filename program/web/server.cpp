#include "program/web/server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "program/assets/embedded.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/own_server.h"
#include "program/base/program.h"
#include "program/web/entity_tag.h"
#include "program/web/http_server.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mods.h"
#include "program/web/ui_port.h"

namespace corvane::web {
namespace {

constexpr int kPortCandidates = 10;

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool loopbackName(std::string_view host) {
  return equalFold(host, "localhost") || host == "127.0.0.1" || host == "[::1]";
}

// "name:port" or "[v6]:port"; the port is -1 when absent, -2 when it is not a number.
std::pair<std::string_view, int> splitHostPort(std::string_view text) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || (text.starts_with('[') && text.back() == ']')) return {text, -1};
  std::string_view digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {text.substr(0, colon), -2};
  return {text.substr(0, colon), std::stoi(std::string(digits))};
}

// A Host (or an absolute target's authority) naming this server: a loopback name with the bound port.
// While the port is not yet known (0), any port passes.
bool allowedHost(std::string_view host, int port) {
  if (host.empty()) return true;  // only programs send no Host (HTTP/1.0); every browser sends one
  auto [name, p] = splitHostPort(host);
  if (!loopbackName(name)) return false;
  return port == 0 ? p != -2 : (p == port || (p == -1 && port == 80));
}

// The program's own page: plain http (the scheme this server speaks), a loopback name and the server's
// port. Any other page, on this computer or not, is another site that the user's browser also visits.
bool ownOrigin(std::string_view origin, int port) {
  constexpr std::string_view scheme = "http://";
  if (origin.size() <= scheme.size() || !equalFold(origin.substr(0, scheme.size()), scheme)) return false;
  std::string_view authority = origin.substr(scheme.size());
  return !authority.empty() && allowedHost(authority, port);
}

bool modAPIPath(std::string_view path) { return path == "/api/v1" || path.starts_with("/api/v1/"); }

// Who may send a request that changes something from a web page: the program's own page, and for the
// mod API also the one origin its answers name in Access-Control-Allow-Origin (kModOrigin).
bool allowedOrigin(std::string_view origin, std::string_view path, int port) {
  return ownOrigin(origin, port) || (modAPIPath(path) && equalFold(origin, kModOrigin));
}

// What makes a request's head ambiguous about whom it is for; "" when nothing does.
std::string_view ambiguousHead(const Request& request) {
  if (request.headers.count("Host") > 1) return "more than one Host header";
  if (request.headers.count("Origin") > 1) return "more than one Origin header";
  if (request.version >= 11 && !request.headers.has("Host")) return "the Host header is missing";
  std::string_view authority = targetAuthority(request.target);
  if (!authority.empty() && request.headers.has("Host") && !equalFold(authority, request.header("Host")))
    return "the target names another host";
  return {};
}

std::string contentTypeOf(std::string_view name) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type types[] = {
      {".html", "text/html; charset=utf-8"},
      {".md", "text/plain; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& t : types)
    if (name.ends_with(t.extension)) return std::string(t.type);
  return "application/octet-stream";
}

}  // namespace

WebPoints& webPoints() { return part<WebPoints>(); }

void registerRoutes(std::string_view name, RouteRegistrar add, std::source_location where) {
  webPoints().registrars.add(name, std::move(add), where);
}

void serveStaticFile(Request& request, Reply& reply) {
  reply.setHeader("Cache-Control", "no-store");
  if (request.method != "GET" && request.method != "HEAD") return notFound(reply);
  std::string_view name = request.path;
  if (name.starts_with('/')) name.remove_prefix(1);
  if (name.empty()) name = "index.html";
  auto bytes = assets::embeddedFile("web/" + std::string(name));
  if (!bytes) return notFound(reply);
  reply.setHeader("Content-Type", contentTypeOf(name));
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.writeLasting(*bytes);
}

Routes buildRouteTable() {
  Routes routes;
  routes.handle("/", serveStaticFile, Runs::Quick);
  for (const auto& r : webPoints().registrars.entries()) {
    try {
      r.run(routes);
    } catch (const std::exception& e) {
      logf("web: registrar {} failed: {}", r.name, e.what());
    }
  }
  return routes;
}

Handler dashboardManual(Handler next) {
  return [next = std::move(next)](Request& request, Reply& reply) {
    bool changes = request.method != "GET" && request.method != "HEAD" && !request.path.starts_with("/api/v1/");
    if (!changes) return next(request, reply);
    DashboardHold hold;  // lowered again also when the route throws
    next(request, reply);
  };
}

Handler loopbackOnly(Handler next, std::function<int()> port) {
  return [next = std::move(next), port = std::move(port)](Request& request, Reply& reply) {
    if (auto why = ambiguousHead(request); !why.empty()) return fail(reply, 400, why);
    std::string host =
        request.headers.has("Host") ? request.header("Host") : std::string(targetAuthority(request.target));
    if (!allowedHost(host, port()))
      return fail(reply, 403, "host not allowed: the dashboard answers only to localhost");
    bool safe = request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS";
    if (!safe && request.headers.has("Origin") && !allowedOrigin(request.header("Origin"), request.path, port()))
      return fail(reply, 403, "cross-origin request refused: only the dashboard's own page may change Corvane");
    next(request, reply);
  };
}

Handler takenBodiesOnly(std::shared_ptr<const Routes> routes, Handler next) {
  return [routes = std::move(routes), next = std::move(next)](Request& request, Reply& reply) {
    RouteBody body = routes->body(request);
    if (refusedContentType(request, body))
      return fail(reply, 415,
                  body.kind == RouteBody::Kind::Json
                      ? "unsupported content type: send the body as JSON (Content-Type: application/json)"
                      : "unsupported content type: a form or plain text is not taken here");
    next(request, reply);
  };
}

Handler siteHandler(std::shared_ptr<const Routes> routes, std::function<int()> port) {
  Handler dispatch = [routes](Request& request, Reply& reply) { routes->dispatch(request, reply); };
  // The page polls its views every few seconds; an answer that did not change goes back as 304 alone.
  return loopbackOnly(takenBodiesOnly(routes, dashboardManual(unchangedAsNotModified(std::move(dispatch)))),
                      std::move(port));
}

Placement sitePlacement(std::shared_ptr<const Routes> routes) {
  return [routes = std::move(routes)](Request& request) { return routes->runs(request); };
}

int boundPort() { return ownServerPort(); }

void serveSite(int firstPort, std::stop_token stop) {
  auto routes = std::make_shared<const Routes>(buildRouteTable());
  std::mutex m;
  std::condition_variable_any cv;
  bool failed = false;  // guarded by m
  HttpServer::Options options;
  options.placement = sitePlacement(routes);
  options.failed = [&](const std::string& error) {
    logf("dashboard stopped: {}", error);
    std::lock_guard lock(m);
    failed = true;
    cv.notify_all();
  };
  HttpServer server(siteHandler(routes, [&server] { return server.port(); }), options);
  int port = 0;
  for (int candidate = firstPort; candidate < firstPort + kPortCandidates && !port; ++candidate)
    if (candidate > 0 && candidate <= 65535 && server.listen(candidate)) port = candidate;  // 0 would mean any port
  if (!port) {
    logf("dashboard: ports {}-{} are all taken", firstPort, firstPort + kPortCandidates - 1);
    return;
  }
  setOwnServerPort(port);
  logf("dashboard: http://localhost:{}", port);
  publish("system", "", fmt::format("Dashboard running at http://localhost:{}", port));
  portOf<UiPort>()->dashboardWake();
  std::unique_lock lock(m);
  cv.wait(lock, stop, [&] { return failed; });
  lock.unlock();
  server.stop();
}

void runWeb(std::stop_token stop) {
  serveSite(static_cast<int>(C()->Port), stop);
  // No registration comes after the server: what the mods file still waits for is written now.
  modRegistry().flush();
}

}  // namespace corvane::web
