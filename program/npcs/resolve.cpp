/*
 * Turns a name or description into a person's key, and builds nicknames and prompt notes on such
 * keys. resolvePerson scores the player, the people in the world, the phone numbers and the known
 * relations, and keeps one best match. giveNickname needs that match: it files the nickname under
 * the found key in the giver's stored record, then adds memories through the memory port and saves
 * the store. The NPC passed in stays unchanged. The friend notes read relations from the same
 * port.
 */
#include "program/npcs/resolve.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <fmt/format.h>

#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/link/snapshot.h"
#include "program/npcs/memory_port.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/phonenumbers.h"

namespace corvane::npcs {
namespace {

std::string firstWord(const std::string& name) { return name.substr(0, name.find(' ')); }

// How well a name fits the query: 0 the whole name, 1 its first name (or a description that starts
// with it), 2 a part of it, 3 not at all.
int fit(std::string_view name, const std::string& q) {
  // Only the name is lowered here, so q must already be in lower case, as resolvePerson makes it.
  std::string n = lowerAscii(name);
  if (n.empty()) return 3;
  std::string f = firstWord(n);
  if (n == q) return 0;
  // For "Anna Lopez", the query "anna the nurse" scores 1 because it starts with "anna ". The
  // added space keeps "annabel" from matching.
  if (f == q || q.starts_with(f + " ")) return 1;
  // A single letter is in almost every name: it means nobody in particular.
  if (q.size() > 1 && n.find(q) != std::string::npos) return 2;
  return 3;
}

bool friendLevel(std::string_view level) {
  return level == "friend" || level == "close friend" || level == "confidant";
}

// The memory port is addressed by ID first, the person store by Key first; each helper falls back
// to the other when its first choice is empty.
std::string idOrKey(const NPC& npc) { return npc.ID.empty() ? npc.Key : npc.ID; }
std::string keyOrId(const NPC& npc) { return npc.Key.empty() ? npc.ID : npc.Key; }

std::string trimQuotes(std::string_view text) {
  text = trimSpace(text);
  while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

Resolved resolvePerson(std::string_view text, const NPC& npc) {
  std::string q = lowerAscii(trimSpace(text));
  if (q.empty()) return {};
  // Every candidate in the order the sources are asked; the best fit wins, ties by that order.
  Resolved best;
  // Starting at 3 with a strict comparison keeps out names that don't fit and lets the earlier
  // source win a tie.
  int bestFit = 3;
  auto consider = [&](int f, std::string key, std::string name) {
    if (f < bestFit) {
      bestFit = f;
      best = {std::move(key), std::move(name)};
    }
  };
  std::string player = playerName();
  std::string p = lowerAscii(player);
  if (q == "player" || q == "you" || q == p) consider(0, "player", player);
  else if (q == firstWord(p) || (!p.empty() && q.starts_with(p))) consider(1, "player", player);
  else if (p.starts_with(q)) consider(2, "player", player);

  if (auto world = currentWorld()) {
    for (const Ped& ped : world->Peds) {
      if (!ped.Human || (!npc.ID.empty() && ped.ID == npc.ID)) continue;
      std::string name = npcName(ped.ID);
      int f = fit(name, q);
      // Someone who can't beat the best match is skipped before the key lookup and the snapshot.
      if (f >= bestFit) continue;
      std::string key = npcKeyFor(ped.ID);
      consider(f, key.empty() ? ped.ID : key, npcSnapshot(ped.ID).Name);
    }
  }
  for (const std::string& key : npc.Numbers) {
    auto other = personaOrNPC(key);
    if (other) consider(fit(other->Name, q), other->Key, other->Name);
  }
  for (const RelationView& relation : portOf<MemoryPort>()->relationsOf(idOrKey(npc), 0.5))
    consider(fit(relation.WithName, q), relation.With, relation.WithName);
  return best;
}

std::string giveNickname(std::string_view who, std::string_view nickname, std::string_view reason, const NPC& npc) {
  std::string nick = trimQuotes(nickname);
  // size() counts bytes, so a nickname with accented UTF-8 letters reaches the limit with fewer
  // than 30 letters.
  if (nick.empty() || nick.size() > kNicknameLimit) return {};
  Resolved named = resolvePerson(who, npc);
  if (named.Key.empty()) return {};
  std::string why(trimSpace(reason));
  // The map is keyed by the person, so a second nickname for the same one replaces the first.
  withNPC(keyOrId(npc), [&](NPC& giver) {
    giver.Nicknames[named.Key] = Nick{.Name = nick, .Who = named.Name, .Reason = why, .Since = timeNow()};
  });
  std::string because;
  // The sentences below add their own full stop, so one at the end of the reason is dropped: "he
  // runs fast." becomes " because he runs fast".
  if (!why.empty()) because = " because " + (why.ends_with('.') ? why.substr(0, why.size() - 1) : why);
  std::string giverName = npcName(keyOrId(npc));
  portOf<MemoryPort>()->addMemory(idOrKey(npc),
                                  fmt::format("You started calling {} \"{}\"{}.", named.Name, nick, because));
  if (named.Key != "player")
    portOf<MemoryPort>()->addMemory(named.Key,
                                    fmt::format("{} started calling you \"{}\"{}.", giverName, nick, because));
  (void)saveNPCStore();
  return fmt::format("{} calls {} \"{}\" now", giverName, named.Key == "player" ? "you" : named.Name, nick);
}

std::string nicknamesSection(const NPC& npc) {
  if (npc.Nicknames.empty()) return {};
  std::string out = "### What you call people (your nicknames for them; use them naturally, not in every line)\n";
  for (const auto& [key, nick] : npc.Nicknames) {
    // The name is looked up anew for each text; the name stored with the nickname serves only when
    // the key is empty.
    std::string name = key == "player" ? playerName() : key.empty() ? nick.Who : npcName(key);
    out += fmt::format("- {}: \"{}\"", name, nick.Name);
    if (!nick.Reason.empty()) out += " (" + nick.Reason + ")";
    out += "\n";
  }
  return out;
}

std::vector<std::string> friendOfFriend(const NPC& npc) {
  // The phone numbers go in first, so they take the three places ahead of the relations.
  std::vector<std::string> visit = npc.Numbers;
  for (const RelationView& relation : portOf<MemoryPort>()->relationsOf(idOrKey(npc), 1))
    if (friendLevel(relation.Level)) visit.push_back(relation.With);
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const std::string& key : visit) {
    // seen drops a person who is both a phone number and a friend, who would otherwise be named
    // twice.
    if (key.empty() || key == "player" || key == npc.Key || !seen.insert(key).second) continue;
    auto withPlayer = portOf<MemoryPort>()->relationOf(key, "player");
    if (withPlayer && (withPlayer->Contact || friendLevel(withPlayer->Level))) names.push_back(npcName(key));
    if (names.size() == 3) break;
  }
  return names;
}

std::string friendOfFriendNote(const NPC& npc) {
  auto own = portOf<MemoryPort>()->relationOf(idOrKey(npc), "player");
  // Someone who counts the player as an enemy gets no friendly note, whatever friends they share.
  if (own && own->Level == "enemy") return {};
  auto names = friendOfFriend(npc);
  if (names.empty()) return {};
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? " and " : "") + names[i];
  return fmt::format(
      "{} is a friend of your friend {}: you're extremely nice to them: warm, welcoming, generous, on their side, glad "
      "to see them.",
      playerName(), joined);
}

}  // namespace corvane::npcs
