#pragma once
// The route table: method-and-path patterns. A pattern is "METHOD /path" or a bare "/path"; a segment
// written {name} matches exactly one non-empty path segment (read back with Request::pathValue); a
// pattern ending in "/" matches every path below it. Of the patterns that match a request the most
// specific wins, whatever the order of registration: literal segments beat {name} segments (the
// leftmost difference decides), a whole-path pattern beats a prefix, a longer prefix a shorter one, and
// a pattern with a method beats one without. "GET" patterns also answer HEAD.
//
// Filled once before the server listens (not thread-safe then); dispatch is thread-safe afterwards.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "program/web/http.h"

namespace corvane::web {

// What a request to a route's path with a method the route does not take is answered.
enum class OtherMethods {
  NotFound,    // whatever else matches answers (in the end "404 page not found")
  NotAllowed,  // 405 with an Allow header, unless a route as specific takes the method
};

class Routes {
 public:
  // Adds a pattern; false (and a log line) for a malformed pattern or one registered already. A route
  // that never waits may say so (see Runs); unsaid, it may. A route takes a JSON body of up to
  // kJsonBodyLimit unless it says otherwise.
  bool handle(std::string_view pattern, Handler handler, Runs runs = Runs::Waiting, RouteBody body = {},
              OtherMethods other = OtherMethods::NotFound);
  // Runs the most specific matching handler; a request that nothing matches gets the plain-text
  // "404 page not found". A request whose path a NotAllowed route matches under another method, and
  // that no route as specific takes, gets "405 method not allowed" with the path's methods in Allow.
  void dispatch(Request& request, Reply& reply) const;
  // How the handler that would answer the request runs; the not-found answer is quick. Keeps the match
  // in the request for its dispatch and sets its bodyLimit.
  Runs runs(Request& request) const;
  // What the route that would answer the request takes as its body (the default for none).
  RouteBody body(Request& request) const;
  std::size_t size() const { return routes_.size(); }
  // The patterns as registered.
  std::vector<std::string> patterns() const;

 private:
  struct Segment {
    std::string text;
    bool wildcard = false;
  };
  struct Route {
    std::string pattern;
    std::string method;  // "" for any
    std::vector<Segment> segments;
    bool prefix = false;  // the path ended in "/"
    Handler handler;
    Runs runs = Runs::Waiting;
    RouteBody body;
    OtherMethods other = OtherMethods::NotFound;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  // The best route for the method, or with methods set, every route whose path matches under any
  // method, in registration order.
  const Route* find(std::string_view method, std::span<const std::string_view> path,
                    std::vector<const Route*>* anyMethod = nullptr) const;
  // The methods to name in Allow when the request is answered 405; empty when it is not.
  std::string allowedInstead(std::string_view method, std::span<const std::string_view> path, const Route* best) const;
  // The route that answers the request: the placed one, else looked up.
  const Route* placed(Request& request) const;
  static bool takes(const Route& route, std::string_view method);
  static bool pathMatches(const Route& route, std::span<const std::string_view> path);
  static bool moreSpecific(const Route& a, const Route& b);
  void addToIndex(std::uint32_t at);

  std::vector<Route> routes_;
  // Every request looks a route up among hundreds, so only the routes
  // that can match are tried, in registration order: whole-path routes by segment count and their first
  // two segments when those are literal, the rest by segment count alone, and the prefix routes.
  std::unordered_map<std::string, std::vector<std::uint32_t>, KeyHash, std::equal_to<>> byLeadingSegments_;
  std::vector<std::vector<std::uint32_t>> bySegmentCount_;
  std::vector<std::uint32_t> prefixes_;
  bool anyNotAllowed_ = false;  // some route answers other methods 405
};

// Answers the plain-text not-found reply.
void notFound(Reply& reply);
// Answers the plain-text 405 reply; allow lists the methods the path takes ("GET, HEAD, POST").
void methodNotAllowed(Reply& reply, std::string allow);

}  // namespace corvane::web
