/*
 * Lets mods list, add and remove the packages of game characters over HTTP, passing the work to
 * the companions store. Adding is strict: it needs an actor and a package name, and answers 400
 * otherwise. The removing, scheduling and cancelling routes read their body through lenient and
 * report the store's result instead of refusing. Delays from either kind of route go through
 * seconds, which bounds them before they reach the store.
 */
#include "program/web/modapi/mod_package_routes.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "program/companions/packages.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"

namespace corvane::web {
namespace {

// RemoveAfterSeconds is not part of the registration: addPackage turns it into a separate
// scheduled removal.
struct AddBody {
  std::string Actor, PackageName, Behaviour, Target, Mod;
  std::int64_t Priority = 0, Flags = 0;
  bool IsPersistent = false;
  double RemoveAfterSeconds = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("actor", &AddBody::Actor),
                      field("packageName", &AddBody::PackageName),
                      field("priority", &AddBody::Priority),
                      field("flags", &AddBody::Flags),
                      field("isPersistent", &AddBody::IsPersistent),
                      field("behaviour", &AddBody::Behaviour),
                      field("target", &AddBody::Target),
                      field("removeAfterSeconds", &AddBody::RemoveAfterSeconds),
                      field("mod", &AddBody::Mod)};
  }
};

// The body of the five routes that never refuse one: what does not decode counts as empty.
struct PackageBody {
  std::string Actor, PackageName;
  double DelaySeconds = 0;
  bool IncludePersistent = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("actor", &PackageBody::Actor), field("packageName", &PackageBody::PackageName),
                      field("delaySeconds", &PackageBody::DelaySeconds),
                      field("includePersistent", &PackageBody::IncludePersistent)};
  }
};

// The result of reading is dropped on purpose, so these routes answer with what the store did, not
// with a 400.
PackageBody lenient(Request& request) {
  PackageBody body;
  (void)readJSON(request, body);
  return body;
}

// Turns a client's number into a delay that is never negative: -3 gives zero, 2.5 gives two and a
// half seconds.
Duration seconds(double s) {
  // Written as a negated test so that NaN, which fails every comparison, also gives zero.
  if (!(s > 0)) return Duration::zero();
  // The cap keeps the conversion from overflowing: 1e9 seconds is 1e18 nanoseconds, which still
  // fits a signed 64-bit count. Infinity is cut to the same value.
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::min(s, 1e9)));
}

// The mod API lists them oldest first; the store hands them out newest first.
void listPackages(Request& request, Reply& reply) {
  std::vector<companions::Package> list = companions::packageList(request.queryValue("actor"));
  std::ranges::reverse(list);
  writeJSON(reply, toJson(list));
}

void hasPackage(Request& request, Reply& reply) {
  writeJSON(reply, Json{{"has", companions::hasPackage(request.queryValue("actor"), request.queryValue("name"))}});
}

// Registers first and schedules the removal after, so a refused package leaves no removal waiting.
void addPackage(Request& request, Reply& reply) {
  AddBody body;
  if (!readJSON(request, body) || body.Actor.empty() || body.PackageName.empty())
    return fail(reply, 400, "actor and packageName are required");
  // An exact match on "player"; other names go on to the store, which can still refuse them below.
  if (body.Actor == "player") return fail(reply, 400, "packages are for NPCs");
  // An omitted behaviour reaches the store as the word "none", not as an empty text.
  if (body.Behaviour.empty()) body.Behaviour = "none";
  auto added = companions::registerPackage(body.Actor, body.PackageName, body.Priority, body.Flags, body.IsPersistent,
                                           body.Behaviour, body.Target, modName(request, body.Mod));
  if (!added) return fail(reply, 400, "packages are for NPCs");
  // Zero or a negative number schedules nothing, so the package stays until something else removes
  // it.
  if (body.RemoveAfterSeconds > 0)
    companions::scheduleRemoval(body.Actor, body.PackageName, seconds(body.RemoveAfterSeconds));
  ok(reply);
}

}  // namespace

// Reads are marked Quick; the routes that change the store keep the default. The short handlers
// are written in place, since they just pass decoded fields on and wrap the result.
void modPackageRoutes(Routes& routes) {
  routes.handle("GET /api/v1/packages", modRoute(listPackages), Runs::Quick);
  routes.handle("GET /api/v1/packages/has", modRoute(hasPackage), Runs::Quick);
  routes.handle("POST /api/v1/packages", modRoute(addPackage));
  routes.handle("POST /api/v1/packages/remove", modRoute([](Request& r, Reply& reply) {
                  auto body = lenient(r);
                  writeJSON(reply, Json{{"removed", companions::unregisterPackage(body.Actor, body.PackageName)}});
                }));
  // Unlike addPackage, this schedules even for a delay of zero or less, which seconds turns into
  // zero.
  routes.handle("POST /api/v1/packages/schedule-removal", modRoute([](Request& r, Reply& reply) {
                  auto body = lenient(r);
                  writeJSON(reply, Json{{"scheduled", companions::scheduleRemoval(body.Actor, body.PackageName,
                                                                                  seconds(body.DelaySeconds))}});
                }));
  routes.handle("POST /api/v1/packages/clear", modRoute([](Request& r, Reply& reply) {
                  writeJSON(reply, Json{{"removed", companions::clearAllPackages(lenient(r).Actor)}});
                }));
  // IncludePersistent starts as false, so persistent packages are included just when the body asks
  // for it.
  routes.handle(
      "POST /api/v1/packages/clear-all", modRoute([](Request& r, Reply& reply) {
        writeJSON(reply, Json{{"removed", companions::clearAllPackagesGlobally(lenient(r).IncludePersistent)}});
      }));
  routes.handle("POST /api/v1/packages/cancel-pending", modRoute([](Request& r, Reply& reply) {
                  writeJSON(reply, Json{{"cancelled", companions::cancelPendingTasks(lenient(r).Actor)}});
                }));
}

}  // namespace corvane::web
