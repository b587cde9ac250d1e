/*
 * Checks a person's attack memory, live state and recent history to tell whether a phone contact
 * is blocked or was asked for, and cuts numbers from lines spoken without a contact action.
 */
#include "program/dialogue/phone_guard.h"

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/memory/attacks.h"
#include "program/npcs/npcstore.h"
#include "program/templates/senses_port.h"

namespace corvane::dialogue {

using namespace std::chrono_literals;

bool contactBlockedNow(const Snapshot* world, const npcs::NPC& npc) {
  // Comes before the snapshot checks because the attack memory also answers without a world.
  if (memory::attackedPlayerRecently(npc.Key.empty() ? npc.ID : npc.Key)) return true;
  if (!world) return false;
  const Ped* ped = world->ped(npc.ID);
  if (!ped) return false;
  if (ped->Combat) return true;
  return portOf<templates::SensesPort>()->againstPlayerNow(*ped, npc);
}

bool playerAskedForNumber(const npcs::NPC& npc) {
  static const Regex asking(
      R"((?i)\b(numbers?|digits|phone|cell|contact|text me|text you|hit me up|call me|call you|hmu|reach you|reach me|whatsapp|insta|snap)\b)");
  std::string player = npcs::playerName();
  auto since = clock().now() - 300s;
  int seen = 0;
  for (auto it = npc.History.rbegin(); it != npc.History.rend() && seen < 8; ++it, ++seen) {
    // History is walked newest first, so the first line older than 300 s ends the search; lines of
    // other speakers count toward the eight too.
    if (it->Time.at() < since) return false;
    if ((it->Speaker == player || it->Speaker == "player") && asking.find(it->Text)) return true;
  }
  return false;
}

std::string stripSpokenNumber(std::string_view line, std::string_view action, const npcs::NPC& npc) {
  if (action == "GiveContactToPlayer" || action == "ShareNumber") return std::string(line);
  // A leading "(" is taken with the number; \b cannot sit before it.
  static const Regex number(R"((?:\(\b|\b)\d{3}\)?[-. ]?\d{3}[-. ]?\d{4}\b)");
  std::string text(line);
  if (!number.find(text)) return text;
  static const Regex spaces(R"(\s+)");
  // Squeezing blanks closes the gap left by the cut: "Call 555-123-4567 now" becomes "Call now". A
  // line that was only a number comes back empty.
  text = spaces.replaceAll(number.replaceAll(text, ""), " ");
  text = std::string(trimSpace(text));
  writeSessionLog(
      "guardrail",
      npc.Name + ": phone number cut from a line (numbers only come with GiveContactToPlayer / ShareNumber)");
  return text;
}

}  // namespace corvane::dialogue
