#include "program/link/snapshot.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "program/base/jsonstream.h"
#include "program/base/port.h"
#include "program/link/actions_port.h"
#include "program/link/game_state.h"
#include "program/link/senses_port.h"
#include "program/link/snapshot_line.h"
#include "program/link/vehicles_port.h"
#include "program/base/program.h"
#include "program/base/log.h"

namespace corvane {
namespace {

// The game clock's hour of the latest snapshot (a part of the program).
struct SnapshotHour {
  std::atomic<int> hour{-1};
};

}  // namespace

const Ped* Snapshot::ped(std::string_view id) const {
  for (const auto& p : Peds)
    if (p.ID == id) return &p;
  return nullptr;
}

bool isPlayerId(std::string_view id) { return id.empty() || id == "player" || id == kPlayerId; }

SnapshotPoints& snapshotPoints() { return part<SnapshotPoints>(); }

int snapshotHour() { return part<SnapshotHour>().hour.load(std::memory_order_relaxed); }

Result<Snapshot> decodeSnapshot(const LineJson& j) {
  Snapshot s;
  if (!j.is_object()) return fail("a snapshot must be a JSON object");
  if (auto decoded = decodeInto<KeyMatch::Folded>(j, s); !decoded) return std::unexpected(decoded.error());
  return s;
}

namespace {

// A snapshot line's keys: the snapshot's own and the type key.
struct SnapshotLineTable {
  static constexpr auto fields() {
    return std::tuple_cat(std::tuple{field("t", &Snapshot::Type)}, Snapshot::jsonFields());
  }
};

// Reads the line onto s, which holds what a new snapshot does.
bool decodeSnapshotLineInto(std::string_view line, Snapshot& s) {
  JsonReader r(line);
  if (r.peek() != JsonKind::Object) return false;
  std::string error;
  readFields<KeyMatch::Folded, SnapshotLineTable>(r, s, error);
  return r.finish() && error.empty();
}

// A thread's record for its next snapshot line. A snapshot this thread published comes back once it
// is replaced and no reader holds it any more, so a line reuses the last but one's record, lists and
// texts instead of allocating them all again.
struct SnapshotSpares {
  std::weak_ptr<const Snapshot> mine;  // the last one this thread published
  std::shared_ptr<Snapshot> spare;
};
thread_local SnapshotSpares spares;

std::shared_ptr<Snapshot> freshSnapshot() {
  std::shared_ptr<Snapshot> s = std::move(spares.spare);
  if (!s) return std::make_shared<Snapshot>();
  giveBackList(std::move(s->Peds));
  giveBackList(std::move(s->Vehs));
  *s = Snapshot{};
  return s;
}

void publish(std::shared_ptr<Snapshot> snapshot) {
  snapshot->ReceivedAt = clock().now();
  part<SnapshotHour>().hour.store(static_cast<int>(snapshot->Clock.H), std::memory_order_relaxed);
  portOf<link::VehiclesPort>()->roadTrail(*snapshot);
  // The ports are found once a snapshot rather than once a person.
  auto& senses = portOf<link::SensesPort>();
  auto& actions = portOf<link::ActionsPort>();
  for (auto& p : snapshot->Peds) {
    if (p.DS == 4) {
      p.Dead = false;
      p.Down = true;
    }
    senses->ragdoll(p, snapshot->ReceivedAt);
    if (p.Human && p.Cash < 1) p.Cash = actions->pocketCash(p);
  }
  SnapshotPtr current = std::move(snapshot);
  const SnapshotPtr mine = spares.mine.lock();
  spares.mine = current;
  SnapshotPtr previous = publishSnapshot(current);
  snapshotPoints().observers.emit(previous, current);
  // Reused only when it is this thread's own and nobody else holds it; the fence puts the readers'
  // last reads, whose releases brought the count down, before the writes of the reuse.
  if (previous && mine == previous && previous.use_count() == 2) {
    std::atomic_thread_fence(std::memory_order_acquire);
    spares.spare = std::const_pointer_cast<Snapshot>(previous);
  }
}

}  // namespace

std::optional<Snapshot> decodeSnapshotLine(std::string_view line) {
  Snapshot s;
  if (!decodeSnapshotLineInto(line, s)) return std::nullopt;
  return s;
}

bool acceptSnapshotLine(std::string_view line) {
  std::shared_ptr<Snapshot> s = freshSnapshot();
  if (!decodeSnapshotLineInto(line, *s) || s->Type != "snap") {
    spares.spare = std::move(s);
    return false;
  }
  publish(std::move(s));
  return true;
}

Result<Snapshot> parseSnapshot(std::string_view line) {
  if (auto streamed = decodeSnapshotLine(line)) return std::move(*streamed);
  LineJson j = parseJsonLine(line);
  if (j.is_discarded()) return fail("not JSON");
  return decodeSnapshot(j);
}

std::optional<Ped> pickTarget(const SnapshotPtr& snapshot, double range) {
  if (!snapshot) return std::nullopt;
  const Player& player = snapshot->PlayerState;
  if (!player.Aim.empty() && player.Aim != kPlayerId) {
    if (const Ped* aimed = snapshot->ped(player.Aim); aimed && !aimed->Dead) return *aimed;
  }
  constexpr double kDegrees = 3.14159265358979323846 / 180.0;
  double dirX = -std::sin(snapshot->Cam.RZ * kDegrees), dirY = std::cos(snapshot->Cam.RZ * kDegrees);
  const Ped* best = nullptr;
  double bestScore = std::numeric_limits<double>::infinity();
  for (const auto& p : snapshot->Peds) {
    if (p.Dead || !p.Human) continue;
    double dx = p.X - player.X, dy = p.Y - player.Y, dz = p.Z - player.Z;
    double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > range) continue;
    double g = std::sqrt(dx * dx + dy * dy);
    double facing = g > 0.01 ? (dirX * dx + dirY * dy) / g : 1.0;
    double score = (2.2 - facing) * d;
    if (score < bestScore) {
      bestScore = score;
      best = &p;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

bool acceptSnapshot(const LineJson& j) {
  auto parsed = decodeSnapshot(j);
  if (!parsed) {
    logf("bad snapshot from the game: {}", parsed.error().message);
    return false;
  }
  acceptSnapshot(std::move(*parsed));
  return true;
}

void acceptSnapshot(Snapshot decoded) { publish(std::make_shared<Snapshot>(std::move(decoded))); }

}  // namespace corvane
