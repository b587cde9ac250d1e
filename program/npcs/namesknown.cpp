/*
 * Decides who knows the player's name, hides it in model requests made for those who don't, and
 * records the moment somebody hears it. On the request side guardSpeaker turns a speaker label
 * into a store key, refuses the dead or unconscious, and hands the messages down through
 * maskPlayerName and maskName to replaceName. On the listening side noteNameHeard tests a spoken
 * line and calls learnPlayerName for people near the player. The two sides meet in the record's
 * KnowsName flag, so a name heard once is no longer masked in that person's later requests.
 */
#include "program/npcs/namesknown.h"

#include <cctype>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/config/config.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/npcs/dialogue_port.h"
#include "program/npcs/memory_port.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/voice_port.h"

namespace corvane::npcs {
namespace {

// Bytes from 0x80 up count as word characters, so a name is not cut off in front of an accented
// UTF-8 letter: "Jos" is no whole word in "José".
bool wordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// The cast to unsigned char is required: tolower is undefined for the negative values a plain char
// can hold.
char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

enum class LetterCase { Exact, Ignored };

bool sameAt(std::string_view text, std::size_t at, std::string_view word, LetterCase letters) {
  if (at + word.size() > text.size()) return false;
  if (letters == LetterCase::Exact) return text.substr(at, word.size()) == word;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (fold(text[at + i]) != fold(word[i])) return false;
  return true;
}

// word occurs at `at` and stands alone: no word character touches either end of it.
bool wholeWordAt(std::string_view text, std::size_t at, std::string_view word, LetterCase letters) {
  // The empty word must go first: sameAt would accept it anywhere, and front() and back() below
  // need at least one character.
  if (word.empty() || !sameAt(text, at, word, letters)) return false;
  // An end of the word needs a boundary only if its own outer character is a word character. A
  // name ending in "." therefore still matches with a letter right behind it.
  bool startOK = at == 0 || !wordByte(static_cast<unsigned char>(text[at - 1])) ||
                 !wordByte(static_cast<unsigned char>(word.front()));
  std::size_t end = at + word.size();
  bool endOK = end == text.size() || !wordByte(static_cast<unsigned char>(text[end])) ||
               !wordByte(static_cast<unsigned char>(word.back()));
  return startOK && endOK;
}

bool isFallback(std::string_view name) {
  name = trimSpace(name);
  // sameAt alone is only a prefix test; equal sizes keep a name like "the players" from counting
  // as the fallback.
  if (name.size() != kFallbackPlayerName.size()) return false;
  return sameAt(name, 0, kFallbackPlayerName, LetterCase::Ignored);
}

}  // namespace

std::string firstNameOf(std::string_view playerName) {
  if (isFallback(playerName)) return {};
  playerName = trimSpace(playerName);
  auto end = playerName.find_first_of(" \t\r\n");
  return std::string(playerName.substr(0, end));
}

std::string replaceName(std::string_view text, std::string_view full, std::string_view first) {
  full = trimSpace(full);
  if (isFallback(full)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  // Case-sensitive: a player called Will or Grace keeps "will" and "grace" in every prompt. So a name can
  // only start where one of the two first bytes is, and the text between is copied whole (a prompt is
  // tens of kilobytes, asked for on every call).
  std::string starts;
  // "Will Smith" and "Will" give the single start byte "W". If both names are empty, starts stays
  // empty, the loop is skipped and the text comes back unchanged.
  for (std::string_view name : {full, first})
    if (!name.empty() && starts.find(name.front()) == std::string::npos) starts += name.front();
  std::size_t copied = 0;
  for (std::size_t i = starts.empty() ? text.size() : text.find_first_of(starts); i < text.size();) {
    std::size_t matched = 0;
    // The full name goes first, or "Will Smith" would become "the stranger Smith". In "Hi Will
    // Smith, Will you?" the first match at 3 sets copied to 13, the second at 15 sets it to 19,
    // giving "Hi the stranger, the stranger you?".
    if (wholeWordAt(text, i, full, LetterCase::Exact)) matched = full.size();
    else if (wholeWordAt(text, i, first, LetterCase::Exact)) matched = first.size();
    if (matched > 0) {
      out.append(text.substr(copied, i - copied));
      out += kStranger;
      copied = i + matched;
      i = copied;
    } else {
      ++i;
    }
    // With no further start byte this is npos, which is not below text.size() and so ends the
    // loop.
    i = text.find_first_of(starts, i);
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

std::vector<ai::Msg> maskName(const std::vector<ai::Msg>& messages, std::string_view full, std::string_view first) {
  if (first.empty() || isFallback(full)) return messages;
  std::vector<ai::Msg> out = messages;
  for (auto& m : out) {
    if (auto* text = m.Content.text()) *text = replaceName(*text, full, first);
    else if (auto* parts = m.Content.parts())
      for (auto& p : *parts) p.Text = replaceName(p.Text, full, first);
  }
  // Only the last message gets the reminder. The search text is part of kNameReminder itself, so
  // masking a list twice does not add it twice.
  if (!out.empty()) {
    if (auto* text = out.back().Content.text();
        text && text->find("You don't know the stranger's name") == std::string::npos)
      *text += "\n" + std::string(kNameReminder);
  }
  return out;
}

bool mentionsWord(std::string_view line, std::string_view word) {
  if (word.empty()) return false;
  // Written as a sum because line.size() - word.size() would wrap around for a word longer than
  // the line.
  for (std::size_t i = 0; i + word.size() <= line.size(); ++i)
    if (wholeWordAt(line, i, word, LetterCase::Ignored)) return true;
  return false;
}

bool isIntroduction(std::string_view line, std::string_view first) {
  // Compiled once, on the first call. The phrase must be followed by a blank but not by the name;
  // noteNameHeard has already checked that the line mentions it.
  static const Regex phrase(R"((?i)\b(i'?m|i am|my name'?s|my name is|name'?s|call me|it'?s|this is|they call me)\s+)");
  if (phrase.find(line)) return true;
  // The name ends the line, followed at most by one full stop or exclamation mark and blanks.
  std::string_view rest = trimSpace(line);
  if (!rest.empty() && (rest.back() == '.' || rest.back() == '!')) rest.remove_suffix(1);
  rest = trimSpace(rest);
  if (first.empty() || rest.size() < first.size()) return false;
  // The whole-word test matters here: "Goodwill." ends in "will" but does not introduce a Will.
  return wholeWordAt(rest, rest.size() - first.size(), first, LetterCase::Ignored);
}

// ---- People and the store ------------------------------------------------------------------------

namespace {

// Stands in as the distance of a namesake who is not in the current snapshot, so that anyone who
// is there ranks nearer.
constexpr double kUnseenDistance = 1e17;

double distance(const Ped& p, const Player& player) {
  return std::sqrt((p.X - player.X) * (p.X - player.X) + (p.Y - player.Y) * (p.Y - player.Y) +
                   (p.Z - player.Z) * (p.Z - player.Z));
}

}  // namespace

Result<std::vector<ai::Msg>> guardSpeaker(std::string_view who, const std::vector<ai::Msg>& messages) {
  auto [key, found] = npcForWho(who);
  // A label that fits no known person passes with its messages untouched, neither refused nor
  // masked.
  if (!found) return messages;
  SpeakerState s = portOf<VoicePort>()->speakerState(key);
  if (s.dead || s.unconscious) return fail(fmt::format("{} is dead or unconscious: no AI call", who));
  return maskPlayerName(key, messages);
}

bool knowsPlayerName(std::string_view who) {
  if (isPlayerID(who)) return true;
  bool known = false, knows = false;
  std::string key;
  withNPC(who, [&](NPC& npc) {
    known = true;
    knows = npc.KnowsName;
    key = npc.Key.empty() ? npc.ID : npc.Key;
  });
  // Somebody without a record counts as not knowing, so maskPlayerName hides the name for them.
  if (!known) return false;
  if (knows) return true;
  return portOf<MemoryPort>()->contactWithPlayer(key);
}

// The reason is folded to lower case before the search, so new phrases must be written in lower
// case. The flag is only ever set here, never cleared.
void namesFromPersistReason(NPC& npc) {
  if (!npc.Persistent || npc.KnowsName) return;
  std::string reason = npc.PersistReason;
  for (auto& ch : reason) ch = fold(ch);
  for (std::string_view phrase : {"their number", "became ", "has been following", "plans to meet", "chose to keep"})
    if (reason.find(phrase) != std::string::npos) {
      npc.KnowsName = true;
      return;
    }
}

std::pair<std::string, bool> npcForWho(std::string_view who) {
  std::string_view label = trimSpace(who);
  // A bracketed addition is dropped before the lookup: "Maria (driver)" is looked up as "Maria".
  // What remains must hold no colon, so a "pc:" key is not taken for a name.
  if (auto cut = label.find(" ("); cut != std::string_view::npos && cut > 0) label = label.substr(0, cut);
  if (label.empty() || label.find(':') != std::string_view::npos) return {"", false};
  auto world = currentWorld();
  std::string best;
  double bestDistance = 0;
  // Someone in the street first: it is nearly always one of them (every call of a reply asks), and the
  // nearest of them is the nearest of all of that name, without a walk over the whole store.
  if (world) {
    for (const Ped& p : world->Peds) {
      if (p.ID.empty()) continue;
      std::string key = readNPC(p.ID, [&](const NPC& npc) {
        return npc.Name == label ? (npc.Key.empty() ? npc.ID : npc.Key) : std::string();
      });
      const double d = distance(p, world->PlayerState);
      if (key.empty() || d >= kUnseenDistance) continue;
      if (best.empty() || d < bestDistance) {
        best = std::move(key);
        bestDistance = d;
      }
    }
    if (!best.empty()) return {best, true};
  }
  bool any = false;
  for (const auto& [key, id] : npcsNamed(label)) {
    double d = kUnseenDistance;
    if (world && !id.empty())
      if (const Ped* p = world->ped(id)) d = distance(*p, world->PlayerState);
    // any makes the first candidate count even at kUnseenDistance; on equal distances the earlier
    // one stays.
    if (!any || d < bestDistance) {
      best = key;
      bestDistance = d;
      any = true;
    }
  }
  return {best, !best.empty()};
}

void learnPlayerName(std::string_view who, std::string_view how) {
  bool learned = false;
  withNPC(who, [&](NPC& npc) {
    if (npc.KnowsName) return;
    npc.KnowsName = true;
    learned = true;
  });
  // The flag was set inside the callback, so a second hearing stops here and the memory and feed
  // item are not repeated.
  if (!learned) return;
  addMemory(who, "You know their name now: " + playerName() + " (" + std::string(how) + ").");
  publish("system", npcName(who), "now knows your name (" + std::string(how) + ")");
}

std::string playerFirstName() { return firstNameOf(playerName()); }

void noteNameHeard(std::string_view speaker, std::string_view line) {
  const std::string first = playerFirstName();
  if (first.empty() || !mentionsWord(line, first)) return;
  const bool byPlayer = isPlayerID(speaker);
  if (byPlayer && !isIntroduction(line, first)) return;
  auto world = currentWorld();
  if (!world) return;
  const std::string how = byPlayer ? "they introduced themselves" : "heard someone call them that";
  double radius = C()->NearbyRadius;
  // A configured radius under 5, zero included, is replaced by 16. The distance checked below runs
  // from the player, also when someone else is speaking.
  if (radius < 5) radius = 16;
  for (const Ped& p : portOf<DialoguePort>()->earshot(*world, 8, speaker))
    if (distance(p, world->PlayerState) <= radius) learnPlayerName(p.ID, how);
}

std::vector<ai::Msg> maskPlayerName(std::string_view who, const std::vector<ai::Msg>& messages) {
  if (knowsPlayerName(who)) return messages;
  const std::string full = playerName();
  return maskName(messages, full, firstNameOf(full));
}

}  // namespace corvane::npcs
