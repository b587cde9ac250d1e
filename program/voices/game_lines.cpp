/*
 * Chooses recorded game lines to use in place of speech, or ahead of it. gameLineFor maps a line
 * to a game speech context by its phrase and then by its tone, while expectGameLine and
 * wasGameLine tie a line that is heard to an earlier request. For a slow reply, bridgeLine checks
 * the person and the engine, reads and renews the time of the last decision, lets bridgeBark
 * choose, and sends the bark once its lock is released.
 */
#include "program/voices/game_lines.h"

#include <array>
#include <cctype>
#include <map>
#include <mutex>
#include <string_view>

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"
#include "program/speech/local/pocket.h"
#include "program/speech/tone.h"
#include "program/voices/clones.h"
#include "program/voices/reference.h"

namespace corvane::voices {
namespace {

using namespace std::chrono_literals;

constexpr Duration kGameLineFresh = 20s;
// Both bridgeBark and the clean-up in bridgeLine use this gap. Dropping entries any sooner would
// make a person look new and be greeted again too early.
constexpr Duration kGreetingGap = 180s;

struct PhraseRule {
  std::string_view pattern;
  std::string_view context;
};

// The first match wins, so order matters: "piece of shit!" fits the insult and the curse rule and
// gives the insult. The greeting rule allows 14 characters after its word, so "hey man, how are
// you doing" passes it by and gives GENERIC_HOWS_IT_GOING.
constexpr std::array<PhraseRule, 10> kPhraseRules{{
    {R"((?i)^(hey|hi|hello|yo|sup|what'?s up|wassup|ayy?|hola|oye)\b[\s\w,!.']{0,14}$)", "GENERIC_HI"},
    {R"((?i)\b(how'?s it goin'?g?|how you doin'?g?|how are you)\b)", "GENERIC_HOWS_IT_GOING"},
    {R"((?i)^(thanks|thank you|thx|appreciate it|gracias|preciate it)\b)", "GENERIC_THANKS"},
    {R"((?i)^(bye|later|see ya|see you|peace|i'?m out|catch you later|adios)\b)", "GENERIC_BYE"},
    {R"((?i)^(yeah|yes|yep|sure|ok(ay)?|alright|bet|fine)[.! ]*$)", "GENERIC_YES"},
    {R"((?i)^(no|nah|nope|hell no|no way)[.! ]*$)", "GENERIC_NO"},
    {R"((?i)^(whatever|who cares|don'?t care)\b)", "GENERIC_WHATEVER"},
    {R"((?i)\b(fuck (you|off)|asshole|piece of shit|go to hell|screw you|bitch)\b)", "GENERIC_INSULT_HIGH"},
    {R"((?i)\b(shit|damn|fuck)\b[!.]*$)", "GENERIC_CURSE_HIGH"},
    {R"((?i)\b(please don'?t|help( me)?!|oh god|don'?t shoot|i'?m sorry)\b)", "GENERIC_FRIGHTENED_HIGH"},
}};

const std::vector<Regex>& phraseRegexes() {
  // Compiled once, on first use. The list keeps the order of kPhraseRules, because gameLineFor
  // uses one index for both.
  static const std::vector<Regex> compiled = [] {
    std::vector<Regex> out;
    for (const auto& rule : kPhraseRules) out.emplace_back(rule.pattern);
    return out;
  }();
  return compiled;
}

struct GameLineState {
  std::mutex mutex;  // guards expected
  std::map<std::string, SystemTime, std::less<>> expected;
};
GameLineState& gameLineState() { return part<GameLineState>(); }

struct BridgeState {
  std::mutex mutex;                                     // guards last
  std::map<std::string, SystemTime, std::less<>> last;  // NPC key -> last bridge decision
};
BridgeState& bridgeState() { return part<BridgeState>(); }

int wordCount(std::string_view s) {
  int words = 0;
  bool inWord = false;
  for (char ch : s) {
    // The cast matters: isspace is undefined for a negative char, which a UTF-8 byte can be.
    bool space = std::isspace(static_cast<unsigned char>(ch));
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

// Whether the reply the player waits for will take long: a voice still to be cloned or used, or none.
bool replyIsSlow(const npcs::NPC& npc) {
  // engine refers into the config, so c has to stay in scope as long as engine is used.
  ConfigRef c = C();
  const std::string& engine = c->TTSEngine;
  if (engine == "off") return true;
  // Not a plain query: without a clone, clonedVoiceReady starts one in the background.
  if ((engine == "inworld" || engine == "elevenlabs") && c->VoiceCloning && !clonedVoiceReady(engine, npc).empty())
    return true;
  if ((engine == "qwen3tts" || (engine == "pockettts" && speech::pocketCloneOn())) && !referenceFor(npc).Key.empty())
    return true;
  return false;
}

}  // namespace

std::string gameLineFor(const std::string& spoken, const std::string& tone) {
  const std::string mode = C()->GameLines;
  if (mode != "short" && mode != "all") return {};
  std::string_view text = trimSpace(spoken);
  const bool all = mode == "all";
  const bool shortLine = wordCount(text) <= 8;
  const auto& regexes = phraseRegexes();
  for (std::size_t i = 0; i < regexes.size(); ++i) {
    if (!regexes[i].find(text)) continue;
    if (all || shortLine) return std::string(kPhraseRules[i].context);
    // Reached only in "short" mode with more than 8 words. The first matching rule settles it:
    // "thanks for coming all the way out here today" has 9 words and gives "", but GENERIC_THANKS
    // in "all" mode.
    break;
  }
  if (!all) return {};
  const std::string face = speech::toneOf(tone).Face;
  if (face == "angry") return "GENERIC_INSULT_HIGH";
  if (face == "happy" || face == "flirty") return "GENERIC_HOWS_IT_GOING";
  if (face == "scared") return "GENERIC_FRIGHTENED_HIGH";
  // In "all" mode the answer is never empty: a line without a matching phrase or face ends here.
  return "CHAT_STATE";
}

void expectGameLine(const std::string& id) {
  auto& state = gameLineState();
  std::lock_guard lock(state.mutex);
  // A second request for the same person replaces the time, so two requests before a line is heard
  // still give a single true.
  state.expected[id] = clock().now();
}

bool wasGameLine(const std::string& id) {
  auto& state = gameLineState();
  std::lock_guard lock(state.mutex);
  auto it = state.expected.find(id);
  if (it == state.expected.end() || clock().now() - it->second >= kGameLineFresh) return false;
  state.expected.erase(it);
  return true;
}

std::string bridgeBark(const Snapshot& world, const Ped& ped, std::optional<SystemTime> previous, SystemTime now) {
  // The checks run from most to least urgent, and only the greeting looks at the previous time. A
  // calm person last addressed 100 s ago gives "", one addressed 200 s ago gives GENERIC_HI.
  if (ped.Rel > 3 || ped.Combat) return "GENERIC_CURSE_MED";
  if (ped.Flee) return "GENERIC_FRIGHTENED_MED";
  if (world.PlayerState.Armed || world.PlayerState.Shooting) return "GENERIC_SHOCKED_MED";
  if (!previous || now - *previous > kGreetingGap) return "GENERIC_HI";
  return {};
}

void bridgeLine(const Snapshot& world, const npcs::NPC& npc, const Ped& ped) {
  if (!C()->BridgeLines || ped.PC != 0 || ped.Prot || ped.Veh) return;
  // Asked after the cheap checks, since this can start a clone.
  if (!replyIsSlow(npc)) return;
  const SystemTime now = clock().now();
  std::optional<SystemTime> previous;
  {
    auto& state = bridgeState();
    std::lock_guard lock(state.mutex);
    // One entry per person ever addressed would grow for the whole run; past the greeting gap an entry
    // decides nothing.
    std::erase_if(state.last, [&](const auto& entry) { return now - entry.second > kGreetingGap; });
    if (auto it = state.last.find(npc.Key); it != state.last.end()) previous = it->second;
    // The time is renewed even when no bark follows, so a person addressed every 60 s is greeted
    // once and not again until more than 180 s pass in silence. The old time has to be read before
    // this.
    state.last[npc.Key] = now;
  }
  std::string bark = bridgeBark(world, ped, previous, now);
  if (bark.empty()) return;
  sendCmd(cmd::bark(ped.ID, bark));
  writeSessionLog("turn", npc.Name + ": bridge line " + bark);
}

std::size_t bridgeTimesKept() {
  auto& state = bridgeState();
  std::lock_guard lock(state.mutex);
  return state.last.size();
}

}  // namespace corvane::voices
