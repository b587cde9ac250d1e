// One Game Master scene, inside its speech turn.
#include <algorithm>

#include <fmt/format.h>

#include "program/ai/calllog.h"
#include "program/ai/i18n.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/ai/scene.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/ambient.h"
#include "program/dialogue/companions_port.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/gamemaster.h"
#include "program/dialogue/gamemaster_state.h"
#include "program/dialogue/guardrails.h"
#include "program/dialogue/nearby.h"
#include "program/dialogue/phone_guard.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/memory/thoughts.h"
#include "program/npcs/namesknown.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/replying.h"
#include "program/npcs/schedule.h"
#include "program/persona/dialect.h"
#include "program/persona/familiarity.h"
#include "program/persona/manner.h"
#include "program/persona/persona_text.h"
#include "program/persona/quickbio.h"
#include "program/persona/roles.h"
#include "program/speech/utterances.h"
#include "program/templates/prompts.h"
#include "program/speech/roleplay.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

// Compared with the result of toPlayer in storyCharacterNear; a person at exactly this distance
// still counts as near.
constexpr double kStoryCharacterRange = 20;

// Both speaking marks, released however the scene ends.
struct Marks {
  // Ids claimed through this object and not yet released; an id that was refused never gets in
  // here.
  std::vector<std::string> held;
  // Records the id only after the claim succeeded, so the destructor cannot release a mark that
  // some other reply holds.
  bool take(const std::string& id) {
    if (!npcs::claimReply(id)) return false;
    held.push_back(id);
    return true;
  }
  // Runs on each early return of gmConversation as well. If the first person was claimed and the
  // second refused, the first is given back here.
  ~Marks() {
    for (const auto& id : held) npcs::releaseReply(id);
  }
};

// A record copy that has a name: a person still called "someone" is made from the world first.
npcs::NPC recordOf(const std::string& id) {
  // The first copy can't show what getNPC changes in the store, so a second copy is taken after
  // the call. The result of getNPC itself isn't needed.
  npcs::NPC npc = npcs::npcSnapshot(id);
  if (npc.Name == "someone") {
    (void)npcs::getNPC(id);
    npc = npcs::npcSnapshot(id);
  }
  return npc;
}

// Builds one person's part of the scene prompt: bio and present state first, then whichever extras
// have text, one after another. otherID is the partner, needed for what this person can tell about
// them by looking.
std::string profileOf(const Snapshot& world, const npcs::NPC& self, const Ped& ped, const std::string& otherID) {
  std::string out = persona::bioText(self) + "\nRight now: " + pedState(ped);
  std::vector<std::string> extra;
  if (std::string seen = npcs::targetPublicText(ped.ID, otherID); !seen.empty())
    extra.push_back("What they can tell about the other one: " + seen);
  if (std::string usual = npcs::scheduleText(&world, self); !usual.empty())
    extra.push_back("Their usual day:\n" + usual);
  // The text addresses the person as "you", while this profile describes them to the model in the
  // third person, so the first "You're" becomes "They're". The 6 is the length of "You're".
  if (std::string away = npcs::unfamiliarText(self, ped); !away.empty()) {
    if (auto at = away.find("You're"); at != std::string::npos) away.replace(at, 6, "They're");
    extra.push_back(away);
  }
  if (!extra.empty()) {
    out += "\n";
    for (std::size_t i = 0; i < extra.size(); ++i) out += (i ? "\n" : "") + extra[i];
  }
  return out;
}

// Reads and clears the request under one lock, so a request is handed out once even if two callers
// come together.
std::optional<gmTopicRequest> takeRequest() {
  auto& gm = gameMasterState();
  std::lock_guard lock(gm.requestMutex);
  return std::exchange(gm.request, std::nullopt);
}

// Returns a copy, so the caller can go through the lines after the lock is gone. An unknown pair
// gives an empty list and, unlike addPairLine, creates no entry.
std::vector<std::string> pairLines(const std::string& key) {
  auto& gm = gameMasterState();
  std::lock_guard lock(gm.historyMutex);
  auto it = gm.history.find(key);
  return it == gm.history.end() ? std::vector<std::string>{} : it->second.lines;
}

// Creates the pair's entry on its first line. The time stamp is what trimHistories later uses to
// tell old histories from live ones.
void addPairLine(const std::string& key, std::string line) {
  auto& gm = gameMasterState();
  std::lock_guard lock(gm.historyMutex);
  auto& entry = gm.history[key];
  entry.lines.push_back(std::move(line));
  entry.used = clock().steadyNow();
}

// The pair's history cut to its last lines; histories unused for long, and the oldest past the bound, go.
void trimHistories(const std::string& key) {
  auto& gm = gameMasterState();
  std::lock_guard lock(gm.historyMutex);
  const SteadyTime now = clock().steadyNow();
  auto& entry = gm.history[key];
  // Stamped before the clean-up below, so the pair that has just talked is neither too old nor the
  // least recently used of several.
  entry.used = now;
  if (entry.lines.size() > kPairHistoryLines)
    entry.lines.erase(entry.lines.begin(), entry.lines.end() - static_cast<std::ptrdiff_t>(kPairHistoryLines));
  std::erase_if(gm.history, [&](const auto& e) { return now - e.second.used > kPairHistoryKept; });
  // Runs after the removal by age, so a history still in use goes only when the expired ones
  // weren't enough to get below the bound.
  while (gm.history.size() > kPairHistories) {
    auto oldest = std::min_element(gm.history.begin(), gm.history.end(),
                                   [](const auto& x, const auto& y) { return x.second.used < y.second.used; });
    gm.history.erase(oldest);
  }
}

// Passes over entries whose PC is 0 and people who follow or guard, by the flags in the world
// snapshot and then by those in the stored record. The cheap snapshot tests come first, so a
// record is copied only for those who pass them.
bool storyCharacterNear(const Snapshot& world) {
  for (const Ped& p : world.Peds) {
    if (p.PC == 0 || p.Follower || p.Guard) continue;
    npcs::NPC npc = npcs::npcSnapshot(p.ID);
    if (npc.Following || npc.Guard) continue;
    if (toPlayer(p, world.PlayerState) <= kStoryCharacterRange) return true;
  }
  return false;
}

// Either a player turn is running or this scene's own turn was cancelled. A null turn is allowed
// and simply can't be cancelled.
bool playerCutIn(const std::shared_ptr<SpeechTurn>& turn) {
  return playerTurnsRunning() > 0 || (turn && turn->isCancelled());
}

}  // namespace

// Returns false only while nothing has been started: no world, a story character near, or no pair
// to choose from. From the claim on it returns true, even if the scene ends without a word, so
// true doesn't mean that somebody spoke.
bool gmConversation(const std::shared_ptr<SpeechTurn>& turn) {
  SnapshotPtr world = currentWorld();
  if (!world || storyCharacterNear(*world)) return false;
  std::vector<gmPair> pairs = gmPairs(*world);
  if (pairs.empty()) return false;
  // Chance picks among the first three pairs at most, so the order in which gmPairs returns them
  // matters; with two pairs only those two take part.
  gmPair pick = pairs[randomBelow(std::min<std::size_t>(3, pairs.size()))];
  std::string topic;
  // Taken only now that a pair exists, so the early returns above leave a waiting request in
  // place. The two ids may match in either order, and a match replaces the random pick.
  if (auto request = takeRequest()) {
    topic = request->topic;
    for (const gmPair& p : pairs) {
      if ((p.a->ID == request->a && p.b->ID == request->b) || (p.a->ID == request->b && p.b->ID == request->a)) {
        pick = p;
        break;
      }
    }
  }
  const Ped pedA = *pick.a, pedB = *pick.b;
  const std::string idA = pedA.ID, idB = pedB.ID;
  Marks marks;
  // Both people must be free. When the second claim fails, marks goes out of scope and frees the
  // first.
  if (!marks.take(idA) || !marks.take(idB)) return true;
  // Comes before the records are copied below, because a copy taken earlier would not show a bio
  // added meanwhile.
  persona::ensureQuickBio(idA, 3s);
  persona::ensureQuickBio(idB, 3s);
  npcs::NPC a = recordOf(idA), b = recordOf(idB);
  const std::string label = a.Name + " & " + b.Name;
  ConfigRef config = C();
  const std::string heard = dialogueText(heardAround(8, 10min, pedA.X, pedA.Y, pedA.Z));
  const std::string scene = ai::sceneDescription();
  const std::string recent = events::eventLines(events::recentEvents("", 6));
  const std::string worldText = worldContext(world.get());
  const std::stop_token stopping = Program::current().stopToken();

  // The planning call is made only when no topic was requested. If it fails, the topic stays empty
  // and the scene goes on without one.
  if (topic.empty() && ai::roleUsable("gamemaster_evaluation")) {
    Json plan = {{"World", worldText},
                 {"Scene", scene},
                 {"Events", recent},
                 {"Heard", heard},
                 {"A", npcs::describePersona(a) + "; " + pedState(pedA)},
                 {"B", npcs::describePersona(b) + "; " + pedState(pedB)}};
    auto answer = ai::chatMin("gamemaster_evaluation", {{"user", templates::renderPrompt("gm_plan", plan), false}},
                              label, 0, stopping);
    if (answer) {
      std::string said(trimSpace(*answer));
      // Changing only ASCII letters byte for byte keeps both strings the same length, so a
      // position found in upper also fits said. For "Topic: the heat" the match is at 0, and the
      // text from 6 on, trimmed, gives "the heat" in its original case.
      std::string upper = said;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      // The model may decline; both marks are then released and nothing is spoken.
      if (upper.starts_with("NONE")) {
        publish("gm", "Game Master", "No scene between " + a.Name + " and " + b.Name);
        return true;
      }
      if (auto at = upper.find("TOPIC:"); at != std::string::npos) topic = std::string(trimSpace(said.substr(at + 6)));
    }
  }
  publish("gm", "Game Master", "Scene: " + a.Name + " and " + b.Name + (topic.empty() ? "" : " — " + topic));

  // The ids stay in A, B order because the stored lines carry "A: " and "B: " prefixes that mean
  // something only in that order.
  const std::string pairKey = idA + idB;
  std::string history;
  for (const auto& line : pairLines(pairKey)) history += (history.empty() ? "" : "\n") + line;
  // Never below 2, so the upper limit can't fall under the MinLines value given to the prompt. The
  // same limit is passed to parseGMLines.
  const std::int64_t maxLines = std::max<std::int64_t>(2, config->GMMaxLines);
  Json vars = {{"Setting", templates::renderPrompt("setting")},
               {"Player", npcs::playerName()},
               {"World", worldText},
               {"Scene", scene},
               {"Events", recent},
               {"Heard", heard},
               {"A", profileOf(*world, a, pedA, idB)},
               {"B", profileOf(*world, b, pedB, idA)},
               {"Topic", topic},
               {"MannerA", persona::mannerFor(idA, a)},
               {"MannerB", persona::mannerFor(idB, b)},
               {"History", history},
               {"MinLines", 2},
               {"MaxLines", maxLines},
               {"ThoughtsOn", config->Thoughts},
               {"Familiarity", persona::familiarityText(idA, idB)},
               {"Place", persona::placeMood(pedA)}};
  std::vector<ai::Msg> messages = {{"user", templates::renderPrompt("gm_conversation", vars), false}};
  // The name is masked only if neither of the two knows it; one person who knows it is enough to
  // leave the prompt as it is.
  if (!npcs::knowsPlayerName(idA) && !npcs::knowsPlayerName(idB)) messages = npcs::maskPlayerName(idA, messages);
  auto reply = ai::chatL("default", messages, label, stopping);
  if (!reply) {
    publish("system", "", "Game Master AI error: " + reply.error().message);
    return true;
  }
  // Looked up by the label the reply was requested with, and attached to each speech event so that
  // a line can be traced to its call.
  const std::int64_t call = ai::lastCallFor(label);
  std::vector<gmLine> lines = parseGMLines(*reply, static_cast<std::size_t>(maxLines));
  if (lines.empty()) return true;
  // The pass works on its own line type, so the speakers are turned into "A" and "B" and back. Its
  // result replaces the parsed lines completely.
  if (config->DialectPass && config->TranslatorScenes) {
    std::vector<persona::SceneLine> scene;
    for (const auto& l : lines) scene.push_back({l.b ? "B" : "A", l.text, l.tone, l.thought});
    scene = persona::dialectGM(idA, idB, scene, a, b);
    lines.clear();
    for (auto& s : scene)
      lines.push_back({s.Speaker == "B", std::move(s.Text), std::move(s.Tone), std::move(s.Thought)});
  }
  portOf<CompanionsPort>()->applyTalkPackage(idA, idB);
  portOf<CompanionsPort>()->applyTalkPackage(idB, idA);
  for (const gmLine& l : lines) {
    // Checked before each line, so a player who starts talking ends the scene between two lines.
    // Lines already said stay in the histories, and the closing steps after the loop still run.
    if (playerCutIn(turn) || stopping.stop_requested()) break;
    const std::string& speaker = l.b ? idB : idA;
    const std::string& listener = l.b ? idA : idB;
    portOf<CompanionsPort>()->applyTalkPackage(speaker, listener);
    // Copied afresh for each line, so the filters see what this speaker said earlier in the same
    // scene.
    npcs::NPC record = npcs::npcSnapshot(speaker);
    // The filters must run before addHistory: they judge the text against the speaker's own
    // earlier lines, and a line stored first would count against itself.
    std::string text = tameFillers(l.text, record);
    text = tameSpanish(text, npcs::npcSnapshot(speaker));
    text = stripSpokenNumber(text, "", npcs::npcSnapshot(speaker));
    text = speech::capRoleplay(text, npcs::npcSnapshot(speaker));
    // The filters can remove a whole line, for example one that was only a pet name; it is then
    // neither stored nor spoken.
    if (trimSpace(text).empty()) continue;
    // A shout must end in an exclamation mark. Weaker endings are peeled off first, so "Get out.."
    // becomes "Get out!" and "Really?" becomes "Really!".
    const bool shout = speech::volumeOf(l.tone, false) == "shout";
    if (shout && !text.ends_with("!")) {
      while (!text.empty() && std::string_view(".?, ").find(text.back()) != std::string_view::npos) text.pop_back();
      text += "!";
    }
    const std::string name = record.Name;
    // Both people remember the line under the speaker's name. The filters find a person's own
    // lines by that name, so it must be the one from the record.
    npcs::addHistory(speaker, name, text);
    npcs::addHistory(listener, name, text);
    addDialogue(speaker, listener, text, "gm");
    if (!l.thought.empty()) memory::keepThought(speaker, l.thought, text, listener);
    addPairLine(pairKey, (l.b ? "B: " : "A: ") + text);
    publish("speech", name, text, Json{{"gm", true}, {"call", call}});
    // Runs beside the speech, so reactions to the shout needn't wait for the line to end. The
    // strings are captured by value because the task may outlive this loop step.
    if (shout)
      runInBackground("sceneShoutHeard",
                      [speaker, listener, text](std::stop_token) { shoutHeard(speaker, listener, text); });
    speech::sayToneAndWait(speaker, name, text, l.tone, record, stopping);
  }
  trimHistories(pairKey);
  npcs::addMemory(idA, "chatted with " + b.Name);
  npcs::addMemory(idB, "chatted with " + a.Name);
  return true;
}

}  // namespace corvane::dialogue
