#pragma once
// A running site on an ephemeral loopback port: the program's route table plus a few test routes,
// behind the same wrappers as the real server.
#include <memory>
#include <string>

#include "program/web/http_server.h"
#include "program/web/install.h"
#include "program/web/json_replies.h"
#include "program/web/server.h"

namespace corvane::web::test {

struct Tiny {
  std::string Name;
  static constexpr auto jsonFields() { return std::tuple{field("name", &Tiny::Name)}; }
};

// The program's route table (the web area installed in the program in force) and the test routes.
inline std::shared_ptr<const Routes> testRoutes() {
  install(Program::current());
  Routes routes = buildRouteTable();
  routes.handle("GET /test/calls/{id}", [](Request& r, Reply& reply) {
    writeJSON(reply, Json{{"call", r.pathValue("id")}});
  });
  routes.handle("GET /test/calls/summary", [](Request&, Reply& reply) { writeJSON(reply, Json{{"summary", true}}); });
  routes.handle("GET /test/small", [](Request&, Reply& reply) { writeJSON(reply, Json{{"ok", true}}); });
  routes.handle("POST /test/echo", [](Request& request, Reply& reply) {
    Tiny body;
    if (!readJSON(request, body)) return fail(reply, 400, "bad request");
    writeJSON(reply, body);
  });
  return std::make_shared<const Routes>(std::move(routes));
}

// The site as the program serves it (the routes' placement included), with the server's options.
class Site {
 public:
  explicit Site(HttpServer::Options options = {}) : Site(testRoutes(), std::move(options)) {}
  Site(std::shared_ptr<const Routes> routes, HttpServer::Options options)
      : server_(siteHandler(routes, [this] { return server_.port(); }), withPlacement(routes, std::move(options))) {
    if (auto bound = server_.listen(0); !bound) throw std::runtime_error(bound.error().message);
  }
  int port() const { return server_.port(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
  HttpServer& server() { return server_; }

 private:
  static HttpServer::Options withPlacement(std::shared_ptr<const Routes> routes, HttpServer::Options options) {
    options.placement = sitePlacement(std::move(routes));
    return options;
  }

  HttpServer server_;
};

}  // namespace corvane::web::test
