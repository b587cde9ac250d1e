/*
 * Carries one chosen action from its name to its consequences. runAction first passes it through
 * the refusals, then calls the action's run function, and the notice that comes back decides the
 * path. A notice ending in a job refusal leads to a memory and a not-started entry, and the run
 * ends there. Otherwise the action is noted as done, and the notice, memory, feed line, log line
 * and event follow. The signature times and the per-person lists are shared by all tasks, each
 * behind its own mutex, and recentActsNote later turns the lists into prompt text.
 */
#include "program/actions/run_action.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "program/actions/action_files.h"
#include "program/actions/action_registry.h"
#include "program/actions/ui_port.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/link/commands.h"
#include "program/npcs/npclines.h"
#include "program/senses/combat.h"
#include "program/sessionlog/doclog.h"
#include "program/templates/actors.h"
#include "program/templates/jinja_eval.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;

constexpr auto kRecentWindow = 45min;
constexpr std::size_t kRecentShown = 5;

// The last accepted time of each signature. It is steady time, so setting the wall clock neither
// stretches nor ends a duplicate window.
struct SignatureTimes {
  std::mutex mutex;  // guards at
  std::map<std::string, SteadyTime> at;
};
SignatureTimes& signatures() { return part<SignatureTimes>(); }

// In both maps the newest entry is at the back and the oldest is dropped from the front.
// recentActsNote relies on that order when it stops at the first entry that is too old.
struct DoneActs {
  std::mutex mutex;  // guards byKey and notStartedByKey
  std::map<std::string, std::deque<DoneAct>> byKey;
  // The actions chosen whose work never started, the reason as the detail: kept apart, so that nothing
  // reads one as done.
  std::map<std::string, std::deque<DoneAct>> notStartedByKey;
};
DoneActs& doneActs() { return part<DoneActs>(); }

// The match is exact and case-sensitive, so it is given the definition's own name, not the name as
// chosen.
bool staysInFight(std::string_view name) {
  return name == "Flee" || name == "Cower" || name == "HandsUp" || name == "StopFollowing";
}

bool forced(const Params& params) {
  auto it = params.find("_forced");
  return it != params.end() && it->second == "1";
}

std::string paramsText(const Params& params) {
  if (params.empty()) return "{}";
  return dumpJson(Json(params));
}

// Every parameter goes in as a string, so a template sees the text "5" and not the number. "actor"
// and "npc" are two names for the same value.
templates::Map templateVariables(const npcs::NPC& person, const Params& params) {
  templates::Map p;
  for (const auto& [name, value] : params) p.emplace(name, templates::Value::string(value));
  templates::Value actor = templates::actorInfo(person.ID);
  return {{"actor", actor},
          {"npc", actor},
          {"player", templates::playerInfo()},
          {"params", templates::Value::map(std::move(p))}};
}

// The reason a run gives when the work it starts found no room among the program's jobs, or the program
// stopping: its notice ends with the refusal's sentence. Empty when the run says nothing of the kind.
std::string_view refusedStart(std::string_view notice) {
  // Compared at the end, because a run may put its own words before the refusal. The view returned
  // is of the constant, not of the notice, so it outlives changes to the notice.
  for (std::string_view why : {kJobsFull, kJobsStopping})
    if (notice.ends_with(why)) return why;
  return {};
}

// One closing full stop is cut so that runAction can continue the sentence with ", but it did not
// start". "Waves at Bob." becomes "you decided to: waves at bob".
std::string memoryOf(const ActionDef& action, const npcs::NPC& person) {
  std::string description = renderDescription(action, person.ID);
  if (description.ends_with('.')) description.pop_back();
  return "you decided to: " + lowerAscii(description);
}

}  // namespace

// Key "k1", name "Follow" and the parameters Target=" Bob " and _forced="1" give
// "k1|follow|target=bob". A forced repeat therefore has the same signature as an unforced one.
// Sorting comes after lower-casing, since case would otherwise affect the order.
std::string actionSig(std::string_view key, std::string_view name, const Params& params) {
  std::vector<std::string> parts;
  for (const auto& [param, value] : params)
    if (!param.starts_with('_')) parts.push_back(lowerAscii(param) + "=" + lowerAscii(trimSpace(value)));
  std::sort(parts.begin(), parts.end());
  return std::string(key) + "|" + lowerAscii(name) + "|" + fmt::format("{}", fmt::join(parts, ";"));
}

// Looking up and storing happen under one lock, so two tasks with the same key cannot both win. A
// refused call does not renew the time: with a 45 s window, claims at 0, 30 and 50 s give true,
// false, true.
bool claimSignature(const std::string& key, Duration window) {
  auto& s = signatures();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(s.mutex);
  // Keeps the map from growing with old keys. A window above the longest one would act as the
  // longest, because the entry is already gone by then.
  std::erase_if(s.at, [&](const auto& entry) { return now - entry.second >= kLongestSignatureWindow; });
  if (auto it = s.at.find(key); it != s.at.end() && now - it->second < window) return false;
  s.at[key] = now;
  return true;
}

// Drops expired entries before counting, as they otherwise stay until the next claim.
std::size_t signaturesKept() {
  auto& s = signatures();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.at, [&](const auto& entry) { return now - entry.second >= kLongestSignatureWindow; });
  return s.at.size();
}

void runAction(const SnapshotPtr& world, std::string_view name, Params params, const npcs::NPC& person) {
  ActionPtr action = actionByName(name);
  if (!action || !actionEnabled(action->Name)) {
    publish("action", person.Name, fmt::format("{} chose {}, which isn't an enabled action", person.Name, quote(name)));
    return;
  }
  if (staysInFight(action->Name) && C()->CompanionsFight && (person.Following || person.Guard) &&
      senses::combatActive(person.ID) && !forced(params)) {
    publish(
        "action", person.Name,
        person.Name + " chose " + action->Name + " mid-fight: skipped (they're with you, Companions join your fights)");
    return;
  }
  // Claimed after the other checks, so an action skipped mid-fight does not use up its window. The
  // claim is not given back later: an action that did not start is also a duplicate for the next
  // 45 s.
  if (!claimSignature("act|" + actionSig(person.Key, action->Name, params), kDuplicateWindow)) {
    publish("action", person.Name, action->Name + ": the same action a moment ago (duplicate skipped)");
    return;
  }

  // Taken before the run, so that a notice the run shows by itself counts as newer and the general
  // notice below is left out.
  const Time started = timeNow();
  std::string notice;
  try {
    if (action->run) notice = action->run(world, person, params);
  } catch (const std::exception& e) {
    logf("action {} for {}: {}", action->Name, person.Name, e.what());
  }
  // Removed only after the run function has received it. The templates, the feed line and the
  // event below then show the parameters without it.
  params.erase("_forced");
  // What the run was to start never started: the player hears so, and the person's next prompt says so,
  // rather than listing it among the actions that happened (no note of it done, no "action" event).
  if (const std::string_view why = refusedStart(notice); !why.empty()) {
    if (portOf<UiPort>()->lastNoticeAt() < started) notify(notice);
    npcs::addMemory(person.Key.empty() ? person.ID : person.Key,
                    memoryOf(*action, person) + ", but it did not start: " + std::string(why));
    // The memory above falls back to the entity id, but this list needs a store key, just as
    // noteDone does.
    if (!person.Key.empty()) {
      auto& d = doneActs();
      std::lock_guard lock(d.mutex);
      auto& list = d.notStartedByKey[person.Key];
      list.push_back({action->Name, std::string(why), timeNow()});
      while (list.size() > kDoneActsKept) list.pop_front();
    }
    return;
  }
  noteDone(person.Key, action->Name, params);

  // Built after the run, so the templates get the person and the player as they are once the
  // action has done its work.
  const templates::Map variables = templateVariables(person, params);
  if (!action->File.Notification.empty()) {
    // A template that renders replaces the run's own notice, even with blank text, which silences
    // it. A template that fails leaves the run's notice in place.
    auto rendered = templates::renderString(action->Name + ".notification", action->File.Notification, variables);
    if (rendered.ok()) notice = std::string(trimSpace(rendered.text));
  }
  if (!notice.empty() && portOf<UiPort>()->lastNoticeAt() < started) notify(notice);

  npcs::addMemory(person.Key.empty() ? person.ID : person.Key, memoryOf(*action, person));

  const std::string shown = paramsText(params);
  publish("action", person.Name, person.Name + " \xE2\x86\x92 " + action->Name + " " + shown);
  docDialogue(fmt::format("[action] {} \xE2\x86\x92 {} {}", person.Name, action->Name, shown));

  // The default sentence stays when the event template fails or renders blank. Unlike the
  // notification, a blank result here does not empty the text.
  std::string text = person.Name + " " + actionPhrase(action->Name);
  if (!action->File.EventString.empty()) {
    auto rendered = templates::renderString(action->Name + ".eventString", action->File.EventString, variables);
    if (std::string_view told = trimSpace(rendered.text); rendered.ok() && !told.empty()) text = std::string(told);
  }
  // Actions from files are short-lived whatever their flag says; for the others the flag decides.
  events::emitEvent({.Type = "action",
                     .Data = Json{{"action", action->Name}, {"params", Json(params)}},
                     .Originator = person.ID,
                     .Text = std::move(text),
                     .Importance = 2,
                     .ShortLived = action->File.IsShortLived || action->Source == "file"});
}

// The parameters place="Bar", note="" and _forced="1" leave the detail "place: Bar". Long values
// are shortened so that the prompt line stays small, and sorting gives the same parameters the
// same text.
void noteDone(const std::string& key, std::string_view name, const Params& params) {
  if (key.empty()) return;  // nobody known: nothing to note the action under
  std::vector<std::string> parts;
  for (const auto& [param, value] : params)
    if (!param.starts_with('_') && !value.empty()) parts.push_back(param + ": " + truncate(value, 40));
  std::sort(parts.begin(), parts.end());
  DoneAct done{std::string(name), fmt::format("{}", fmt::join(parts, ", ")), timeNow()};
  auto& d = doneActs();
  std::lock_guard lock(d.mutex);
  auto& list = d.byKey[key];
  list.push_back(std::move(done));
  while (list.size() > kDoneActsKept) list.pop_front();
}

// Returns a copy, so the caller can walk it without the lock. It uses find and not [], so asking
// about an unknown key adds no empty list.
std::vector<DoneAct> doneActsOf(const std::string& key) {
  auto& d = doneActs();
  std::lock_guard lock(d.mutex);
  auto it = d.byKey.find(key);
  if (it == d.byKey.end()) return {};
  return {it->second.begin(), it->second.end()};
}

std::vector<std::string> recentActsNote(const std::string& key) {
  // Copied in a scope of its own, because doneActsOf below locks the same mutex, and a std::mutex
  // must not be locked twice by one thread.
  std::vector<DoneAct> notStarted;
  {
    auto& d = doneActs();
    std::lock_guard lock(d.mutex);
    if (auto it = d.notStartedByKey.find(key); it != d.notStartedByKey.end())
      notStarted.assign(it->second.begin(), it->second.end());
  }
  const Time since(clock().now() - kRecentWindow);
  // Walks from the back, so entries come out newest first. With ages of 3, 10 and 50 minutes it
  // takes two and stops at the third. The limit applies to each list separately, so both lines
  // together can name ten actions.
  auto newest = [&](const std::vector<DoneAct>& list) {
    std::vector<std::string> entries;
    for (auto it = list.rbegin(); it != list.rend() && entries.size() < kRecentShown; ++it) {
      if (it->At < since) break;
      entries.push_back(it->Name + " (" + (it->Detail.empty() ? "" : it->Detail + "; ") + templates::humanAgo(it->At) +
                        ")");
    }
    return entries;
  };
  std::vector<std::string> notes;
  if (const auto done = newest(doneActsOf(key)); !done.empty())
    notes.push_back("Actions you took lately (they happened; don't repeat one unless it's really needed again): " +
                    fmt::format("{}", fmt::join(done, ", ")));
  if (const auto refused = newest(notStarted); !refused.empty())
    notes.push_back("Actions you chose lately that did not start (none of it happened): " +
                    fmt::format("{}", fmt::join(refused, ", ")));
  return notes;
}

}  // namespace corvane::actions
