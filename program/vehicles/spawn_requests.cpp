/*
 * Sends spawn-related requests to the game and turns each reply into a plain value, or into an
 * empty or default one when nothing usable came back. Road lookups share one switch: unanswered
 * ones add up in roadNodeMiss until it turns them off, and roadNode itself turns them on again
 * later. Waits go through nap, so a stopping program ends them early. The geometry helpers work
 * from a snapshot alone and send nothing.
 */
#include "program/vehicles/spawn_requests.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <numbers>

#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

constexpr auto kPlayWait = 30s;

// The road-node switch, one for the whole program (a part of the program).
struct RoadNodeSwitch {
  std::mutex mutex;  // roadNodeLock: guards the three fields, never held over a request or a sleep
  int misses = 0;
  bool off = false;
  SystemTime offSince{};
};
RoadNodeSwitch& roadNodeSwitch() { return part<RoadNodeSwitch>(); }

bool playing() { return gameState() == "playing"; }

// Sleeps on the program's clock; false when the program stops meanwhile.
bool nap(Duration d) { return clock().sleepFor(d, Program::current().stopToken()); }

// Waits for play, looking every step, for at most the limit; whether the game is playing at the end.
bool waitForPlay(Duration step, Duration limit) {
  const SteadyTime until = clock().steadyNow() + limit;
  while (!playing()) {
    if (clock().steadyNow() >= until || !nap(step)) return false;
  }
  return true;
}

// No value means no answer at all; an answer that can't be parsed becomes a default Reply, so the
// caller still sees it as answered.
template <class Reply>
std::optional<Reply> ask(const std::function<Command(std::string_view)>& build) {
  auto line = request(build, kReplyTimeout);
  if (!line) return std::nullopt;
  return parseReply<Reply>(*line).value_or(Reply{});
}

}  // namespace

std::optional<RoadSpot> roadNode(double x, double y, double z) {
  auto& sw = roadNodeSwitch();
  bool off;
  {
    std::lock_guard lock(sw.mutex);
    // No timer turns lookups on again; the first call after 60 s does. Starting at 3 makes the
    // third further miss reach 6, which passes the "> 5" test in roadNodeMiss.
    if (sw.off && clock().now() - sw.offSince > 60s) {
      sw.off = false;
      sw.misses = 3;
    }
    // Copied out so that the lock is released before the wait and the request below, which
    // together can take over 30 s.
    off = sw.off;
  }
  if (off) return std::nullopt;
  waitForPlay(300ms, kPlayWait);
  auto line = request([&](std::string_view req) { return cmd::node(req, Position{x, y, z}); }, kReplyTimeout);
  if (!line) {
    // Silence counts as a miss only during play; a paused game says nothing about whether the
    // lookup works.
    if (playing()) roadNodeMiss();
    return std::nullopt;
  }
  NodeReply node = parseReply<NodeReply>(*line).value_or(NodeReply{});
  if (!node.OK) return std::nullopt;
  {
    std::lock_guard lock(sw.mutex);
    sw.misses = 0;
  }
  return RoadSpot{node.X, node.Y, node.Z, node.H};
}

void roadNodeMiss() {
  auto& sw = roadNodeSwitch();
  bool switchedOff = false;
  {
    std::lock_guard lock(sw.mutex);
    ++sw.misses;
    // Testing off as well keeps a late miss from a parallel lookup from moving offSince or logging
    // the switch-off twice.
    if (sw.misses > 5 && !sw.off) {
      sw.off = true;
      sw.offSince = clock().now();
      switchedOff = true;
    }
  }
  if (switchedOff)
    writeSessionLog(
        "spawn",
        "road-node lookup isn't answering (native unavailable or switched off this session); car visits now skip "
        "straight to a direct-line spawn");
}

bool roadNodeSwitchedOff() {
  auto& sw = roadNodeSwitch();
  std::lock_guard lock(sw.mutex);
  return sw.off;
}

int interiorAt(double x, double y, double z) {
  auto line = request([&](std::string_view req) { return cmd::interior(req, Position{x, y, z}); }, kReplyTimeout);
  if (!line) return -1;
  auto reply = parseReply<InteriorReply>(*line);
  // An unreadable reply counts as no answer here, unlike in entityInfo, where it becomes a default
  // one.
  if (!reply) return -1;
  return static_cast<int>(reply->ID);
}

EntAnswer entityInfo(std::string_view entity) {
  if (entity.empty() || !isConnected()) return {};
  auto reply = ask<ExistsReply>([&](std::string_view req) { return cmd::exists(req, entity); });
  if (!reply) return {};
  return EntAnswer{EntInfo{reply->Exists, reply->X, reply->Y, reply->Z, reply->MK, reply->Drv, reply->Veh}, true};
}

std::optional<TrafficCar> takeTrafficCar(double nearDistance, double farDistance) {
  auto line =
      request([&](std::string_view req) { return cmd::takeCar(req, nearDistance, farDistance); }, kReplyTimeout);
  if (!line) return std::nullopt;
  auto reply = parseReply<TakeCarReply>(*line);
  if (!reply || reply->Cars.empty()) return std::nullopt;
  const TakeCarSpot& car = reply->Cars.front();
  return TrafficCar{car.MK, car.X, car.Y, car.Z, car.H, car.Sp};
}

Position spawnBehind(const Snapshot& world, double d) {
  const Player& p = world.PlayerState;
  // A camera X of exactly 0 is taken as unset. Otherwise the offset is scaled to length d: a
  // camera 3 and 4 m away (length 5) with d = 10 gives an offset of 6 and 8. The 0.5 m test avoids
  // dividing by almost nothing.
  if (world.Cam.X != 0) {
    double u = world.Cam.X - p.X, v = world.Cam.Y - p.Y;
    double length = std::hypot(u, v);
    if (length > 0.5) return Position{p.X + u / length * d, p.Y + v / length * d, p.Z};
  }
  // Forward is (-sin h, cos h), so behind is its negative: at heading 90 with d = 10 the point
  // lies at X + 10.
  double h = p.H * std::numbers::pi / 180;
  return Position{p.X + std::sin(h) * d, p.Y - std::cos(h) * d, p.Z};
}

Position spawnBehindTurn(const Snapshot& world, double d, double a) {
  Position at = spawnBehind(world, d);
  if (a == 0) return at;
  const Player& p = world.PlayerState;
  // Plain rotation of the offset from the player: (0, -10) turned by 90 degrees becomes (10, 0).
  // The height stays as it was.
  double r = a * std::numbers::pi / 180;
  double u = at.X - p.X, v = at.Y - p.Y;
  return Position{p.X + std::cos(r) * u - std::sin(r) * v, p.Y + std::sin(r) * u + std::cos(r) * v, at.Z};
}

bool waitSeen(std::string_view ped, Duration timeout) {
  const SteadyTime until = clock().steadyNow() + timeout;
  while (clock().steadyNow() < until) {
    if (auto world = currentWorld(); world && world->ped(ped)) return true;
    if (!nap(250ms)) return false;
  }
  return false;
}

void seatDriver(std::string_view name, std::string_view ped, std::string_view vehicle) {
  for (int attempt = 1; attempt <= 4; ++attempt) {
    sendCmd(cmd::intoVeh(ped, vehicle, -1));
    const SteadyTime until = clock().steadyNow() + 1500ms;
    // The seating order is not checked by its own result; the entity's state is polled for 1.5 s
    // before the order is sent again.
    while (clock().steadyNow() < until) {
      if (EntAnswer seat = entityInfo(ped); seat.answered && seat.info.Veh) return;
      if (!nap(250ms)) return;
    }
    // A game paused or gone for good ends the tries rather than holding the caller.
    if (attempt < 4 && !waitForPlay(500ms, kPlayWait)) break;
  }
  writeSessionLog("spawn",
                  std::string(name) + ": couldn't be seated in their car after 4 tries; they'll walk to it and get in");
}

bool spawnSurelyNothing(std::string_view error) {
  if (error.empty()) return false;
  // Phrases must be in lower case because the error is lowered first. An error that matches none
  // counts as unclear, and the caller must then reckon with an entity that still appears.
  static constexpr std::string_view kPhrases[] = {"too many at once",  "is busy",        "didn't load", "refused it",
                                                  "queue stayed busy", "didn't take it", "game image",  "only build",
                                                  "no script program", "no model key",   "no spot"};
  std::string lower = lowerAscii(error);
  for (std::string_view phrase : kPhrases)
    if (lower.find(phrase) != std::string::npos) return true;
  return false;
}

void maybeLoadVeviVari() {
  if (!C()->LoadVevivari) return;
  std::filesystem::path path = programFolder() / "vevivari" / "VeviVari.dll";
  // This overload reports through error instead of throwing; a check that fails is handled like a
  // missing file.
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    logf("VeviVari: {} not found (put VeviVari.dll there to use it)", path.string());
    return;
  }
  sendCmd(cmd::loadVH(path.string()));
}

}  // namespace corvane::vehicles
