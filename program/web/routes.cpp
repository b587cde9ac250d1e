/*
 * Matches requests to handlers by splitting patterns and paths at slashes and comparing them
 * segment by segment. Registration parses a pattern, refuses duplicates and files the route's
 * position in one of three indexes; a lookup merges those indexes back into registration order and
 * keeps the most specific match. A server may ask how a request runs first, which stores the match
 * in the request so that dispatch need not search again. Stored matches point into the route list,
 * so registration has to be finished before requests are looked up.
 */
#include "program/web/routes.h"

#include <algorithm>
#include <array>
#include <limits>

#include "program/base/log.h"
#include "program/base/text.h"

namespace corvane::web {
namespace {

// "/a/b/" -> {"a", "b", ""}; "/" -> {""}; the leading slash is dropped. Every request splits its path,
// so the usual lengths stay off the heap.
class PathParts {
 public:
  // Yields at least one part even for an empty path, which is why find may read path[0] unchecked.
  // The parts are views into the given text and must not outlive it.
  explicit PathParts(std::string_view path) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    for (;;) {
      std::size_t slash = path.find('/');
      add(path.substr(0, slash));
      if (slash == std::string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
  }
  // The span points into this object, so a caller that keeps it must keep the PathParts as well.
  std::span<const std::string_view> view() const {
    return spill_.empty() ? std::span<const std::string_view>(fixed_.data(), count_)
                          : std::span<const std::string_view>(spill_);
  }

 private:
  void add(std::string_view part) {
    if (count_ < fixed_.size()) {
      fixed_[count_++] = part;
      return;
    }
    // The thirteenth part moves everything to the vector: the twelve fixed parts are copied first
    // so that the view stays one contiguous run. count_ then stays at 12.
    if (spill_.empty()) spill_.assign(fixed_.begin(), fixed_.end());
    spill_.push_back(part);
  }
  std::array<std::string_view, 12> fixed_;
  std::size_t count_ = 0;
  std::vector<std::string_view> spill_;
};

// The index key of a whole path of `count` segments whose first ones are `first` and `second` (the
// latter unused for one segment): a separator that no segment holds keeps keys apart.
void leadingKey(std::string& key, std::size_t count, std::string_view first, std::string_view second) {
  key.clear();
  key += std::to_string(count);
  key += '/';
  key += first;
  if (count > 1) {
    key += '/';
    key += second;
  }
}

}  // namespace

// The body is cleared first so that the reply holds this text alone.
void notFound(Reply& reply) {
  reply.clearBody();
  reply.setStatus(404);
  reply.setHeader("Content-Type", "text/plain; charset=utf-8");
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.write("404 page not found\n");
}

void methodNotAllowed(Reply& reply, std::string allow) {
  reply.clearBody();
  reply.setStatus(405);
  reply.setHeader("Allow", std::move(allow));
  reply.setHeader("Content-Type", "text/plain; charset=utf-8");
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.write("405 method not allowed\n");
}

// Parses the pattern fully before touching the table, so a refused pattern leaves both routes_ and
// the indexes unchanged.
bool Routes::handle(std::string_view pattern, Handler handler, Runs runs, RouteBody body, OtherMethods other) {
  Route route;
  route.pattern = std::string(pattern);
  route.handler = std::move(handler);
  route.runs = runs;
  route.body = body;
  route.other = other;
  std::string_view path = pattern;
  // Without a blank the method stays empty, which takes() treats as any method.
  if (auto blank = path.find(' '); blank != std::string_view::npos) {
    route.method = std::string(path.substr(0, blank));
    path = path.substr(blank + 1);
    while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
  }
  if (path.empty() || path.front() != '/') {
    logf("web: bad route pattern {}", quote(pattern));
    return false;
  }
  PathParts split(path);
  std::vector<std::string_view> parts(split.view().begin(), split.view().end());
  // "/a/" splits into "a" and an empty part; dropping the latter leaves one segment and the prefix
  // mark. "/" leaves no segments at all and so matches every path.
  if (parts.back().empty()) {
    route.prefix = true;
    parts.pop_back();
  }
  for (auto part : parts) {
    Segment s;
    if (part.size() >= 2 && part.front() == '{' && part.back() == '}') {
      s.wildcard = true;
      s.text = std::string(part.substr(1, part.size() - 2));
    } else {
      s.text = std::string(part);
    }
    route.segments.push_back(std::move(s));
  }
  // Wildcard names do not count: "/a/{x}" and "/a/{y}" match the same paths and are duplicates,
  // while the same path under another method is not.
  for (const auto& other : routes_) {
    if (other.method != route.method || other.prefix != route.prefix || other.segments.size() != route.segments.size())
      continue;
    bool same = true;
    for (std::size_t i = 0; i < route.segments.size() && same; ++i) {
      const auto &a = route.segments[i], &b = other.segments[i];
      same = a.wildcard == b.wildcard && (a.wildcard || a.text == b.text);
    }
    if (same) {
      logf("web: route {} is registered twice; the first one stays", quote(pattern));
      return false;
    }
  }
  // Lets allowedInstead skip its second search when no route can lead to a 405. A route without a
  // method takes them all, so it does not count.
  anyNotAllowed_ = anyNotAllowed_ || (route.other == OtherMethods::NotAllowed && !route.method.empty());
  routes_.push_back(std::move(route));
  addToIndex(static_cast<std::uint32_t>(routes_.size() - 1));
  return true;
}

// Puts each route in exactly one list, by position rather than by pointer because routes_ may move
// its elements as it grows. Prefix routes must leave first: they can have no segments, and s[0] is
// read next.
void Routes::addToIndex(std::uint32_t at) {
  const Route& route = routes_[at];
  const auto& s = route.segments;
  if (route.prefix) return prefixes_.push_back(at);
  if (s[0].wildcard || (s.size() > 1 && s[1].wildcard)) {
    if (bySegmentCount_.size() <= s.size()) bySegmentCount_.resize(s.size() + 1);
    return bySegmentCount_[s.size()].push_back(at);
  }
  std::string key;
  leadingKey(key, s.size(), s[0].text, s.size() > 1 ? std::string_view(s[1].text) : std::string_view());
  byLeadingSegments_[key].push_back(at);
}

std::vector<std::string> Routes::patterns() const {
  std::vector<std::string> out;
  for (const auto& r : routes_) out.push_back(r.pattern);
  return out;
}

// A GET route also takes HEAD, but a HEAD route does not take GET.
bool Routes::takes(const Route& route, std::string_view method) {
  return route.method.empty() || route.method == method || (route.method == "GET" && method == "HEAD");
}

// A prefix route needs more path parts than it has segments: "/a/" matches "/a/" and "/a/b" but
// not "/a". A wildcard refuses an empty part, so "/a/{x}" does not match "/a/".
bool Routes::pathMatches(const Route& route, std::span<const std::string_view> path) {
  if (route.prefix ? path.size() <= route.segments.size() : path.size() != route.segments.size()) return false;
  for (std::size_t i = 0; i < route.segments.size(); ++i) {
    const Segment& s = route.segments[i];
    if (s.wildcard ? path[i].empty() : s.text != path[i]) return false;
  }
  return true;
}

// When this is false both ways round the two routes tie, which find and allowedInstead rely on.
// The order of the tests is the precedence: a literal further left beats a longer pattern.
bool Routes::moreSpecific(const Route& a, const Route& b) {
  std::size_t n = std::min(a.segments.size(), b.segments.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a.segments[i].wildcard != b.segments[i].wildcard) return !a.segments[i].wildcard;
  if (a.prefix != b.prefix) return !a.prefix;
  if (a.segments.size() != b.segments.size()) return a.segments.size() > b.segments.size();
  return !a.method.empty() && b.method.empty();
}

const Routes::Route* Routes::find(std::string_view method, std::span<const std::string_view> path,
                                  std::vector<const Route*>* anyMethod) const {
  static const std::vector<std::uint32_t> none;
  const std::vector<std::uint32_t>* byKey = &none;
  std::string key;
  leadingKey(key, path.size(), path[0], path.size() > 1 ? path[1] : std::string_view());
  if (auto it = byLeadingSegments_.find(std::string_view(key)); it != byLeadingSegments_.end()) byKey = &it->second;
  const std::vector<std::uint32_t>& byCount =
      path.size() < bySegmentCount_.size() ? bySegmentCount_[path.size()] : none;
  // The three lists are each in registration order; merged, ties go to the first registered as before.
  std::size_t a = 0, b = 0, c = 0;
  const Route* best = nullptr;
  for (;;) {
    // The maximum value marks all three lists as used up; otherwise the smallest position is the
    // route registered earliest among those left.
    std::uint32_t next = std::numeric_limits<std::uint32_t>::max();
    if (a < byKey->size()) next = (*byKey)[a];
    if (b < byCount.size()) next = std::min(next, byCount[b]);
    if (c < prefixes_.size()) next = std::min(next, prefixes_[c]);
    if (next == std::numeric_limits<std::uint32_t>::max()) return best;
    if (a < byKey->size() && (*byKey)[a] == next) ++a;
    else if (b < byCount.size() && byCount[b] == next) ++b;
    else ++c;
    const Route& route = routes_[next];
    if (!pathMatches(route, path)) continue;
    if (anyMethod) anyMethod->push_back(&route);
    // Only a strictly more specific route replaces best, so a tie keeps the earlier one: with "GET
    // /a" and "HEAD /a" both registered, a HEAD request goes to whichever came first.
    if (takes(route, method) && (!best || moreSpecific(route, *best))) best = &route;
  }
}

// With "POST /a/b" marked NotAllowed and a plain "GET /a/", a GET for /a/b finds the prefix route
// as best, yet the POST route is more specific, so the result is "POST" and the request is
// answered 405.
std::string Routes::allowedInstead(std::string_view method, std::span<const std::string_view> path,
                                   const Route* best) const {
  if (!anyNotAllowed_) return {};
  std::vector<const Route*> onPath;
  find(method, path, &onPath);
  // The most specific route for the path under any method decides; the best one for this method ties it.
  const Route* top = nullptr;
  for (const Route* r : onPath)
    if (!top || moreSpecific(*r, *top)) top = r;
  if (!top || top->other != OtherMethods::NotAllowed || takes(*top, method)) return {};
  // A route that takes the method and is as specific as top answers the request itself.
  if (best && !moreSpecific(*top, *best)) return {};
  std::vector<std::string> methods;
  for (const Route* r : onPath) {
    // Only routes tied with top are named; a less specific match, such as a prefix route, adds
    // nothing to Allow.
    if (r->method.empty() || r->other != OtherMethods::NotAllowed || moreSpecific(*top, *r) || moreSpecific(*r, *top))
      continue;
    methods.push_back(r->method);
    if (r->method == "GET") methods.push_back("HEAD");
  }
  // Sorting gives a stable order and brings duplicates together for unique, as when HEAD comes
  // from a GET route and from a HEAD route of its own.
  std::sort(methods.begin(), methods.end());
  methods.erase(std::unique(methods.begin(), methods.end()), methods.end());
  std::string allow;
  for (const auto& m : methods) allow += (allow.empty() ? "" : ", ") + m;
  return allow;
}

// Records the result even when it is null: placedBy then tells "searched and nothing matched" from
// "not searched yet". The method and path must not change between this and dispatch, or the stored
// match no longer fits.
Runs Routes::runs(Request& request) const {
  const Route* route = find(request.method, PathParts(request.path).view());
  request.placedBy = this;
  request.placedRoute = route;
  request.bodyLimit = route ? route->body.limit : RouteBody{}.limit;
  return route ? route->runs : Runs::Quick;
}

// A match stored by another route table is ignored and the request is looked up here.
const Routes::Route* Routes::placed(Request& request) const {
  if (request.placedBy == this) return static_cast<const Route*>(request.placedRoute);
  return find(request.method, PathParts(request.path).view());
}

RouteBody Routes::body(Request& request) const {
  const Route* route = placed(request);
  return route ? route->body : RouteBody{};
}

void Routes::dispatch(Request& request, Reply& reply) const {
  PathParts split(request.path);
  const auto path = split.view();
  const Route* best =
      request.placedBy == this ? static_cast<const Route*>(request.placedRoute) : find(request.method, path);
  // Checked before best is used, because a more specific NotAllowed route overrides a broader
  // route that would take the method.
  if (std::string allow = allowedInstead(request.method, path, best); !allow.empty())
    return methodNotAllowed(reply, allow);
  if (!best) return notFound(reply);
  // Set here too, since dispatch may be reached without runs() having been called.
  request.bodyLimit = best->body.limit;
  request.pathValues.clear();
  // The match guarantees at least as many path parts as segments, so path[i] is in range. What a
  // prefix route matches beyond its segments is not stored.
  for (std::size_t i = 0; i < best->segments.size(); ++i)
    if (best->segments[i].wildcard) request.pathValues[best->segments[i].text] = std::string(path[i]);
  best->handler(request, reply);
}

}  // namespace corvane::web
