/*
 * Turns dialogue and the world snapshot into prompt lines about the player. Lines the player
 * speaks are cut into sentences, filtered by word count and patterns, and stored on an NPC through
 * withNPC; an NPC's own lines go the same way to collect questions. Both lists are bounded, the
 * oldest entries going first, and are later rendered as quoted text. The money and vehicle notes
 * store nothing: they read the current snapshot on each call and return an empty list when the
 * person has no ground to know the matter.
 */
#include "program/memory/knowledge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "program/base/port.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/gamedata/runtimedata.h"
#include "program/memory/vehicles_port.h"
#include "program/npcs/npcstore.h"

namespace corvane::memory {
namespace {

std::size_t wordCount(std::string_view s) {
  std::istringstream in{std::string(s)};
  std::size_t n = 0;
  std::string w;
  while (in >> w) ++n;
  return n;
}

// The size test must come first: this form of std::equal reads as many characters from b as a has.
// The casts keep tolower's argument in range for bytes above 127.
bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string quotedJoin(const std::vector<std::string>& items, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < items.size(); ++i) {
    if (!out.empty()) out += " / ";
    out += "\"" + items[i] + "\"";
  }
  return out;
}

// Each phrase starts with a space because it is appended straight to the kind; an unlisted tier
// adds nothing.
std::string tierPhrase(std::string_view tier) {
  if (tier == "beater") return " (old, cheap)";
  if (tier == "high") return " (expensive)";
  if (tier == "super") return " (very expensive, flashy: people notice it)";
  if (tier == "muscle") return " (loud)";
  return "";
}

// Indexed by the snapshot's Cls, so the order carries the meaning: 0 is a compact car, 8 a
// motorcycle, 20 a commercial truck.
constexpr std::array<std::string_view, 21> kClassPhrases = {
    "a compact car",
    "a sedan",
    "an SUV",
    "a coupe",
    "a muscle car (loud)",
    "a classic sports car (a collector's car)",
    "a sports car (fast, expensive)",
    "a supercar (very expensive, flashy: people notice it)",
    "a motorcycle",
    "an off-roader",
    "an industrial vehicle",
    "a utility vehicle",
    "a van",
    "a bicycle",
    "a boat",
    "a helicopter",
    "a plane",
    "a service vehicle",
    "an emergency vehicle (police car, ambulance or fire truck)",
    "a military vehicle",
    "a commercial truck"};

bool isCompanion(const npcs::NPC& p) { return p.Following || p.Guard; }

}  // namespace

std::vector<std::string> sentencesOf(std::string_view text) {
  // Runs of anything but ".", "!", "?" and line feeds, each with at most one of the three marks after it.
  auto mark = [](char c) { return c == '.' || c == '!' || c == '?'; };
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    if (mark(text[i]) || text[i] == '\n') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !mark(text[end]) && text[end] != '\n') ++end;
    if (end < text.size() && mark(text[end])) ++end;
    out.emplace_back(trimSpace(text.substr(i, end - i)));
    i = end;
  }
  return out;
}

void notePlayerSaid(std::string_view who, std::string_view line) {
  static const Regex firstPerson(
      R"((?i)^\s*(i'?m|im|i am|i was|i work|i do|i did|i live|i grew|i have|i've|ive|i got|i own|i drive|i used to|i like|i love|i hate|my|me and|mine)\b)");
  static const Regex topic(
      R"((?i)\b(job|work|living|bank|banker|business|company|boss|office|money|from|live|grew up|born|years old|age|single|married|girlfriend|boyfriend|wife|husband|kids?|family|house|car|name|call me|school|college)\b)");
  static const Regex firstWord(R"((?i)\b(i|i'?m|my|me)\b)");
  std::vector<std::string> kept;
  for (const auto& s : sentencesOf(line)) {
    auto words = wordCount(s);
    if (words < 2 || words > 30 || s.ends_with("?")) continue;
    // A statement counts if it opens in the first person, or if it names a topic and has a
    // first-person word somewhere: "Well, my wife cooks" passes the second way, "Your car is nice"
    // passes neither.
    if (firstPerson.find(s) || (topic.find(s) && firstWord.find(s))) kept.push_back(s);
  }
  if (kept.empty()) return;
  npcs::withNPC(who, [&](npcs::NPC& npc) {
    for (const auto& s : kept)
      if (std::none_of(npc.PlayerSaid.begin(), npc.PlayerSaid.end(),
                       [&](const std::string& x) { return equalFold(x, s); }))
        npc.PlayerSaid.push_back(s);
    // The size test keeps end() - kPlayerSaidKept inside the vector; with 14 statements the two
    // oldest go.
    if (npc.PlayerSaid.size() > kPlayerSaidKept)
      npc.PlayerSaid.erase(npc.PlayerSaid.begin(), npc.PlayerSaid.end() - kPlayerSaidKept);
  });
}

// Replaces each *...* span with one space, so the words around it stay apart; an asterisk with no
// partner is copied as it is.
std::string stripAsterisks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '*') {
      auto close = text.find('*', i + 1);
      if (close != std::string_view::npos) {
        out += ' ';
        i = close;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void noteAskedPlayer(std::string_view who, std::string_view line) {
  std::vector<std::string> questions;
  // Spans between asterisks go before the split, so a question inside them isn't counted. More
  // than two words are needed: "You okay?" is dropped, "Where you from?" is kept.
  for (const auto& s : sentencesOf(stripAsterisks(line)))
    if (s.ends_with("?") && wordCount(s) > 2) questions.push_back(s);
  if (questions.empty()) return;
  npcs::withNPC(who, [&](npcs::NPC& npc) {
    npc.AskedPlayer.insert(npc.AskedPlayer.end(), questions.begin(), questions.end());
    if (npc.AskedPlayer.size() > kAskedKept)
      npc.AskedPlayer.erase(npc.AskedPlayer.begin(), npc.AskedPlayer.end() - kAskedKept);
  });
}

std::string playerKnownText(const npcs::NPC& person) {
  std::vector<std::string> lines;
  const std::string player = npcs::playerName();
  if (!person.PlayerSaid.empty())
    lines.push_back("What " + player +
                    " has told you about themselves (you KNOW this; never ask about it again, refer to it instead): " +
                    quotedJoin(person.PlayerSaid, 0));
  if (!person.AskedPlayer.empty()) {
    // Shows the last six at most: with nine stored, from is 3 and entries 3 to 8 are quoted.
    auto from = person.AskedPlayer.size() > 6 ? person.AskedPlayer.size() - 6 : 0;
    lines.push_back("Questions you've already asked " + player +
                    " (don't ask them again, in any wording): " + quotedJoin(person.AskedPlayer, from));
  }
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

std::vector<std::string> playerKnownNote(std::string_view who, const npcs::NPC& person) {
  if (who != "player") return {};
  auto text = playerKnownText(person);
  if (text.empty()) return {};
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    auto end = text.find('\n', at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

std::string commas(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the count of digits left is a multiple of three: for 45000 that is at i =
    // 2, giving 45,000.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string joinAnd(const std::vector<std::string>& items) {
  if (items.empty()) return "";
  if (items.size() == 1) return items[0];
  std::string out;
  for (std::size_t i = 0; i + 1 < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + " and " + items.back();
}

std::vector<std::string> playerMoneyNote(const npcs::NPC& person) {
  auto world = currentWorld();
  // Cash is the one amount that must be known; Bank and Stash are optional additions.
  if (!C()->CompKnowMoney || !isCompanion(person) || !world || !world->PlayerState.Cash) return {};
  const auto& p = world->PlayerState;
  std::vector<std::string> parts = {"$" + commas(*p.Cash) + " cash on them"};
  if (p.Bank) parts.push_back("$" + commas(*p.Bank) + " in the bank");
  if (p.Stash && *p.Stash > 0) parts.push_back("$" + commas(*p.Stash) + " stashed at the safehouse");
  std::string line = npcs::playerName() + " has " + joinAnd(parts);
  // The total is added only when a second amount was listed beside the cash.
  if (p.WTot && parts.size() >= 2) line += " ($" + commas(*p.WTot) + " all told)";
  line += ". You know roughly how they're doing for money; it isn't something to bring up unless it matters (paying, "
          "splitting, a score, being broke).";
  return {line};
}

std::string playerCarKind(const Snapshot& world) {
  std::string text;
  const auto& p = world.PlayerState;
  if (auto kind = portOf<VehiclesPort>()->carKindOf(normKey(p.VMK)); kind && !kind->Kind.empty())
    text = kind->Kind + tierPhrase(kind->Tier);
  if (text.empty() && p.VInfo && p.VInfo->Cls && *p.VInfo->Cls >= 0 &&
      *p.VInfo->Cls < static_cast<std::int64_t>(kClassPhrases.size()))
    text = std::string(kClassPhrases[static_cast<std::size_t>(*p.VInfo->Cls)]);
  if (p.VInfo && p.VInfo->HP) {
    // HP may come as a fraction or a percentage. Above 1.5 it is divided by 100, so 60 becomes 0.6
    // (dented), while 0.3 stays as it is (badly smashed up).
    double hp = *p.VInfo->HP > 1.5 ? *p.VInfo->HP / 100 : *p.VInfo->HP;
    std::string damage = hp < 0.35 ? "badly smashed up" : hp < 0.7 ? "dented and scraped" : "";
    if (!damage.empty()) text += (text.empty() ? "" : ", ") + damage;
  }
  return text;
}

std::vector<std::string> playerCarNote(const npcs::NPC& person) {
  auto world = currentWorld();
  if (!world || !world->PlayerState.Veh) return {};
  const Ped* ped = person.ID.empty() ? nullptr : world->ped(person.ID);
  if (!ped || ped->Dead) return {};
  const auto& p = world->PlayerState;
  const double dx = ped->X - p.X, dy = ped->Y - p.Y, dz = ped->Z - p.Z;
  const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  const bool companion = isCompanion(person);
  // Without InPV the person must be within 25 units, unless they are a companion whose car is
  // following; then distance doesn't matter.
  if (!ped->InPV && distance > 25 && !(companion && portOf<VehiclesPort>()->carFollowing(person.ID))) return {};
  const std::string player = npcs::playerName();
  std::string info = vehicleInfo(p.VMK);
  std::string first = player + " is in " + (info.empty() ? std::string("a vehicle") : "a " + info);
  if (auto kind = playerCarKind(*world); !kind.empty()) first += ": " + kind;
  if (p.Drv) first += ", driving it";
  first += ".";
  const bool tookNow = portOf<VehiclesPort>()->playerTookCar();
  const bool stolen = tookNow || (p.VStl && *p.VStl);
  const bool knowsCar = companion && C()->CompKnowCar;
  const std::string unknown =
      "You don't know whose car it is: don't assume it's theirs (their insurance, their payments).";
  std::string second;
  // A theft this person has no way to know of falls through to the unknown text, so the prompt
  // doesn't give it away. Companions need CompKnowCar; others know only of a car taken just now
  // with them under 30 units away.
  if (stolen && (knowsCar || (tookNow && distance < 30))) {
    second = std::string(tookNow ? "It's a stolen car: they took it off someone just now" : "It's a stolen car") +
             ". Not theirs, no insurance or payments of theirs on it: don't talk about their insurance, their car "
             "payments or the car being theirs. If it comes up, it's a stolen car (the heat, the cops, ditching it).";
  } else if (!stolen && knowsCar && p.VStl && p.Drv) {
    // Reached only when VStl is present and false; a missing flag leads to the unknown text
    // instead.
    second = "Nothing says it's stolen: as far as you can tell it's theirs.";
  } else {
    second = unknown;
  }
  return {first, second};
}

}  // namespace corvane::memory
