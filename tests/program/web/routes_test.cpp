#include "program/web/routes.h"

#include <gtest/gtest.h>

namespace corvane::web {
namespace {

// A table whose handlers answer with their own pattern and the {id} value, if any.
Routes sampleTable() {
  Routes routes;
  for (const char* p : {"/", "GET /api/calls/{id}", "GET /api/calls/summary", "POST /api/calls/{id}", "GET /api/state",
                        "/api/any", "GET /api/any", "GET /logos/{file}", "GET /files/", "GET /files/special",
                        "DELETE /api/v1/actions/{name}", "GET /api/{a}/x", "GET /api/b/{c}"}) {
    std::string pattern = p;
    routes.handle(pattern, [pattern](Request& request, Reply& reply) {
      reply.write(pattern);
      for (const auto& [k, v] : request.pathValues) reply.write(" " + k + "=" + v);
    });
  }
  return routes;
}

TEST(Routes, MostSpecificPatternWins) {
  struct Case {
    const char* method;
    const char* target;
    const char* answer;
  } cases[] = {
      {"GET", "/api/calls/summary", "GET /api/calls/summary"},
      {"GET", "/api/calls/abc", "GET /api/calls/{id} id=abc"},
      {"POST", "/api/calls/abc", "POST /api/calls/{id} id=abc"},
      {"HEAD", "/api/calls/summary", "GET /api/calls/summary"},
      {"GET", "/api/any", "GET /api/any"},
      {"PUT", "/api/any", "/api/any"},
      {"GET", "/logos/a%20b.png", "GET /logos/{file} file=a b.png"},
      {"GET", "/files/deep/er", "GET /files/"},
      {"GET", "/files/special", "GET /files/special"},
      {"DELETE", "/api/v1/actions/wave", "DELETE /api/v1/actions/{name} name=wave"},
      {"GET", "/api/b/x", "GET /api/b/{c} c=x"},  // the leftmost literal decides
      {"GET", "/api/state?x=1", "GET /api/state"},
      {"GET", "/nothing/here", "/"},
      {"GET", "/logos/", "/"},  // {file} needs a non-empty segment
  };
  Routes routes = sampleTable();
  for (const auto& c : cases) {
    Request request = Request::make(c.method, c.target);
    Reply reply;
    routes.dispatch(request, reply);
    EXPECT_EQ(reply.body(), c.answer) << c.method << " " << c.target;
  }
}

// The winner must not depend on how the table sorts its routes for lookup: wildcards in the first or
// second segment, one-segment paths, prefixes against whole paths, and a tie (a HEAD route beside the
// GET route that also answers HEAD: the first registered answers).
TEST(Routes, LookupFindsWinnerAcrossEveryKindOfPattern) {
  Routes routes;
  for (const char* p : {"GET /{kind}/list", "GET /people/list", "GET /people/{id}", "/people/", "GET /{a}/{b}",
                        "GET /status", "/{page}", "GET /api/", "GET /api/v1", "GET /api/v1/{x}/y", "GET /api/{v}/z/y",
                        "POST /people/{id}", "/people/{id}", "HEAD /status"}) {
    std::string pattern = p;
    routes.handle(pattern, [pattern](Request&, Reply& reply) { reply.write(pattern); });
  }
  struct Case {
    const char* method;
    const char* target;
    const char* answer;
  } cases[] = {
      {"GET", "/people/list", "GET /people/list"},
      {"GET", "/things/list", "GET /{kind}/list"},
      {"GET", "/people/ann", "GET /people/{id}"},
      {"PUT", "/people/ann", "/people/{id}"},
      {"POST", "/people/ann", "POST /people/{id}"},
      {"GET", "/people/ann/more", "/people/"},
      {"GET", "/things/ann", "GET /{a}/{b}"},
      {"GET", "/status", "GET /status"},
      {"POST", "/status", "/{page}"},
      {"GET", "/other", "/{page}"},
      {"GET", "/api/v1", "GET /api/v1"},
      {"GET", "/api/v2", "GET /api/"},  // a literal first segment beats a whole path of wildcards
      {"HEAD", "/status", "GET /status"},
      {"GET", "/api/v1/q/y", "GET /api/v1/{x}/y"},
      {"GET", "/api/v2/z/y", "GET /api/{v}/z/y"},
      {"GET", "/api/v1/z/y", "GET /api/v1/{x}/y"},  // the leftmost literal decides
      {"GET", "/api/v1/q/w", "GET /api/"},
      {"POST", "/api/v1", "404 page not found\n"},
      {"GET", "/people/1/2/3/4/5/6/7/8/9/10/11/12/13/14", "/people/"},  // longer than the usual paths
      {"GET", "/1/2/3/4/5/6/7/8/9/10/11/12/13/14", "404 page not found\n"},
  };
  for (const auto& c : cases) {
    // Dispatched alone, and after the server placed it (the dispatch then takes the placement's match).
    for (const bool placed : {false, true}) {
      Request request = Request::make(c.method, c.target);
      if (placed) (void)routes.runs(request);
      Reply reply;
      routes.dispatch(request, reply);
      EXPECT_EQ(reply.body(), c.answer) << c.method << " " << c.target << (placed ? " (placed)" : "");
    }
  }
  // A match placed by another table is not taken for this one's.
  Routes other;
  other.handle("GET /people/{id}", [](Request&, Reply& reply) { reply.write("other"); });
  Request request = Request::make("GET", "/people/ann");
  (void)other.runs(request);
  Reply reply;
  routes.dispatch(request, reply);
  EXPECT_EQ(reply.body(), "GET /people/{id}");
  EXPECT_EQ(request.pathValue("id"), "ann");
}

TEST(Routes, UnmatchedMethodFallsToNotFound) {
  Routes routes;
  routes.handle("GET /api/state", [](Request&, Reply& reply) { reply.write("state"); });
  for (const char* method : {"POST", "OPTIONS", "DELETE"}) {
    Request request = Request::make(method, "/api/state");
    Reply reply;
    routes.dispatch(request, reply);
    EXPECT_EQ(reply.status(), 404) << method;
    EXPECT_EQ(reply.body(), "404 page not found\n");
    EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
  }
}

TEST(Routes, RefusesDuplicatesAndMalformedPatterns) {
  Routes routes;
  EXPECT_TRUE(routes.handle("GET /a/{x}", [](Request&, Reply&) {}));
  EXPECT_FALSE(routes.handle("GET /a/{y}", [](Request&, Reply&) {}));
  EXPECT_TRUE(routes.handle("POST /a/{y}", [](Request&, Reply&) {}));
  EXPECT_FALSE(routes.handle("GET a/b", [](Request&, Reply&) {}));
  EXPECT_FALSE(routes.handle("", [](Request&, Reply&) {}));
  EXPECT_EQ(routes.size(), 2u);
}

TEST(Request, QueryValuesAreDecoded) {
  Request request = Request::make("GET", "/x?name=Ann%20Lee&q=a+b&empty=&flag");
  EXPECT_EQ(request.queryValue("name"), "Ann Lee");
  EXPECT_EQ(request.queryValue("q"), "a b");
  EXPECT_EQ(request.queryValue("empty"), "");
  EXPECT_EQ(request.queryValue("missing"), "");
  EXPECT_EQ(request.path, "/x");
}

}  // namespace
}  // namespace corvane::web
