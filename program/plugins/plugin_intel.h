#pragma once
// The Intel plug-in ("intel"): people run small errands (fetch someone for the player, pass on a
// message), led once a second by the tick, and a Director now and then starts a small story near the
// player. Nothing is saved: the errands, the plug-in log, the Director's schedule and the register of
// stories told live in memory for the run.
//
// Lock order: the task lock is taken before the NPC store lock and the configuration lock (record copies
// and setting reads happen inside it), never the reverse; the used register's lock and the task lock are
// never held together. No order, speech request or scene is issued with the task lock held.
#include <string>
#include <string_view>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/link/snapshot.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {

// One errand. Kind "fetch", "deliver" or "meet"; Stage "going", "returning", "waiting", "done", "failed".
struct IntelTask {
  std::int64_t ID = 0;
  std::string NPC{};
  std::string Name{};
  std::string Kind{};
  std::string Target{};
  std::string TName{};
  std::string Message{};
  std::string Place{};
  double PX = 0, PY = 0, PZ = 0;
  std::string Stage{};
  Time Started{};
  Time Deadline{};
  Time LastCmd{};
  std::string Note{};

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &IntelTask::ID),
                      field("npc", &IntelTask::NPC),
                      field("name", &IntelTask::Name),
                      field("kind", &IntelTask::Kind),
                      field("target", &IntelTask::Target, Omit::Empty),
                      field("target_name", &IntelTask::TName, Omit::Empty),
                      field("message", &IntelTask::Message, Omit::Empty),
                      field("place", &IntelTask::Place, Omit::Empty),
                      field("stage", &IntelTask::Stage),
                      field("started", &IntelTask::Started),
                      field("deadline", &IntelTask::Deadline),
                      field("note", &IntelTask::Note, Omit::Empty)};
  }
};

inline constexpr std::size_t kIntelTasksMax = 40;
inline constexpr std::size_t kIntelLogMax = 30;

// --- Errands (any task unless said otherwise) ---
// Starts a task the caller filled (NPC, Name, Kind, Target, TName, Message; a meet also Place, the
// point and optionally Deadline). An older active task of the person fails; a full list drops finished
// tasks first, and an active one that must go fails with a note and its person is told to wait.
void inStart(IntelTask task, const Plugin& plugin);
// A copy of the person's (entity id) active task; ID 0 when none.
IntelTask inActiveCopy(std::string_view entity);
// Every task, oldest first (copies).
std::vector<IntelTask> inTasksCopy();
// The plug-in log, oldest line first.
std::vector<std::string> inLogCopy();
// Appends a line to the plug-in log. Takes the task lock.
void inLogLine(const std::string& text);
// The plug-in's tick: leads every active errand one step and schedules the Director. The hub task.
void inTick(const Plugin& plugin);
// Empties the task list, the log, the schedule and the register of stories (a new program run).
void inReset();

// The errand actions FetchPerson, DeliverMessage and CancelErrand.
std::vector<actions::ActionDef> intelActions();
// The scenes when an errand reaches a goal; each gets a copy of the task, no lock held.
void inDeliver(const IntelTask& task);
void inFetchArrive(const IntelTask& task);
void inFetchDone(const IntelTask& task);

// --- Prompt context, status, commands ---
std::vector<std::string> inContext(const Plugin& plugin, const std::string& personID);
Json inStatus(const Plugin& plugin);
CommandResult inCommand(const Plugin& plugin, const std::string& command, const CommandArgs& args);
// A duration as the status writes it: 3m12s, 3m0s, 0s, -1h0m5s.
std::string compactDuration(std::chrono::seconds d);

// --- Director ---
// One pass: the gates, the chance draw (unless forced), the shuffled list of story kinds.
void inDirector(const Plugin& plugin, bool force);
// Starts a pass on a task of its own.
void startDirector(bool force);
// "Director: " + text into the plug-in log. Callers hold no lock of the plug-in.
void inDirNote(const std::string& text);
// The used register: a key counts as used once marked (whatever its age); a mark first drops entries
// older than 6 hours. Keys are trimmed and lower-cased.
bool inUsed(std::string_view key);
void inMarkUsed(std::string_view key);
// The people usable for a story: living, human, unprotected, no story character, not fighting, fleeing,
// following, guarding or talking, 4 m to radius from the player; copies in random order.
std::vector<Ped> storyPeds(const Snapshot& world, double radius);
// The nearby radius of the configuration (16 m when below 5).
double nearbyRadius();

// The stories. Each takes the snapshot of the pass and answers whether it started.
bool inSeek(const Snapshot& world);
bool inGrudge(const Snapshot& world);
bool inAmbush(const Snapshot& world, int most);
bool inGossip(const Snapshot& world);
bool inArgument(const Snapshot& world, bool fights);
bool inPhoneCall(const Snapshot& world);
bool inNPCVisit(const Snapshot& world);
bool inErrand(const Snapshot& world);
bool inJoinIn(const Snapshot& world);
bool inCarjack(const Snapshot& world);
// The later of the person's last talk and last phone message; else when it was last seen.
Time lastWithPlayer(const npcs::NPC& person);
// Where a visitor is placed on foot when the player is inside: beyond the host, away from the player.
struct Point2 {
  double X = 0, Y = 0;
};
Point2 visitSpawnPoint(double playerX, double playerY, double hostX, double hostY);

// The plug-in's record with its hooks.
Plugin intelPlugin();

}  // namespace corvane::plugins
