#include "program/dialogue/phone_guard.h"

#include <mutex>
#include <regex>
#include <unordered_map>

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/npcs/npcstore.h"
#include "program/templates/catalogue_points.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;
constexpr auto kAttackMemory = 2h;

// When each person last attacked the player (a part of the program).
struct AttackTable {
  std::mutex mutex;  // guards at
  std::unordered_map<std::string, SystemTime> at;
};
AttackTable& attackTable() { return part<AttackTable>(); }

std::string relKey(std::string_view key) {
  if (key.empty() || key == kPlayerId || key == "player") return {};
  std::string stored = npcs::npcKeyFor(key);
  return stored.empty() ? std::string(key) : stored;
}

}  // namespace

void noteAttackedPlayer(std::string_view key) {
  std::string k = relKey(key);
  if (k.empty()) return;
  auto now = clock().now();
  auto& table = attackTable();
  std::lock_guard lock(table.mutex);
  std::erase_if(table.at, [&](const auto& entry) { return now - entry.second >= kAttackMemory; });
  table.at[k] = now;
}

bool attackedPlayerRecently(std::string_view key) {
  std::string k = relKey(key);
  if (k.empty()) return false;
  auto& table = attackTable();
  std::lock_guard lock(table.mutex);
  auto it = table.at.find(k);
  return it != table.at.end() && clock().now() - it->second < kAttackMemory;
}

bool contactBlockedNow(const Snapshot* world, const npcs::NPC& npc) {
  if (attackedPlayerRecently(npc.Key.empty() ? npc.ID : npc.Key)) return true;
  if (!world) return false;
  const Ped* ped = world->ped(npc.ID);
  if (!ped) return false;
  if (ped->Combat) return true;
  return templates::cataloguePoints().againstPlayerNow(*ped, npc);
}

bool playerAskedForNumber(const npcs::NPC& npc) {
  static const std::regex asking(
      R"(\b(numbers?|digits|phone|cell|contact|text me|text you|hit me up|call me|call you|hmu|reach you|reach me|whatsapp|insta|snap)\b)",
      std::regex::icase);
  std::string player = npcs::playerName();
  auto since = clock().now() - 300s;
  int seen = 0;
  for (auto it = npc.History.rbegin(); it != npc.History.rend() && seen < 8; ++it, ++seen) {
    if (it->Time.at() < since) return false;
    if ((it->Speaker == player || it->Speaker == "player") && std::regex_search(it->Text, asking)) return true;
  }
  return false;
}

std::string stripSpokenNumber(std::string_view line, std::string_view action, const npcs::NPC& npc) {
  if (action == "GiveContactToPlayer" || action == "ShareNumber") return std::string(line);
  // A leading "(" is taken with the number; \b cannot sit before it.
  static const std::regex number(R"((?:\(\b|\b)\d{3}\)?[-. ]?\d{3}[-. ]?\d{4}\b)");
  std::string text(line);
  if (!std::regex_search(text, number)) return text;
  static const std::regex spaces(R"(\s+)");
  text = std::regex_replace(std::regex_replace(text, number, ""), spaces, " ");
  text = std::string(trimSpace(text));
  docWriteHook("guardrail",
               npc.Name + ": phone number cut from a line (numbers only come with GiveContactToPlayer / ShareNumber)");
  return text;
}

}  // namespace corvane::dialogue
