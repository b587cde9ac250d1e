/*
 * Works out, while the player sneaks, who counts as aware of them and what reaches everyone else.
 * noteStealth records sightings from each snapshot and awareOfPlayer reads them back; hiddenSpeech
 * splits the people in earshot by that answer, picks who replies and records who heard the voice.
 * recognisesVoice turns those records into the label or name that later texts use. Sightings and
 * voices sit in one state under one mutex and share the keys of keyOf, which is called before that
 * mutex is taken.
 */
#include "program/senses/stealth.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/player_lines.h"
#include "program/events/bus.h"
#include "program/link/commands.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/senses/world_events.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

constexpr Duration kSeenCounts = 4s;
// A silence longer than this between two hearings starts a new encounter.
constexpr Duration kEncounterEnds = 120s;
constexpr Duration kSweepEvery = 10s;
// Real minutes in one game day; voiceMemory multiplies by it.
constexpr double kGameDayMinutes = 48;
constexpr double kWhisperReach = 4;
constexpr double kSeekReach = 15;
constexpr double kApproachChance = 0.4;
constexpr Duration kApproachAfter = 1500ms;

// Two times are kept so that words spoken in the running encounter do not by themselves make the
// voice a known one.
struct VoiceHeard {
  SteadyTime last{};                  // the last time the person heard the player's voice
  std::optional<SteadyTime> earlier;  // the last time in the encounter before the current one
};

// The stealth state (a part).
struct StealthState {
  std::mutex mutex;                                      // the "stealth" mutex: guards every field below
  std::unordered_map<std::string, SteadyTime> lastSeen;  // by record key, else entity id
  std::unordered_map<std::string, VoiceHeard> voices;    // by record key, else entity id
  SteadyTime nextSweep{};
};

StealthState& stealth() { return part<StealthState>(); }

// The key the maps use: the person's record key, so that a voice is known again after a respawn; the
// entity id for someone without a record. Takes the store lock.
std::string keyOf(std::string_view id) {
  std::string key = npcs::npcKeyFor(id);
  return key.empty() ? std::string(id) : key;
}

// How long the player's voice stays known: voice_memory_days game days (3 when not above 0).
Duration voiceMemory() {
  double days = C()->VoiceMemoryDays;
  if (days <= 0) days = 3;
  // The ratio of 60 makes the number count minutes: 3 days * 48 = 144 real minutes.
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::ratio<60>>(days * kGameDayMinutes));
}

// An absent Sees counts as not seeing; targeting the player is enough on its own.
bool seesPlayer(const Ped& p) { return p.Sees.value_or(false) || p.Tgt == "player"; }

// Drops what no reader looks at any more: a sighting older than 4 s, a voice older than it is known.
void sweepLocked(StealthState& state, SteadyTime now, Duration memory) {
  // The caller holds the mutex. Snapshots come far more often than entries expire, so the maps are
  // walked at most once in 10 s.
  if (now < state.nextSweep) return;
  state.nextSweep = now + kSweepEvery;
  // The limit mirrors awareOfPlayer, which accepts a sighting only below 4 s, so nothing erased
  // here could still have counted.
  std::erase_if(state.lastSeen, [&](const auto& entry) { return now - entry.second >= kSeenCounts; });
  // Judging by last is enough: earlier is older than last, so once last is past the memory,
  // earlier is too.
  std::erase_if(state.voices, [&](const auto& entry) { return now - entry.second.last > memory; });
}

std::string joinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Looks for the same name among those before position i and skips a repeat, keeping first-seen
    // order: "A, B, A" gives "A, B".
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
        names.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    if (!out.empty()) out += ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

bool playerHidden() {
  if (!C()->Stealth) return false;
  SnapshotPtr world = currentWorld();
  return world && world->PlayerState.Stealth;
}

bool awareOfPlayer(std::string_view id) {
  // With no hiding going on, everyone is aware, so callers need not test playerHidden first.
  if (isPlayerId(id) || !playerHidden()) return true;
  SnapshotPtr world = currentWorld();
  const Ped* p = world ? world->ped(id) : nullptr;
  // Someone who is not in the current snapshot counts as unaware.
  if (!p) return false;
  // Followers and guards know where the player is whether or not they see them. These tests come
  // first because they need neither the record key nor the mutex.
  if (p->Follower || p->Guard || seesPlayer(*p)) return true;
  const std::string key = keyOf(id);
  auto& state = stealth();
  std::lock_guard lock(state.mutex);
  auto it = state.lastSeen.find(key);
  return it != state.lastSeen.end() && clock().steadyNow() - it->second < kSeenCounts;
}

// Sweeps on every call, sneaking or not, so old entries also go while the player walks openly.
// Sightings are added only while sneaking; one from before the sneaking began is not carried over.
void noteStealth(const Snapshot& current) {
  auto& state = stealth();
  const SteadyTime now = clock().steadyNow();
  const Duration memory = voiceMemory();
  {
    std::lock_guard lock(state.mutex);
    sweepLocked(state, now, memory);
  }
  if (!current.PlayerState.Stealth) return;
  std::vector<std::string> keys;
  for (const Ped& p : current.Peds)
    if (seesPlayer(p)) keys.push_back(keyOf(p.ID));
  if (keys.empty()) return;
  std::lock_guard lock(state.mutex);
  // Overwrites the earlier time, so the 4 s run from the latest snapshot in which the person saw
  // the player.
  for (auto& key : keys) state.lastSeen[std::move(key)] = now;
}

void noteVoiceHeard(const std::vector<std::string>& ids) {
  std::vector<std::string> keys;
  keys.reserve(ids.size());
  for (const auto& id : ids) keys.push_back(keyOf(id));
  auto& state = stealth();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(state.mutex);
  for (const auto& key : keys) {
    auto [it, made] = state.voices.try_emplace(key);
    VoiceHeard& heard = it->second;
    // Must run before last is overwritten, since it saves the end of the previous encounter. Heard
    // at 0 s, 60 s and 200 s: the gap of 60 s changes nothing, the gap of 140 s sets earlier to 60
    // s. An id listed twice has a gap of 0 the second time and does no harm.
    if (!made && now - heard.last > kEncounterEnds) heard.earlier = heard.last;
    heard.last = now;
  }
}

bool recognisesVoice(std::string_view id) {
  const std::string key = keyOf(id);
  const Duration memory = voiceMemory();
  auto& state = stealth();
  std::lock_guard lock(state.mutex);
  auto it = state.voices.find(key);
  if (it == state.voices.end()) return false;
  const SteadyTime now = clock().steadyNow();
  SteadyTime reference = it->second.last;
  // Under 120 s since the last words the encounter is still running, so only an earlier one can
  // make the voice known. After that, last itself belongs to a past encounter. Someone who first
  // hears the player at 0 s does not know the voice at 30 s but does at 150 s.
  if (now - it->second.last < kEncounterEnds) {
    if (!it->second.earlier) return false;
    reference = *it->second.earlier;
  }
  return now - reference <= memory;
}

std::string unseenPlayerLabel(std::string_view id) {
  if (recognisesVoice(id)) return "someone out of sight (you know that voice: " + npcs::playerName() + ")";
  return "someone out of sight";
}

// name and __str__ carry the same label, and items is an empty list, so a template shows the
// person nothing about the player beyond that label.
templates::Value hiddenPlayerInfo(std::string_view id) {
  using templates::Value;
  Value label = Value::string(unseenPlayerLabel(id));
  return Value::map({{"UUID", Value::string("player")},
                     {"name", label},
                     {"__str__", label},
                     {"isPlayer", Value::boolean(true)},
                     {"isHidden", Value::boolean(true)},
                     {"state", Value::string("unseen: you can't see them, you don't know who or what they are")},
                     {"items", Value::list({})}});
}

std::optional<dialogue::HiddenHeard> hiddenSpeech(const Snapshot& world, const std::string& target,
                                                  const std::string& words, bool whisper) {
  if (!playerHidden()) return std::nullopt;
  const double reach = whisper ? kWhisperReach : nearbyRadius();
  std::vector<std::string> aware, unaware;
  for (const Ped& p : dialogue::earshot(world, 12, "")) {
    // Narrows the earshot list further: 4 m for a whisper, the nearby radius for normal speech.
    if (fromPlayer(world, p) > reach) continue;
    (awareOfPlayer(p.ID) ? aware : unaware).push_back(p.ID);
  }
  auto has = [](const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  // Awareness outranks being addressed: the target if aware, else the first aware person, else the
  // target, else the first unaware one. With an unaware target B and an aware A, A answers.
  std::string listener;
  if (has(aware, target)) listener = target;
  else if (!aware.empty()) listener = aware.front();
  else if (has(unaware, target)) listener = target;
  else if (!unaware.empty()) listener = unaware.front();
  const bool listenerAware = has(aware, listener);

  const bool seek = C()->SpeechNoise;
  for (const auto& id : unaware) {
    // The listener gets the words through the trigger below, so it is left out of the bystander
    // treatment.
    if (id == listener) continue;
    // For a whisper the history holds a placeholder, so the words do not leak to someone who could
    // not make them out.
    npcs::addHistory(id, unseenPlayerLabel(id), whisper ? std::string("(whispering)") : words);
    npcs::addMemory(
        id, std::string("heard ") + (whisper ? "someone whispering" : "a voice") + " nearby without seeing who");
    // seekVoice may sleep, so it runs in the background with its own copies of id and whisper.
    if (seek) runInBackground("seekVoice", [id, whisper](std::stop_token stop) { seekVoice(id, whisper, stop); });
  }
  if (!unaware.empty())
    events::emitEvent({.Type = "unseen_voice",
                       .Data = Json{{"whisper", whisper}},
                       .Text = std::string("Someone nearby heard ") +
                               (whisper ? "a whisper from out of sight" : "a voice from out of sight"),
                       .Importance = 2,
                       .ShortLived = true});
  // An unaware person does not learn the voice from a whisper; someone aware does.
  std::vector<std::string> hearers = aware;
  if (!whisper) hearers.insert(hearers.end(), unaware.begin(), unaware.end());
  // Recording before recognisesVoice is asked below is harmless: a first hearing leaves earlier
  // empty and stays unknown, while a return after more than 120 s sets earlier and is recognised.
  noteVoiceHeard(hearers);

  dialogue::HiddenHeard heard;
  // An empty result means hidden but heard by nobody, unlike nullopt, which means not hiding.
  if (listener.empty()) return heard;
  const std::string player = npcs::playerName();
  heard.answerer = listener;
  heard.aware = listenerAware;
  if (listenerAware) {
    heard.trigger = whisper ? fmt::format("{}, hidden, whispers to you: \"{}\". Answer quietly.", player, words)
                            : fmt::format("{}, hidden, says to you: \"{}\"", player, words);
    return heard;
  }
  heard.heardFrom = unseenPlayerLabel(listener);
  if (whisper) {
    heard.trigger =
        "You hear someone whispering nearby, out of sight; you can't make out the words. You don't know who it is.";
  } else {
    heard.trigger = fmt::format("A voice from somewhere out of sight says: \"{}\". You can't see who it is.", words);
    if (recognisesVoice(listener)) heard.trigger += " You know that voice: it's " + player + ".";
  }
  return heard;
}

void seekVoice(const std::string& id, bool whisper, std::stop_token stop) {
  // Takes the current snapshot afresh, because the job may start after the one the words were
  // spoken in.
  SnapshotPtr world = currentWorld();
  const Ped* p = world ? world->ped(id) : nullptr;
  if (!p || p->Combat || p->Veh) return;
  if (fromPlayer(*world, *p) > (whisper ? kWhisperReach : kSeekReach)) return;
  sendCmd(cmd::act(ActVerb::Face, id, kPlayerId, ""));
  // Draws of 0.4 and above stop here, with the person only turned towards the voice.
  if (randomUnit() >= kApproachChance) return;
  if (!clock().sleepFor(kApproachAfter, stop)) return;
  sendCmd(cmd::act(ActVerb::Approach, id, kPlayerId, ""));
}

std::string hidePlayerName(const std::string& text, const std::string& id) {
  if (isPlayerId(id) || awareOfPlayer(id)) return text;
  const std::string player = npcs::playerName();
  // An empty name would match at every position without moving from forward, and the loop below
  // would never end.
  if (player.empty()) return text;
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(player); at != std::string::npos; at = text.find(player, from)) {
    out.append(text, from, at - from);
    out += "someone unseen";
    // Continues after the match in the original text, so the replacement is never searched itself.
    from = at + player.size();
  }
  out.append(text, from);
  return out;
}

std::string fightSides(const Snapshot& world, const std::string& id) {
  const Ped* me = world.ped(id);
  if (!me || (!me->Combat && me->Tgt.empty())) return {};
  std::optional<std::string> playerLabel;
  auto nameOf = [&](const std::string& who) {
    if (who != "player") return npcs::npcName(who);
    // Worked out on first use and kept, so the sentence names the player the same way throughout
    // and the locks behind it are taken once.
    if (!playerLabel) playerLabel = awareOfPlayer(id) ? npcs::playerName() : unseenPlayerLabel(id);
    return *playerLabel;
  };
  std::string out;
  if (!me->Tgt.empty()) out = fmt::format("You are fighting: {}.", nameOf(me->Tgt));
  std::vector<std::string> against, side, turned;
  for (const Ped& other : world.Peds) {
    if (other.ID == id || other.Dead || other.Tgt.empty()) continue;
    if (other.Tgt == id) {
      // Group 0 does not make two people allies. An attacker from the same group, or a follower
      // attacking a fellow follower, is listed as turned instead of as an enemy.
      const bool own = (me->Grp != 0 && other.Grp == me->Grp) || (other.Follower && me->Follower);
      (own ? turned : against).push_back(nameOf(other.ID));
    } else if (!me->Tgt.empty() && other.Tgt == me->Tgt) {
      side.push_back(nameOf(other.ID));
    }
  }
  // When the person fights the player, the player's living followers and guards count as opponents
  // even if they target nobody yet.
  if (me->Tgt == "player")
    for (const Ped& other : world.Peds)
      if (other.ID != id && !other.Dead && (other.Follower || other.Guard))
        against.push_back(nameOf(other.ID) + " (with " + nameOf("player") + ")");
  if (!against.empty()) out += " Also against you: " + joinedNames(against) + ".";
  if (!side.empty())
    out += " On your side: " + joinedNames(side) + "; don't warn them about themselves or attack them.";
  if (!turned.empty()) out += " Turned on you: " + joinedNames(turned) + " (one of your own, now attacking you).";
  // Without a target the first sentence is missing and the text would start with a space.
  return std::string(trimSpace(out));
}

}  // namespace corvane::senses
