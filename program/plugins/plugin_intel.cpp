/*
 * Runs the errands of the Intel plug-in and answers its status, commands and prompt context. An
 * errand enters through inStart and sits in the shared IntelState list, where inTick leads it from
 * stage to stage against the current world snapshot. The task mutex guards the tasks, the log and
 * the Director's schedule. Whatever reaches the game or the dialogue is queued as a closure under
 * that lock and run after it is released. At the end intelPlugin ties these functions to the hub
 * as hooks.
 */
#include "program/plugins/plugin_intel.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <mutex>

#include "platform/localtime.h"
#include "program/actions/act.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/event.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/intel_state.h"
#include "program/vehicles/travel.h"

namespace corvane::plugins {

IntelState& intel() { return part<IntelState>(); }

// Appends a line stamped with local time and trims the log from the front. It takes no lock
// itself, so the caller must hold the task mutex, as inLogLine, inStart and stepTask do.
void inNote(IntelState& s, const std::string& text) {
  const std::time_t t = std::chrono::system_clock::to_time_t(clock().now());
  const std::tm local = platform::localTime(t);
  s.log.push_back(fmt::format("{:02}:{:02}:{:02}  {}", local.tm_hour, local.tm_min, local.tm_sec, text));
  while (s.log.size() > kIntelLogMax) s.log.pop_front();
}

// Finds the first unfinished task of a person, or null. The pointer leads into the shared list, so
// it may be used only while the task mutex is held and before the list is trimmed. Since inStart
// fails the old errand before adding another, a person has at most one active task.
IntelTask* inActive(IntelState& s, std::string_view entity) {
  for (IntelTask& task : s.tasks)
    if (task.NPC == entity && activeStage(task.Stage)) return &task;
  return nullptr;
}

// The stages a tick still works on. Everything else counts as over, including the empty stage of a
// default IntelTask.
bool activeStage(std::string_view stage) { return stage == "going" || stage == "returning" || stage == "waiting"; }

// The text form of a point that the Goto action gets, with one decimal: 12.34, -5, 30 becomes
// "12.3,-5.0,30.0".
std::string pointText(double x, double y, double z) { return fmt::format("{:.1f},{:.1f},{:.1f}", x, y, z); }

// Copies the person's record. When the snapshot comes back without an ID, the entity id is filled
// in, so an order built from the record still names whom it is for.
npcs::NPC recordOf(std::string_view entity) {
  npcs::NPC npc = npcs::npcSnapshot(entity);
  if (npc.ID.empty()) npc.ID = std::string(entity);
  return npc;
}

void sayTo(int priority, std::string key, const std::string& speaker, const std::string& target, std::string text,
           int depth) {
  // The text is needed twice, once for the speech request and once as what the speaker responds
  // to, so it is copied before being moved away.
  std::string trigger = text;
  dialogue::requestSpeak(priority, std::move(key), std::move(text), depth,
                         [speaker, target, trigger, depth](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                           dialogue::npcRespondT(speaker, target, trigger, depth, turn);
                         });
}

namespace {

// The least time between two Goto orders of one task. A walking target is thus followed with fresh
// coordinates without an order on every tick.
constexpr auto kOrderGap = std::chrono::seconds(5);

// Ends a task but leaves it in the list, where inStatus still shows its note. It gives the person
// no order; a caller that wants them to stop must queue one.
void fail(IntelTask& task, std::string note) {
  task.Stage = "failed";
  task.Note = std::move(note);
}

// Leads one active task a step; what must be done outside the lock goes into work.
void stepTask(IntelTask& task, const Plugin& plugin, const Snapshot& world, const Time& now,
              std::vector<std::function<void()>>& work) {
  // The person is looked up again in each snapshot, since they may have despawned or died since
  // the last step.
  const Ped* person = world.ped(task.NPC);
  if (!person || person->Dead) return fail(task, "they're gone (despawned or dead)");
  // The deadline is checked before the combat pause below, so a fight holds up the errand but
  // doesn't extend its time.
  if (!task.Deadline.isZero() && now > task.Deadline) {
    fail(task, "took too long");
    // The record is copied right here, when the closure is built; the order itself goes out after
    // inTick has released the lock.
    work.push_back([npc = recordOf(task.NPC)] { actions::act(ActVerb::Wait, "", "", npc); });
    return;
  }
  // Someone who is fighting gets no orders. The stage stays as it is and the errand goes on once
  // the fight is over.
  if (person->Combat) return;
  const Player& player = world.PlayerState;
  // A zero LastCmd means no order has been given for this leg yet, so the first one goes out at
  // once.
  const bool orderDue = task.LastCmd.isZero() || now.at() - task.LastCmd.at() > kOrderGap;
  if (task.Kind == "fetch" || task.Kind == "deliver") {
    const Ped* target = world.ped(task.Target);
    if (!target || target->Dead) return fail(task, task.TName + " is gone");
    if (task.Stage == "going") {
      if (apart(*person, *target) < 2.8) {
        if (task.Kind == "deliver") {
          task.Stage = "done";
          // The closure holds a copy, because the list may change or drop the task once the lock
          // is gone. It is taken after the stage change, so the scene sees the new stage.
          work.push_back([copy = task] { inDeliver(copy); });
        } else {
          task.Stage = "returning";
          // Clearing the time makes the order to walk back due on the very next tick instead of
          // after the gap.
          task.LastCmd = Time();
          work.push_back([copy = task] { inFetchArrive(copy); });
        }
      } else if (orderDue) {
        task.LastCmd = now;
        // Aims at where the target stands in this snapshot; a target that moves on is caught up
        // with by the next order.
        work.push_back([npc = recordOf(task.NPC), at = pointText(target->X, target->Y, target->Z)] {
          actions::act(ActVerb::Goto, "", at, npc);
        });
      }
    } else if (task.Stage == "returning") {
      // Both must have arrived: with the fetcher at 3 and the target at 7 the errand goes on, and
      // with the target at 5 it is done.
      if (toPlayer(*person, player) < 4 && toPlayer(*target, player) < 6) {
        task.Stage = "done";
        work.push_back([copy = task] { inFetchDone(copy); });
      } else if (orderDue) {
        task.LastCmd = now;
        const std::string at = pointText(player.X, player.Y, player.Z);
        // Both people are sent to the player's position, since the target has to walk along and
        // not just the fetcher.
        work.push_back([npc = recordOf(task.NPC), target = recordOf(task.Target), at] {
          actions::act(ActVerb::Goto, "", at, npc);
          actions::act(ActVerb::Goto, "", at, target);
        });
      }
    }
    return;
  }
  if (task.Kind != "meet") return;
  if (task.Stage == "going") {
    // Only the flat distance counts here, so a meeting place whose height is a little off can
    // still be reached.
    if (std::hypot(person->X - task.PX, person->Y - task.PY) < 8) {
      task.Stage = "waiting";
      // Arrival replaces the travel deadline with the waiting time. With the default setting the
      // person waits 10 minutes from now, however long the trip took.
      task.Deadline = minutesAfter(now, plugin.num("meet_wait_min"));
      // The lock is already held by inTick, so this must be inNote; inLogLine would lock the same
      // mutex a second time.
      inNote(intel(), task.Name + " is waiting at " + task.Place);
      work.push_back([npc = recordOf(task.NPC)] { actions::act(ActVerb::Wait, "", "", npc); });
    } else if (task.LastCmd.isZero()) {
      // The trip is ordered just once: LastCmd is never cleared for a meet, so this branch isn't
      // taken again.
      task.LastCmd = now;
      work.push_back(
          [npc = recordOf(task.NPC), x = task.PX, y = task.PY, z = task.PZ] { vehicles::travel(false, x, y, z, npc); });
    }
  } else if (task.Stage == "waiting" && toPlayer(*person, player) < 6) {
    task.Stage = "done";
    const std::string text =
        fmt::format("({} just showed up at {} where you agreed to meet. Greet them.)", npcs::playerName(), task.Place);
    // Queued after the stage is "done", so the greeting is asked for once even if the player stays
    // close.
    work.push_back([id = task.NPC, text] { sayTo(dialogue::kDirected, "intel-meet", id, "player", text, 1); });
  }
}

}  // namespace

// Gives the task its number, start time, stage and deadline and puts it into the list. It sends no
// order itself; a zero LastCmd makes the next tick give the first one.
void inStart(IntelTask task, const Plugin& plugin) {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(intel().mutex);
    IntelState& s = intel();
    if (IntelTask* old = inActive(s, task.NPC)) fail(*old, "dropped for a new errand");
    // Counting starts at 1, which keeps 0 free as the "no task" answer of inActiveCopy.
    task.ID = ++s.seq;
    const Time now = timeNow();
    task.Started = now;
    task.Stage = "going";
    // A deadline set by the caller is kept; otherwise the errand timeout from the settings
    // applies.
    if (task.Deadline.isZero()) task.Deadline = minutesAfter(now, plugin.num("errand_timeout_min"));
    inNote(s, fmt::format("{}: {} {}{}", task.Name, task.Kind, task.TName, task.Place));
    s.tasks.push_back(std::move(task));
    // The list keeps the last tasks only: the oldest go, finished or not.
    while (s.tasks.size() > kIntelTasksMax) s.tasks.pop_front();
  }
  for (auto& w : work) w();
}

// Returns a copy so the caller can work with it unlocked; it may be out of date as soon as the
// next tick runs.
IntelTask inActiveCopy(std::string_view entity) {
  std::lock_guard lock(intel().mutex);
  const IntelTask* task = inActive(intel(), entity);
  return task ? *task : IntelTask{};
}

std::vector<IntelTask> inTasksCopy() {
  std::lock_guard lock(intel().mutex);
  return {intel().tasks.begin(), intel().tasks.end()};
}

std::vector<std::string> inLogCopy() {
  std::lock_guard lock(intel().mutex);
  return {intel().log.begin(), intel().log.end()};
}

void inLogLine(const std::string& text) {
  std::lock_guard lock(intel().mutex);
  inNote(intel(), text);
}

void inReset() {
  {
    // This lock ends with its block, before the one for the used register is taken, so the two are
    // not nested.
    std::lock_guard lock(intel().mutex);
    intel().tasks.clear();
    intel().log.clear();
    intel().nextDirector = Time();
    intel().seq = 0;
    intel().lastSought.clear();
  }
  std::lock_guard lock(intel().usedMutex);
  intel().usedAt.clear();
}

// Works on one snapshot for the whole pass, so every errand is judged by the same world. Without a
// snapshot nothing moves, not even the Director's schedule.
void inTick(const Plugin& plugin) {
  const SnapshotPtr world = currentWorld();
  if (!world) return;
  const Time now = timeNow();
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(intel().mutex);
    for (IntelTask& task : intel().tasks)
      if (activeStage(task.Stage)) stepTask(task, plugin, *world, now, work);
  }
  // Runs unlocked, because scenes and orders may call back into functions that take the task
  // mutex.
  for (auto& w : work) w();
  if (!plugin.on("director")) return;
  bool due = false;
  {
    std::lock_guard lock(intel().mutex);
    Time& next = intel().nextDirector;
    // A zero time counts as due, so the first tick after a reset starts a pass at once. The next
    // time is set under the same lock, before the pass begins.
    if (next.isZero() || now > next) {
      due = true;
      next = minutesAfter(now, plugin.num("director_min"));
    }
  }
  if (due) startDirector(false);
}

// Tells a person's prompt what they are currently doing, in one line at most. Finished or failed
// errands give nothing, as inActive skips them.
std::vector<std::string> inContext(const Plugin&, const std::string& personID) {
  std::lock_guard lock(intel().mutex);
  const IntelTask* task = inActive(intel(), personID);
  if (!task) return {};
  const std::string player = npcs::playerName();
  if (task->Kind == "fetch" && task->Stage == "returning")
    return {"You're bringing " + task->TName + " back to " + player + "."};
  if (task->Kind == "fetch" && task->Stage == "going")
    return {"You're on your way to get " + task->TName + " for " + player + "."};
  if (task->Kind == "deliver" && task->Stage == "going")
    return {"You're on your way to tell " + task->TName + ": \"" + task->Message + "\""};
  if (task->Kind == "meet" && task->Stage == "waiting")
    return {"You're waiting at " + task->Place + " to meet " + player + "."};
  if (task->Kind == "meet" && task->Stage == "going")
    return {"You're heading to " + task->Place + " to meet " + player + "."};
  return {};
}

// Leading zero units are left out, inner ones kept. For -3605 seconds the sign is written first,
// then 3605 gives 1 hour, 60 % 60 = 0 minutes and 5 seconds: "-1h0m5s".
std::string compactDuration(std::chrono::seconds d) {
  std::string out = d.count() < 0 ? "-" : "";
  long long s = std::llabs(d.count());
  const long long h = s / 3600, m = s / 60 % 60;
  s %= 60;
  if (h > 0) out += fmt::format("{}h{}m{}s", h, m, s);
  else if (m > 0) out += fmt::format("{}m{}s", m, s);
  else out += fmt::format("{}s", s);
  return out;
}

Json inStatus(const Plugin& plugin) {
  std::lock_guard lock(intel().mutex);
  const IntelState& s = intel();
  Json errands = Json::array(), finished = Json::array();
  // Walks from newest to oldest, so the cap of 10 finished rows keeps the latest ones. Active
  // errands have no cap here.
  for (auto it = s.tasks.rbegin(); it != s.tasks.rend(); ++it) {
    Json row{{"npc", it->Name},    {"kind", it->Kind}, {"target", it->TName + it->Place},
             {"stage", it->Stage}, {"note", it->Note}, {"age", events::ago(it->Started)}};
    if (activeStage(it->Stage)) errands.push_back(std::move(row));
    else if (finished.size() < 10) finished.push_back(std::move(row));
  }
  std::string next;
  if (!s.nextDirector.isZero() && plugin.on("director")) {
    const auto left = std::chrono::duration<double>(s.nextDirector.at() - clock().now());
    // Rounded to whole seconds, so 191.6 becomes "3m12s". A pass that is overdue shows with a
    // minus sign.
    next = compactDuration(std::chrono::seconds(std::llround(left.count())));
  }
  Json log = Json::array();
  for (const auto& line : s.log) log.push_back(line);
  // An empty list goes out as null, not as an empty array; whoever reads the status must expect
  // both forms.
  auto orNull = [](Json list) { return list.empty() ? Json(nullptr) : list; };
  return Json{{"errands", orNull(std::move(errands))},
              {"finished", orNull(std::move(finished))},
              {"director_next", next},
              {"log", orNull(std::move(log))}};
}

CommandResult inCommand(const Plugin&, const std::string& command, const CommandArgs&) {
  if (command == "cancel_all") {
    std::lock_guard lock(intel().mutex);
    // Only active tasks are touched, so the notes of finished ones survive.
    for (IntelTask& task : intel().tasks)
      if (activeStage(task.Stage)) fail(task, "cancelled from the dashboard");
    return Json("all errands cancelled");
  }
  if (command == "director_now") {
    {
      std::lock_guard lock(intel().mutex);
      // The lock covers just this write and is released before the forced pass starts.
      intel().nextDirector = Time();
    }
    startDirector(true);
    return Json("the Director is looking for a story");
  }
  // Qualified because the fail for tasks in this file hides the one that builds a command error.
  return corvane::fail(fmt::format("unknown command {}", quotedText(command)));
}

// Puts text in quotes with escapes, so odd input stays readable in an error message. A byte of
// value 1 becomes \x01.
std::string quotedText(std::string_view text) {
  std::string out = "\"";
  // Unsigned on purpose: bytes from 0x80 up stay above the control range and pass through, which
  // keeps UTF-8 text whole.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
    else out += static_cast<char>(c);
  }
  return out + "\"";
}

Plugin intelPlugin() {
  Plugin p;
  p.ID = "intel";
  p.Name = "Intel";
  p.Inspired = "the errand and ambient-story mods of open-world modding";
  p.Description =
      "NPCs actually go and do things: fetch someone, deliver a message. An optional Director starts small stories: a "
      "friend comes looking for you, gossip spreads, people around you interact, an ambush.";
  // Builds a number setting; the values after the key are default, minimum, maximum and step, in
  // that order.
  auto number = [](std::string key, double def, double min, double max, double step, std::string label) {
    return PluginSetting{.Key = std::move(key),
                         .Label = std::move(label),
                         .Type = "number",
                         .Default = def,
                         .Min = min,
                         .Max = max,
                         .Step = step};
  };
  // Builds an on/off setting; the help text may be left out.
  auto flag = [](std::string key, bool def, std::string label, std::string help = "") {
    return PluginSetting{
        .Key = std::move(key), .Label = std::move(label), .Help = std::move(help), .Type = "bool", .Default = def};
  };
  PluginSetting range = number("errand_range", 150, 30, 400, 10, "Errand range (m)");
  // The helper takes no help text, so this setting is built apart and completed before it joins
  // the list.
  range.Help = "How far a target may be. The game only keeps people loaded a few hundred metres around you.";
  p.Settings = {
      range,
      number("errand_timeout_min", 5, 1, 30, 1, "Give up an errand after (real minutes)"),
      number("meet_wait_min", 10, 2, 60, 1, "Wait at a meeting place for (real minutes)"),
      flag("director", true, "Director", "Starts small stories around you now and then."),
      number("director_min", 4, 1, 60, 1, "Director looks for a story every (real minutes)"),
      number("director_chance", 0.65, 0, 1, 0.05, "Chance it starts one (0-1)"),
      flag("story_seek", true, "Story: a friend comes looking for you",
           "A persistent NPC you're on good terms with who isn't around walks up (respawned nearby, out of sight)."),
      flag("story_gossip", true, "Story: gossip",
           "Two people near each other trade what they saw; it goes into both their memories and one brings it up."),
      flag("story_npc", true, "Story: people around you interact", "Hands a beat to the Game Master."),
      flag("story_ambush", false, "Story: ambush", "Armed gang members nearby turn on you. Off by default."),
      flag("story_argument", true, "Story: an argument nearby",
           "Two people near you get into it about something (money, a car, an ex, a parking spot). Not about you."),
      flag("story_phone", true, "Story: someone takes a phone call",
           "Someone near you answers their phone; you hear their side of it."),
      flag("story_visit", true, "Story: someone comes to see someone",
           "A persistent NPC walks or drives up to meet a person they know who's near you."),
      flag("story_cameo", true, "Story: people you've met turn up around their part of town",
           "A persistent NPC whose home, work or usual spots are near you shows up (out of sight) and has a scene with "
           "someone around: the same name, face, voice and memories."),
      flag("story_errand", true, "Story: someone runs an errand",
           "Someone near you walks into a shop or up to a stand and buys something, muttering about it."),
      flag("story_scuffle", false, "Story: a fight breaks out",
           "An argument between two strangers near you turns into a fist fight. Off by default."),
      flag("story_routine", true, "Story: people go about their day",
           "Someone whose usual day (their schedule) says they should be at work, home, the store or a bar right now "
           "heads there, saying so."),
      flag("story_carjack", false, "Story: a carjacking",
           "A gang member near you pulls a driver out of their car and takes it. Off by default."),
      flag("story_grudge", false, "Story: someone with a grudge comes after you",
           "A persistent NPC who's your enemy (or really dislikes you) comes looking for you to hurt you: spawned "
           "further off, in their car or on foot, and attacks when they reach you. Off by default."),
      number("ambush_max", 2, 1, 6, 1, "Ambush: at most this many attackers"),
      flag("no_story_wanted", true, "No stories while you're wanted or fighting"),
  };
  // From here the hub reaches the code above through these hooks; the functions keep their state
  // in IntelState, not in the record.
  p.Actions = intelActions;
  p.Tick = inTick;
  p.Context = inContext;
  p.Status = inStatus;
  p.Command = inCommand;
  return p;
}

}  // namespace corvane::plugins
