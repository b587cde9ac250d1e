/*
 * Lets nearby companions start a topic by themselves. On a tick that finds a quiet moment, agTick
 * hands at most one due lens to a background model call, and agAsk turns the reply into a topic, a
 * buried entry and possibly an open proposal before it queues the speaking turn. agContext then
 * supplies the stored direction as that companion's private context, while agJudge later drops
 * proposals that were answered or grew too old. All shared state sits in one Agency behind one
 * mutex; code that also needs the chain takes holdChain() first and the mutex second.
 */
#include "program/plugins/plugin_agency.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "platform/files.h"
#include "program/ai/llm.h"
#include "program/base/background.h"
#include "program/base/damaged.h"
#include "program/base/hub.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/chains/chains.h"
#include "program/companions/restoring/restoring.h"
#include "program/config/config.h"
#include "program/dialogue/ambient.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/memory/knowledge.h"
#include "program/memory/relations.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/meetings.h"
#include "program/npcs/npcstore.h"
#include "program/persona/persona_text.h"
#include "program/phone/meetings.h"
#include "program/speech/utterances.h"
#include "program/templates/prompts.h"
#include "program/vehicles/rides.h"
#include "program/vehicles/visit.h"

namespace corvane::plugins {
namespace {

using namespace std::chrono_literals;

// The list keeps more than a prompt shows: 60 entries are stored, but only the newest 30 go into
// an ask.
constexpr std::size_t kBuriedKept = 60, kBuriedShown = 30;
// A topic stays in the companion's context for 4 minutes and open proposals are judged at most
// every 4 minutes. The one-hour limit is only applied while a judgement's reply is being handled.
constexpr std::chrono::seconds kTopicLife = 240s, kResolveEvery = 240s, kProposalLife = 1h;

// One thing a companion was told to bring up. agAsk stores the same value under topics and, when
// it is a proposal, in proposals as well; the two copies expire independently. NPC holds the
// entity id, while Name and Lens hold display text.
struct AgTopic {
  std::string NPC, Name, Lens, Direction;
  bool Proposal = false;
  Time At{};
  std::string Resolved{};
  std::uint64_t seq = 0;  // tells the proposals apart across a judgement
};

// Outcome counts per lens: carried counts asks that produced a topic, quiet those that produced
// none. They live in memory only.
struct AgStats {
  int carried = 0, quiet = 0;
};

// The on-disk form of the store. Only the buried list is written; topics, proposals, clocks and
// counts are not part of the file.
struct AgFileRecord {
  std::vector<std::string> Buried;
  static constexpr auto jsonFields() { return std::tuple{field("Buried", &AgFileRecord::Buried)}; }
};

// The mutex is not recursive, so helpers whose names end in Held, and agBury, expect the caller to
// hold it and must not lock it again.
struct Agency {
  std::mutex mutex;                       // agMu: guards every field below and the store file's writes
  std::map<std::string, AgTopic> topics;  // entity id -> what is on that companion's mind
  std::vector<AgTopic> proposals;         // waiting for the player's answer
  // Both maps are keyed by lens ID. A lens missing from nextAsk is due at once, and one missing
  // from cooldown is not resting.
  std::map<std::string, Time> nextAsk, cooldown;
  std::map<std::string, AgStats> stats;
  // Keyed by entity id: when that companion last had a topic land. agTick uses it for the
  // per-person gap.
  std::map<std::string, Time> lastNPC;
  // lastCue moves only when a topic lands, so a quiet ask does not start the party-wide gap. A
  // zero time means it has not happened yet, which since() treats as infinitely long ago.
  Time lastCue{}, lastActivity{}, lastResolve{};
  // True from just before agTick launches an ask until agAsk ends, which keeps two asks from
  // running at once.
  bool asking = false;
  std::uint64_t seq = 0;
  std::vector<std::string> buried;  // oldest first, at most 60
  // While false, the next reader or writer of the list loads the file first, so an empty list in
  // memory is not mistaken for an empty store.
  bool buriedLoaded = false;
  bool fileProtected = false;  // unreadable and could not be kept aside: never written over
};
Agency& agency() { return part<Agency>(); }

// Each row is ID, display name, question. The ID is also the key for clocks and counts and,
// prefixed with "lens_", the name of the on/off setting, so changing one means changing the
// setting too. "activity" is additionally compared by literal in agTick and agAsk. Row order
// matters: the first due lens wins the tick.
const char* const kBuiltIn[][3] = {
    {"aspiration", "Stories",
     "Does one of them have a story from their own life worth telling now, prompted by where you are or what just "
     "happened: something funny, wild, embarrassing or touching that happened to them or someone they know?"},
    {"observation", "Observation",
     "Does one of them notice something around you worth pointing out or remarking on: the place, a person, a car, "
     "something odd or funny going on, a memory the place brings back?"},
    {"relationship", "Relationship",
     "Is something in how one of them feels about someone present (the player or another companion) worth saying "
     "now: gratitude, a grudge, attraction, worry?"},
    {"activity", "Activity",
     "Did the player mention a plan in the recent conversation, and does one of them have something to add to THAT "
     "plan (an idea for it, something they know about the place, how to go about it)? If the player hasn't mentioned "
     "a plan: none."},
    {"curiosity", "Curiosity",
     "Does one of them have a genuine question about the player: their past, what they're up to, why they did "
     "something?"},
};

// Reads the buried list of the current chain (under agMu). An unreadable file is kept aside.
void loadBuriedHeld(Agency& a) {
  // Set before reading, so a missing or damaged file counts as loaded with an empty list and is
  // not read again on every call.
  a.buriedLoaded = true;
  a.fileProtected = false;
  a.buried.clear();
  const auto path = agFile();
  removeStaleTemporary(path);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  AgFileRecord file;
  std::string problem;
  if (auto text = platform::readWholeFile(path); !text) problem = "unreadable";
  else if (auto decoded = decodeJson(*text, file); !decoded) problem = decoded.error().message;
  if (problem.empty()) {
    a.buried = std::move(file.Buried);
    // Trims from the front because the oldest entries come first: a file with 75 entries loses its
    // first 15.
    if (a.buried.size() > kBuriedKept) a.buried.erase(a.buried.begin(), a.buried.end() - kBuriedKept);
    return;
  }
  // Once the damaged file has been moved, its path is free and the next save starts a fresh list
  // there. If the move fails, fileProtected turns saves off so the damaged data is not
  // overwritten.
  if (auto aside = moveDamagedAside(path, "plugin_agency"); aside) {
    logf("agency: {} could not be read ({}); kept as {}", path.string(), problem, aside->filename().string());
  } else {
    a.fileProtected = true;
    logf("agency: {} could not be read ({}) nor kept aside; it is left as it is and not saved over", path.string(),
         problem);
  }
}

Result<void> saveBuriedHeld(const Agency& a) {
  // Reports success without writing, so callers carry on with the list in memory and log no error
  // on each burial.
  if (a.fileProtected) return {};
  AgFileRecord file{a.buried};
  auto text = encodeJson(file, JsonStyle{.indent = 1, .numbers = JsonStyle::Numbers::Go, .escapeHtml = true});
  if (!text) return std::unexpected(text.error());
  return platform::writeFileAtomic(agFile(), *text);
}

// Under agMu, with the chain held.
void agBury(Agency& a, const std::string& name, const std::string& direction) {
  if (!a.buriedLoaded) loadBuriedHeld(a);
  a.buried.push_back(name + ": " + truncate(direction, 220));
  if (a.buried.size() > kBuriedKept) a.buried.erase(a.buried.begin(), a.buried.end() - kBuriedKept);
  if (auto saved = saveBuriedHeld(a); !saved) logf("agency: {}", saved.error().message);
}

// Formats the newest entries as bullets, oldest of them first. With 45 buried topics, from is 15
// and entries 15 to 44 are shown. The caller must have loaded the list already, since this does
// not load it.
std::string buriedTextHeld(const Agency& a) {
  if (a.buried.empty()) return "(none yet)";
  std::string out;
  const std::size_t from = a.buried.size() > kBuriedShown ? a.buried.size() - kBuriedShown : 0;
  for (std::size_t i = from; i < a.buried.size(); ++i) {
    if (!out.empty()) out += "\n";
    out += "- " + a.buried[i];
  }
  return out;
}

// A zero time yields the largest Duration, so something that never happened passes every "long
// enough ago" test without a special case.
Duration since(const Time& t, const Time& now) { return t.isZero() ? Duration::max() : Duration(now.at() - t.at()); }

// The model's JSON object in a reply: the span from the first "{" to the last "}"; null when it does not read.
Json replyObject(const std::string& reply) {
  const auto open = reply.find('{'), close = reply.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return nullptr;
  // The third argument turns exceptions off: malformed text gives a discarded value, which is not
  // an object and so becomes null below.
  Json j = Json::parse(reply.substr(open, close - open + 1), nullptr, false);
  return j.is_object() ? j : Json(nullptr);
}

// Looks a key up without regard to ASCII case in the object, so "Speaker" matches "speaker". The
// name passed in must already be lower case. Null or other non-object values give nullptr, which
// lets callers pass a failed replyObject result straight in.
const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (lowerAscii(it.key()) == name) return &it.value();
  return nullptr;
}

// A destination from the map waypoint is a location text ("near Cafe Oye (Little Cuba), outdoors", or the bare
// map position where the game gives no place names), not a place's name: the trip goes to a spot there, and
// the indoors/outdoors tail and the missing-file note are for the player's own view, not the trip's.
std::string toDestination(std::string_view dest) {
  // These prefixes are what tells a location text from a place name. "near Cafe Oye (Little Cuba),
  // outdoors" becomes " to a spot near Cafe Oye (Little Cuba)", while "Cafe Oye" becomes " to Cafe
  // Oye".
  const bool located = dest.starts_with("at ") || dest.starts_with("near ") || dest.starts_with("somewhere ");
  if (!located) return " to " + std::string(dest);
  for (std::string_view tail : {", outdoors", ", indoors"})
    if (dest.ends_with(tail)) dest.remove_suffix(tail.size());
  if (const auto note = dest.find(" (no place data"); note != std::string_view::npos) dest = dest.substr(0, note);
  return " to a spot " + std::string(dest);
}

// Tells the model about a ride in progress so that it doesn't suggest a different outing in the
// middle of one. Empty when there is no ride, so askPrompt can append it unconditionally.
std::string rideBlock(const std::string& player) {
  vehicles::RidePtr ride = vehicles::playerRideNow();
  if (!ride) return "";
  std::string dest;
  bool hasDest = false;
  {
    // The ride's fields are copied out under the rides lock, and the text is built after releasing
    // it.
    std::lock_guard lock(vehicles::ridesLock());
    dest = ride->DestName;
    hasDest = ride->HasDest && !dest.empty();
  }
  std::string out = "\nAlready in progress: driving " + player +
                    (hasDest ? toDestination(dest) + " right now" : " somewhere right now");
  out += ". Whatever comes up should fit that trip (conversation, catching up, something on their mind); don't propose "
         "another activity or destination until the trip is over.";
  return out;
}

// Builds the whole prompt for one lens. It calls agBuriedText, which takes the chain and agMu, so
// the caller must hold neither. Without a world snapshot the player's position is unknown, and the
// conversation section keeps its placeholder.
std::string askPrompt(const AgLens& lens, const std::string& companions, const std::string& player) {
  SnapshotPtr world = currentWorld();
  std::string heard = "(nothing said nearby recently)";
  if (world) {
    const Player& p = world->PlayerState;
    heard = dialogue::dialogueText(dialogue::heardAround(10, 10min, p.X, p.Y, p.Z));
  }
  std::string text = templates::renderPrompt("setting");
  text +=
      fmt::format("\n\nYou decide whether one of {}'s companions brings something up on their own right now.", player);
  text += fmt::format("\n\nLens ({}): {}", lens.Name, lens.Question);
  text += "\n\n## Companions\n" + companions;
  text += "\n\n## Where and when\n" + dialogue::worldContext(world.get()) + rideBlock(player);
  text += "\n\n## Recent conversation\n" + heard;
  text += "\n\n## Recent events\n" + events::eventLines(events::recentEvents("", 5));
  text += "\n\n## Buried topics (already raised; by ANYONE, never again)\n" + agBuriedText();
  // A plain literal rather than a format string, so the braces of the JSON example need no
  // doubling. The three keys must match those agAsk looks up.
  text +=
      "\n\nReply with JSON only: {\"speaker\": \"<their exact name, or none>\", \"direction\": \"<a private stage "
      "direction for them, in the second person: what is on their mind and why now>\", \"proposal\": <true when they "
      "will propose doing something, else false>}";
  text += fmt::format(
      "\n\nRules:\n- Companions are talkative; usually one of them has something (from their bio, the relationship, "
      "the place or the moment). Answer none only when nothing at all fits.\n- Things they did lately are done; don't "
      "repeat them.\n- Being together is the point: never their own errand, food, drinks or going somewhere else; only "
      "what builds on a plan {0} brought up.\n- Never a question whose answer they already have or one they already "
      "asked, and no plan right after another one (if they just made plans, answer none).\n- Never a buried topic or a "
      "rewording of one, by anyone.\n- A proposal is a question or suggestion {0} can turn down: nobody assumes {0} "
      "agreed or owes anything, and nobody feels guilty or awkward about {0} waiting.",
      player);
  return text;
}

// Runs in the background for one lens: asks the model who speaks and about what, records the
// outcome under the locks, then queues the turn. The slow model call happens with no lock held.
void agAsk(PluginPtr plugin, AgLens lens, std::vector<Ped> candidates, std::stop_token stop) {
  // Clears the asking flag on every way out, including the quiet return. It is declared first and
  // so destroyed last, after the inner block has released agMu, which the destructor locks again.
  struct Done {
    ~Done() {
      std::lock_guard lock(agency().mutex);
      agency().asking = false;
    }
  } done;
  const std::string player = npcs::playerName();
  std::string lines;
  std::map<std::string, std::string> byName;
  for (const Ped& ped : candidates) {
    const npcs::NPC npc = npcs::npcSnapshot(ped.ID);
    std::string bio = persona::bioText(npc);
    // Newlines are flattened so each bio stays a single bullet in the companion list.
    std::replace(bio.begin(), bio.end(), '\n', ' ');
    if (!lines.empty()) lines += "\n";
    lines += fmt::format("- {}: {}", npc.Name, truncate(bio, 400));
    const std::string known = memory::playerKnownText(npc);
    // Walks the known facts line by line, dropping blank ones and indenting the rest so they read
    // as belonging to the companion above.
    for (std::string_view rest = known; !rest.empty();) {
      const auto nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      if (!trimSpace(line).empty()) lines += "\n  " + std::string(line);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    // The model answers with a name, so this maps it back to an entity id, ignoring case and
    // surrounding spaces. If two candidates share a name, the later one is chosen.
    byName[lowerAscii(trimSpace(npc.Name))] = ped.ID;
  }
  const std::string prompt = askPrompt(lens, lines, player);
  std::string speakerName, direction;
  bool proposal = false;
  // A failed call leaves the name and direction empty and is then handled like an answer of none.
  // Members of the wrong JSON type are ignored in the same way.
  if (auto reply =
          ai::chatMin("default", {ai::Msg{.Role = "user", .Content = prompt}}, "Agency: " + lens.Name, 0, stop)) {
    const Json j = replyObject(*reply);
    if (const Json* s = member(j, "speaker"); s && s->is_string()) speakerName = s->get<std::string>();
    if (const Json* d = member(j, "direction"); d && d->is_string()) direction = d->get<std::string>();
    if (const Json* p = member(j, "proposal"); p && p->is_boolean()) proposal = p->get<bool>();
  }
  std::string speaker;
  if (auto it = byName.find(lowerAscii(trimSpace(speakerName))); it != byName.end()) speaker = it->second;
  // Only an ask without a recognised speaker can be forced; a known speaker with an empty
  // direction stays quiet. With forcing at 0.1 about one such ask in ten picks a random candidate,
  // and at 0 none does. The activity lens is excluded, so no plan is made up this way.
  if (speaker.empty() && lens.ID != "activity" && !candidates.empty() && randomUnit() < plugin->num("forcing")) {
    speaker = candidates[randomBelow(candidates.size())].ID;
    direction = "Something about " + lowerAscii(lens.Name) + " has been on your mind; bring it up.";
  }
  direction = std::string(trimSpace(direction));
  const std::string name = speaker.empty() ? std::string() : npcs::npcName(speaker);
  {
    // The chain is held through the burial because agBury writes into the chain's folder.
    // Everything for the topic is recorded in this one block, so other threads see either all of
    // it or none.
    auto held = holdChain();
    Agency& a = agency();
    std::lock_guard lock(a.mutex);
    if (speaker.empty() || direction.empty()) {
      ++a.stats[lens.ID].quiet;
      return;
    }
    const Time now = timeNow();
    ++a.stats[lens.ID].carried;
    if (lens.ID == "activity") a.lastActivity = now;
    AgTopic topic{speaker, name, lens.Name, direction, proposal, now, "", ++a.seq};
    a.topics[speaker] = topic;
    agBury(a, name, direction);
    if (proposal) a.proposals.push_back(topic);
    // The setting is in minutes and may be fractional, hence the conversion through double
    // seconds: 15 becomes 900 seconds from now.
    a.cooldown[lens.ID] = Time(now.at() + std::chrono::duration_cast<SystemTime::duration>(
                                              std::chrono::duration<double>(plugin->num("cooldown_min") * 60)));
    a.lastCue = now;
    a.lastNPC[speaker] = now;
  }
  publish("gm", "Agency", fmt::format("{} ({}): {}", name, lens.Name, direction));
  // The trigger deliberately carries no direction. The companion gets that from agContext, which
  // reads topics, so the topic has to be stored before this turn is requested.
  const std::string trigger = "(Something's on your mind and you bring it up now, in your own words, to " + player +
                              ". Don't announce it; just start talking. If it's a suggestion, ask: they haven't agreed "
                              "to anything yet.)";
  dialogue::requestSpeak(dialogue::kDirected, "agency", trigger, 0,
                         [speaker, trigger](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                           dialogue::npcRespondT(speaker, "player", trigger, 1, turn);
                         });
}

// Asks the model what became of each open proposal and removes the settled ones. It works on the
// copy taken by agResolve, since the live list can change while the model answers.
void agJudge(std::vector<AgTopic> open, std::stop_token stop) {
  std::string message = "Recent conversation:\n";
  const auto recent = dialogue::recentDialogueState(30);
  for (std::size_t i = 0; i < recent.size(); ++i) message += (i ? "\n" : "") + recent[i];
  message += "\n\nOpen proposals:\n";
  for (std::size_t i = 0; i < open.size(); ++i)
    message += fmt::format("{}{}. {} proposed: {}", i ? "\n" : "", i + 1, open[i].Name, open[i].Direction);
  message += "\n\nFor each, did it happen, was it refused, or is it still open? Reply JSON only: {\"1\": "
             "\"happened|refused|open\", ...}";
  auto reply = ai::chatMin("meta", {ai::Msg{.Role = "user", .Content = message}}, "Agency resolve", 400, stop);
  // Without a reply no proposal leaves, not even by age; a later round tries again.
  if (!reply) return;
  const Json answers = replyObject(*reply);
  const Time now = timeNow();
  std::lock_guard lock(agency().mutex);
  Agency& a = agency();
  std::vector<std::uint64_t> leaving;
  for (std::size_t i = 0; i < open.size(); ++i) {
    std::string answer;
    // The prompt numbers proposals from 1, so key "1" belongs to open[0].
    if (const Json* v = member(answers, std::to_string(i + 1)); v && v->is_string()) answer = v->get<std::string>();
    // Only these two exact words settle a proposal. Any other answer, a missing one included,
    // keeps it open until it is more than an hour old.
    if (answer == "happened" || answer == "refused" || since(open[i].At, now) > kProposalLife) {
      leaving.push_back(open[i].seq);
      logf("agency: {}'s proposal left the open list as {}", open[i].Name, quote(answer));
    }
  }
  // Matches by seq instead of position, because proposals may have been added since the copy was
  // made. If the copy held seq 4 and 7 and the reply is {"1": "refused"}, seq 4 leaves and 7 stays
  // unless it has expired.
  std::erase_if(a.proposals,
                [&](const AgTopic& t) { return std::find(leaving.begin(), leaving.end(), t.seq) != leaving.end(); });
}

// Starts a judgement when proposals are open and the last one began at least 240 seconds ago.
void agResolve() {
  std::vector<AgTopic> open;
  {
    std::lock_guard lock(agency().mutex);
    Agency& a = agency();
    const Time now = timeNow();
    if (a.proposals.empty() || since(a.lastResolve, now) < kResolveEvery) return;
    // Stamped at launch rather than on completion, so the ticks that follow don't start another
    // judgement while the model is still answering.
    a.lastResolve = now;
    open = a.proposals;
  }
  runInBackground("agencyResolve", [open = std::move(open)](std::stop_token stop) { agJudge(open, stop); });
}

// An exact match on four relation levels; any other text, empty included, is not friendly.
bool friendly(const std::string& level) {
  return level == "friend" || level == "close friend" || level == "confidant" || level == "partner";
}

// Whether the activity lens may ask now.
bool agActivityOK(const Plugin& plugin) {
  const Time now = timeNow();
  {
    std::lock_guard lock(agency().mutex);
    const Agency& a = agency();
    if (since(a.lastActivity, now) <
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(plugin.num("activity_gap_min") * 60)))
      return false;
    // One unanswered proposal, from any companion and any lens, is enough to hold back new plans.
    for (const AgTopic& t : a.proposals)
      if (t.Resolved.empty()) return false;
  }
  // With activity_chance at 0.3, roughly three due turns in ten get past this line.
  if (randomUnit() >= plugin.num("activity_chance")) return false;
  if (vehicles::playerRideNow()) return false;
  SnapshotPtr world = currentWorld();
  if (world && (world->PlayerState.Wanted > 0 || world->PlayerState.Combat)) return false;
  // The visits of the last 10 minutes: one still under way holds plans back.
  const Json visits = vehicles::visitStatus();
  if (visits.is_array())
    for (const Json& v : visits) {
      const std::string state = v.value("state", "");
      if (state != "arrived" && state != "failed") return false;
    }
  // Holds plans back when a scheduled meeting is less than two hours ahead on the game clock. At
  // 14:00 a meeting at 15:30 blocks, while one at exactly 16:00 or already past does not. If the
  // game clock can't be read, this check is skipped.
  if (const npcs::GameWhen game = npcs::gameNowT(); game.Ok) {
    for (const npcs::Meeting& m : phone::meetings()) {
      if (m.State != "scheduled" || m.At.isZero()) continue;
      const auto at = std::chrono::time_point_cast<std::chrono::microseconds>(m.At.at());
      if (at > game.Time && at - game.Time < 2h) return false;
    }
  }
  return true;
}

// Gives one companion their private lines: the current topic, until agTick expires it, and each of
// their own open proposals. Others' topics are not included, so a companion doesn't learn what is
// on someone else's mind.
std::vector<std::string> agContext(const Plugin&, const std::string& personID) {
  std::vector<std::string> lines;
  const std::string player = npcs::playerName();
  std::lock_guard lock(agency().mutex);
  const Agency& a = agency();
  if (auto it = a.topics.find(personID); it != a.topics.end())
    lines.push_back("(private, only you know) " + it->second.Direction);
  for (const AgTopic& t : a.proposals)
    if (t.NPC == personID)
      lines.push_back("You suggested this earlier and " + player +
                      " has NOT agreed to it: " + truncate(t.Direction, 200) +
                      ". Don't act as if they did, and don't bring it up again unless they do.");
  return lines;
}

// Builds the status view from one consistent moment under the locks. The chain is taken because
// the buried list may have to be loaded first for its count to be right.
Json agStatus(const Plugin& plugin) {
  const auto lenses = agLenses(plugin);
  auto held = holdChain();
  std::lock_guard lock(agency().mutex);
  Agency& a = agency();
  if (!a.buriedLoaded) loadBuriedHeld(a);
  const Time now = timeNow();
  Json rows = Json::array();
  for (const AgLens& lens : lenses) {
    const AgStats stats = a.stats.contains(lens.ID) ? a.stats.at(lens.ID) : AgStats{};
    // "now" stands for a lens that is due or was never asked; an empty cooldown means the lens is
    // not resting.
    std::string next = "now", rest;
    if (auto it = a.nextAsk.find(lens.ID); it != a.nextAsk.end() && now < it->second)
      next = agDuration(it->second.at() - now.at());
    if (auto it = a.cooldown.find(lens.ID); it != a.cooldown.end() && now < it->second)
      rest = agDuration(it->second.at() - now.at());
    rows.push_back({{"lens", lens.Name},
                    {"carried", stats.carried},
                    {"quiet", stats.quiet},
                    {"next_ask", next},
                    {"cooldown", rest}});
  }
  Json open = Json::array();
  for (const AgTopic& t : a.proposals)
    open.push_back({{"npc", t.Name}, {"proposal", t.Direction}, {"age", agDuration(now.at() - t.At.at())}});
  Json minds = Json::array();
  for (const auto& [id, t] : a.topics) minds.push_back({{"npc", t.Name}, {"lens", t.Lens}, {"direction", t.Direction}});
  return Json{
      {"lenses", rows}, {"open_proposals", open}, {"on_their_minds", minds}, {"buried_topics", a.buried.size()}};
}

// Doesn't ask anything itself. It makes each known lens due and clears the party-wide gap, leaving
// the asking to later ticks, one lens at a time. Lens cooldowns, the per-person gap and the lull
// still apply.
CommandResult agCommand(const Plugin&, const std::string& command, const CommandArgs&) {
  if (command != "ask_now") return fail("unknown command " + quote(command));
  std::lock_guard lock(agency().mutex);
  Agency& a = agency();
  const Time now = timeNow();
  for (auto& [id, at] : a.nextAsk) at = now;
  a.lastCue = Time();
  return std::optional<Json>(Json("asking every lens now"));
}

}  // namespace

// Returns the enabled built-in lenses in table order, followed by the player's own from up to
// three lines of text.
std::vector<AgLens> agLenses(const Plugin& plugin) {
  std::vector<AgLens> out;
  for (const auto& lens : kBuiltIn)
    if (plugin.on(std::string("lens_") + lens[0])) out.push_back({lens[0], lens[1], lens[2]});
  const std::string custom = plugin.str("custom_lenses");
  std::string_view rest = custom;
  for (int n = 1; n <= 3 && !rest.empty(); ++n) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // Splits at the first colon only, so the question itself may contain more of them.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || trimSpace(line.substr(colon + 1)).empty()) continue;
    out.push_back({"custom" + std::to_string(n), std::string(trimSpace(line.substr(0, colon))),
                   std::string(trimSpace(line.substr(colon + 1)))});
  }
  return out;
}

// Picks who may speak: followers and guards in any case, and with include_friends also people who
// have a CVID and a friendly relation to the player.
std::vector<Ped> agCompanions(const Plugin& plugin) {
  double radius = C()->NearbyRadius;
  // A configured radius under 5 is replaced by 16, so a value of 0 still finds companions.
  if (radius < 5) radius = 16;
  const bool friends = plugin.on("include_friends");
  return pluginNPCsNear(
      [friends](const Ped& ped) {
        if (ped.Follower || ped.Guard) return true;
        if (!friends) return false;
        const npcs::NPC npc = npcs::npcSnapshot(ped.ID);
        return !npc.CVID.empty() && friendly(memory::relationLevel(memory::getRelation(npc.Key, "player")));
      },
      radius);
}

std::filesystem::path agFile() { return chainDir() / "plugin_agency.json"; }

// Takes the chain and agMu itself, so it must not be called while agMu is held; code already under
// the lock uses buriedTextHeld.
std::string agBuriedText() {
  auto held = holdChain();
  std::lock_guard lock(agency().mutex);
  Agency& a = agency();
  if (!a.buriedLoaded) loadBuriedHeld(a);
  return buriedTextHeld(a);
}

std::string agDuration(Duration span) {
  // Rounds to whole seconds before splitting, so 59.6 seconds gives "1m0s" and not "60s". Negative
  // spans become "0s", and 3725 seconds gives "1h2m5s".
  const std::int64_t total = std::max<std::int64_t>(0, std::llround(std::chrono::duration<double>(span).count()));
  const std::int64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h > 0) return fmt::format("{}h{}m{}s", h, m, s);
  if (m > 0) return fmt::format("{}m{}s", m, s);
  return fmt::format("{}s", s);
}

// Expiring topics and judging proposals comes first and happens even when nobody may speak. The
// remaining checks then narrow down to a quiet moment, the companions who may talk and finally one
// lens.
void agTick(const Plugin& plugin) {
  const Time now = timeNow();
  bool mayCue = false;
  {
    std::lock_guard lock(agency().mutex);
    Agency& a = agency();
    std::erase_if(a.topics, [&](const auto& entry) { return since(entry.second.At, now) > kTopicLife; });
    const auto gap = std::chrono::seconds(static_cast<std::int64_t>(plugin.num("cue_gap_s")));
    mayCue = since(a.lastCue, now) >= gap && !a.asking;
  }
  agResolve();
  if (!mayCue || speech::speechBusy() || dialogue::playerTurnsRunning() > 0) return;
  SnapshotPtr world = currentWorld();
  if (world && world->PlayerState.Conv) return;
  // If the player hasn't said a line yet there is nothing to wait for, and the check passes.
  if (auto said = dialogue::lastPlayerLineAt();
      said && clock().steadyNow() - *said < std::chrono::seconds(static_cast<std::int64_t>(plugin.num("lull_s"))))
    return;

  std::vector<Ped> candidates;
  const auto npcGap =
      std::chrono::duration_cast<Duration>(std::chrono::duration<double>(plugin.num("npc_gap_min") * 60));
  for (const Ped& ped : agCompanions(plugin)) {
    const npcs::NPC npc = npcs::npcSnapshot(ped.ID);
    // Stays zero for someone who has never raised a topic, which since() turns into a gap long
    // enough to pass.
    Time last;
    {
      std::lock_guard lock(agency().mutex);
      if (auto it = agency().lastNPC.find(ped.ID); it != agency().lastNPC.end()) last = it->second;
    }
    // Skips anyone who brought something up within npc_gap_min, or who talked in the last 20
    // seconds.
    if (since(last, now) < npcGap || since(npc.LastTalk, now) < 20s) continue;
    if (companions::justPlacedNear(ped.ID) && !npc.Following && !npc.Guard) continue;
    candidates.push_back(ped);
  }
  // Returns before any lens clock is touched, so due lenses stay due until someone is around to
  // speak.
  if (candidates.empty()) return;

  const auto interval =
      std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(plugin.num("interval_min") * 60));
  // The background ask outlives this tick, so it is given a PluginPtr and not the reference passed
  // in.
  PluginPtr self = pluginByID(plugin.ID);
  for (const AgLens& lens : agLenses(plugin)) {
    bool asks = false;
    {
      std::lock_guard lock(agency().mutex);
      Agency& a = agency();
      auto next = a.nextAsk.find(lens.ID);
      const bool due = next == a.nextAsk.end() || !(now < next->second);
      auto rest = a.cooldown.find(lens.ID);
      const bool resting = rest != a.cooldown.end() && now < rest->second;
      // The clock moves on even if the lens is resting, so that turn is lost. With the defaults, a
      // lens that lands a topic at minute 0 rests until 15, is due but skipped at 8, and asks
      // again at about 16.
      if (due) a.nextAsk[lens.ID] = Time(now.at() + interval);
      asks = due && !resting;
    }
    // A lens that can't ask leaves the tick open for the next one in the list.
    if (!asks || (lens.ID == "activity" && !agActivityOK(plugin))) continue;
    {
      // Raised before the task starts, so the next tick can't launch a second ask in between.
      std::lock_guard lock(agency().mutex);
      agency().asking = true;
    }
    if (!runInBackground("agencyAsk",
                         [self, lens, candidates](std::stop_token stop) { agAsk(self, lens, candidates, stop); })) {
      // If the launch fails, agAsk never runs and its cleanup can't clear the flag. Left set, it
      // would block every later ask.
      std::lock_guard lock(agency().mutex);
      agency().asking = false;
    }
    // One ask per tick. Lenses further down the list keep their due time and get their chance on a
    // later tick.
    return;
  }
}

// Describes the plugin and its settings. The keys are looked up by literal text elsewhere in the
// code, so renaming one here means renaming it there as well. Settings ending in _min are minutes
// that the code multiplies by 60; those ending in _s are cut to whole seconds.
Plugin agencyPlugin() {
  Plugin p;
  p.ID = "agency";
  p.Name = "Agency";
  p.Inspired = "companion initiative in story-driven role-playing games";
  p.Description =
      "Companions start topics and proposals on their own: an agenda, how they feel about someone, something to do, a "
      "question about you. Silence is the default; each lens has its own clock and cooldown.";
  p.Settings = {
      {.Key = "lens_aspiration",
       .Label = "Lens: Stories",
       .Help =
           "(2.0.68) A story from their own life the moment brings up (was: their own agenda, which made companions "
           "push errands).",
       .Type = "bool",
       .Default = true},
      {.Key = "lens_observation",
       .Label = "Lens: Observation",
       .Help = "(2.0.68) Something around you worth pointing out.",
       .Type = "bool",
       .Default = true},
      {.Key = "lens_relationship",
       .Label = "Lens: Relationship",
       .Help = "How they feel about someone present.",
       .Type = "bool",
       .Default = true},
      {.Key = "lens_activity",
       .Label = "Lens: Activity",
       .Help = "(2.0.68) Only adds to a plan you mentioned; never a food run, errand or new destination of their own.",
       .Type = "bool",
       .Default = true},
      {.Key = "lens_curiosity",
       .Label = "Lens: Curiosity",
       .Help = "A real question about you.",
       .Type = "bool",
       .Default = true},
      {.Key = "custom_lenses",
       .Label = "Your own lenses",
       .Help = "Up to 3, one per line: Name: the question asked about the companions.",
       .Type = "textarea",
       .Default = ""},
      {.Key = "interval_min",
       .Label = "Each lens asks every (real minutes)",
       .Type = "number",
       .Default = 8,
       .Min = 1,
       .Max = 60,
       .Step = 1},
      {.Key = "cooldown_min",
       .Label = "After a topic lands, that lens waits (real minutes)",
       .Type = "number",
       .Default = 15,
       .Min = 0,
       .Max = 120,
       .Step = 1},
      {.Key = "cue_gap_s",
       .Label = "At least (real seconds) between cues, party-wide",
       .Type = "number",
       .Default = 180,
       .Min = 10,
       .Max = 1800,
       .Step = 10},
      {.Key = "npc_gap_min",
       .Label = "One person brings something up at most every (real minutes)",
       .Help = "(2.0.16) The same companion doesn't start topic after topic.",
       .Type = "number",
       .Default = 8,
       .Min = 1,
       .Max = 120,
       .Step = 1},
      {.Key = "lull_s",
       .Label = "Only in a lull: nobody's talked to them for (real seconds)",
       .Help = "(2.0.16) While you're talking with someone, the conversation runs itself; Agency waits for a quiet "
               "moment.",
       .Type = "number",
       .Default = 75,
       .Min = 0,
       .Max = 600,
       .Step = 5},
      {.Key = "forcing",
       .Label = "Forcing chance (0-1)",
       .Help = "Chance that a quiet ask still makes someone speak. 0 = only when there's a real reason. Never applies "
               "to the Activity lens.",
       .Type = "number",
       .Default = 0.1,
       .Min = 0,
       .Max = 1,
       .Step = 0.05},
      {.Key = "activity_gap_min",
       .Label = "Activity lens: at least (minutes) between suggestions",
       .Help = "(2.0.9) Suggestions to go and do something are kept rare: nothing of the kind for this long after one.",
       .Type = "number",
       .Default = 20,
       .Min = 5,
       .Max = 180,
       .Step = 5},
      {.Key = "activity_chance",
       .Label = "Activity lens: chance it asks when it's due (0-1)",
       .Help = "(2.0.9) Even when it's due it usually stays quiet, so plans come up now and then, not on a clock.",
       .Type = "number",
       .Default = 0.3,
       .Min = 0,
       .Max = 1,
       .Step = 0.05},
      {.Key = "include_friends",
       .Label = "Also persistent friends nearby (not only followers)",
       .Type = "bool",
       .Default = true},
  };
  // Tick drives the asking, Context feeds the stored directions back to the companions, and Status
  // and Command serve the plugin's status data and its ask_now command.
  p.Tick = agTick;
  p.Context = agContext;
  p.Status = agStatus;
  p.Command = agCommand;
  return p;
}

// Registers how the buried list is saved, cleared and loaded along with the chain. Only that list
// is handled here; clocks, counts, topics and proposals are left as they are.
void installAgencyChain() {
  // The switch holds the chain itself: these steps take only agMu.
  chainStores().add(ChainStore::AgencyBuried, "agency",
                    {.save = []() -> Result<void> {
                       std::lock_guard lock(agency().mutex);
                       // A list that was never loaded is empty in memory, and saving it would wipe
                       // the entries in the file.
                       if (!agency().buriedLoaded) return {};
                       return saveBuriedHeld(agency());
                     },
                     .clear =
                         [] {
                           std::lock_guard lock(agency().mutex);
                           agency().buried.clear();
                           // Marks the list as not loaded, so whoever uses it next reads the file
                           // again even if load has not run by then.
                           agency().buriedLoaded = false;
                         },
                     .load =
                         [] {
                           std::lock_guard lock(agency().mutex);
                           loadBuriedHeld(agency());
                         }});
}

}  // namespace corvane::plugins
