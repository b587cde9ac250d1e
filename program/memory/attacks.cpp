/*
 * Keeps, for each person noted, the time of their last attack on the player in one table behind a
 * mutex. Noting and asking both pass the name through attackKey first, so the two agree on the
 * entry.
 */
#include "program/memory/attacks.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"

namespace corvane::memory {
namespace {

using namespace std::chrono_literals;
constexpr auto kAttackMemory = 2h;

// When each person last attacked the player (a part of the program).
struct AttackTable {
  std::mutex mutex;  // guards at
  std::unordered_map<std::string, SystemTime> at;
};
AttackTable& attackTable() { return part<AttackTable>(); }

std::string attackKey(std::string_view key) {
  // The player has no entry: the empty key makes both callers stop. A name the store does not
  // resolve is used as it stands.
  if (key.empty() || key == kPlayerId || key == "player") return {};
  std::string stored = npcs::npcKeyFor(key);
  return stored.empty() ? std::string(key) : stored;
}

}  // namespace

void noteAttackedPlayer(std::string_view key) {
  std::string k = attackKey(key);
  if (k.empty()) return;
  auto now = clock().now();
  auto& table = attackTable();
  std::lock_guard lock(table.mutex);
  std::erase_if(table.at, [&](const auto& entry) { return now - entry.second >= kAttackMemory; });
  table.at[k] = now;
}

bool attackedPlayerRecently(std::string_view key) {
  std::string k = attackKey(key);
  if (k.empty()) return false;
  auto& table = attackTable();
  std::lock_guard lock(table.mutex);
  auto it = table.at.find(k);
  // Old entries leave the table only when another attack is noted, so the age is tested here too.
  return it != table.at.end() && clock().now() - it->second < kAttackMemory;
}

}  // namespace corvane::memory
