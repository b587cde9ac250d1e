// The errand actions the model may choose for a person, and the scenes when an errand reaches a goal.
#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "program/actions/act.h"
#include "program/actions/people.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/text.h"
#include "program/companions/packages.h"
#include "program/dialogue/turns.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/intel_state.h"

namespace corvane::plugins {
namespace {

// Offers the model three errand actions and plays the scenes when an errand gets somewhere.
// intelActions builds the definitions; FetchPerson and DeliverMessage both run startErrand, which
// finds the target, fills an IntelTask and hands it to inStart. CancelErrand marks the running
// task as failed under the task lock. inDeliver, inFetchArrive and inFetchDone take a task and
// turn its progress into memories, speech turns and movement orders. The span here is the wait
// before a messenger who was following the player goes back to it.
constexpr auto kResumeFollow = std::chrono::seconds(12);

// The person must be on foot and out of combat, and the snapshot must hold at least one other
// living human. Distance isn't looked at here; findTarget checks the range when the errand starts.
bool errandEligible(const Ped& ped, const npcs::NPC&, const Snapshot& world) {
  if (ped.Veh || ped.Combat) return false;
  for (const Ped& other : world.Peds)
    if (other.ID != ped.ID && other.Human && !other.Dead) return true;
  return false;
}

// The person the description means, when it stands within the errand range of the player.
std::optional<Ped> findTarget(const SnapshotPtr& world, const npcs::NPC& person, const Plugin& plugin,
                              const std::string& description) {
  if (!world) return std::nullopt;
  auto found = actions::findPedByDescription(world.get(), person.ID, lowerAscii(description));
  if (!found) return std::nullopt;
  const Player& p = world->PlayerState;
  // The range is measured from the player, not from the person sent, so someone close to the
  // messenger can still be too far away.
  if (std::hypot(found->X - p.X, found->Y - p.Y, found->Z - p.Z) > plugin.num("errand_range")) return std::nullopt;
  return found;
}

// A missing key reads as empty text, so startErrand treats a message left out and a blank one
// alike.
std::string param(const actions::Params& params, const std::string& key) {
  auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

void nobodyLike(const npcs::NPC& person, std::string_view action, const std::string& target) {
  publish("action", person.Name, fmt::format("{}: nobody like {} is around", action, target));
}

// Returns the line that tells what the person sets out to do, or an empty string when no errand
// starts; in that case nobodyLike has published the failure.
std::string startErrand(const PluginPtr& self, const SnapshotPtr& world, const npcs::NPC& person,
                        const actions::Params& params, const std::string& kind) {
  const std::string description = param(params, "target");
  const std::string message = std::string(trimSpace(param(params, "message")));
  // These names repeat the ones given in intelActions, so the published failure carries the action
  // the model chose.
  const char* action = kind == "fetch" ? "FetchPerson" : "DeliverMessage";
  auto target = self ? findTarget(world, person, *self, description) : std::nullopt;
  // A fetch needs just a target; a delivery also needs text left after trimming, so a message of
  // spaces is turned down.
  if (!target || (kind == "deliver" && message.empty())) {
    nobodyLike(person, action, description);
    return "";
  }
  IntelTask task;
  task.NPC = person.ID;
  task.Name = person.Name;
  task.Kind = kind;
  task.Target = target->ID;
  task.TName = npcs::npcName(target->ID);
  if (kind == "deliver") task.Message = message;
  // Built before the task is moved into inStart, since TName can't be relied on after the move.
  const std::string result = person.Name + (kind == "fetch" ? " goes to get " : " goes to talk to ") + task.TName;
  inStart(std::move(task), *self);
  return result;
}

}  // namespace

std::vector<actions::ActionDef> intelActions() {
  // Looked up once and captured by the two run functions below. It may be null; startErrand then
  // reports that nobody was found instead of using it.
  PluginPtr self = pluginByID("intel");
  std::vector<actions::ActionDef> out;
  actions::ActionDef fetch;
  fetch.Name = "FetchPerson";
  fetch.Params = R"({"target": "name or description of who to bring"})";
  fetch.Description =
      "Go and get someone who is around and bring them back to the player (when asked to fetch someone).";
  fetch.Effect = "walks to them, then both walk back to the player";
  fetch.When = "on foot, someone else is around";
  fetch.eligible = errandEligible;
  fetch.run = [self](const SnapshotPtr& world, const npcs::NPC& person, const actions::Params& params) {
    return startErrand(self, world, person, params, "fetch");
  };
  out.push_back(std::move(fetch));

  actions::ActionDef deliver;
  deliver.Name = "DeliverMessage";
  deliver.Params = R"({"target": "who", "message": "what to tell them"})";
  deliver.Description = "Walk over to someone who is around and pass on a message (from the player or your own).";
  deliver.Effect = "walks to them and says it; it goes into their memory";
  deliver.When = "on foot, someone else is around";
  deliver.eligible = errandEligible;
  deliver.run = [self](const SnapshotPtr& world, const npcs::NPC& person, const actions::Params& params) {
    return startErrand(self, world, person, params, "deliver");
  };
  out.push_back(std::move(deliver));

  actions::ActionDef cancel;
  cancel.Name = "CancelErrand";
  cancel.Description = "Drop the errand you're on (fetching, delivering, going to meet).";
  cancel.Effect = "stops and comes back to normal";
  cancel.When = "on an errand";
  cancel.eligible = [](const Ped& ped, const npcs::NPC&, const Snapshot&) { return inActiveCopy(ped.ID).ID != 0; };
  cancel.run = [](const SnapshotPtr&, const npcs::NPC& person, const actions::Params&) {
    {
      // inActive returns a pointer into the shared deque, so the lock has to cover both the lookup
      // and the two writes. The block ends before the Wait order, which goes out without the lock
      // held.
      std::lock_guard lock(intel().mutex);
      if (IntelTask* task = inActive(intel(), person.ID)) {
        task->Stage = "failed";
        task->Note = "called off";
      }
    }
    // Sent even when no active task was found, as the errand may have ended between the
    // eligibility check and this run.
    actions::act(ActVerb::Wait, "", "", person);
    return std::string();
  };
  out.push_back(std::move(cancel));
  return out;
}

void inDeliver(const IntelTask& task) {
  inLogLine(task.Name + " told " + task.TName + ": " + task.Message);
  // Both sides remember the message as it was given, whatever words the speaker picks in the turn
  // requested below.
  npcs::addMemory(task.Target, fmt::format("{} came up to you with a message: \"{}\"", task.Name, task.Message));
  npcs::addMemory(task.NPC, fmt::format("You passed a message to {}: \"{}\"", task.TName, task.Message));
  sayTo(dialogue::kDirected, "intel-deliver", task.NPC, task.Target,
        fmt::format("(You walked up to {} to pass on a message. Tell them, in your own words: {})", task.TName,
                    task.Message),
        2);
  // Following is read now, but the order goes out 12 seconds later, so it doesn't pull the
  // messenger away as the speech is requested. The delayed call keeps just the id and reads the
  // record afresh.
  if (!npcs::npcSnapshot(task.NPC).Following) return;
  (void)afterDelay("intelResumeFollow", kResumeFollow,
                   [id = task.NPC] { actions::act(ActVerb::Follow, "", "", recordOf(id)); });
}

void inFetchArrive(const IntelTask& task) {
  sayTo(dialogue::kDirected, "intel-fetch", task.NPC, task.Target,
        fmt::format("(You found {}. {} wants to see them; tell them to come with you, short.)", task.TName,
                    npcs::playerName()),
        2);
}

void inFetchDone(const IntelTask& task) {
  const std::string player = npcs::playerName();
  inLogLine(task.Name + " brought " + task.TName);
  npcs::addMemory(task.Target, task.Name + " brought you over to meet " + player);
  companions::applyTalkPackage(task.Target, "player");
  const npcs::NPC person = recordOf(task.NPC);
  // Here the fetcher is already back with the player, so a follower takes up following at once,
  // without the delay inDeliver uses.
  if (person.Following) actions::act(ActVerb::Follow, "", "", person);
  sayTo(dialogue::kDirected, "intel-fetch", task.NPC, "player",
        fmt::format("(You brought {} to {}. Say so, short.)", task.TName, player), 1);
}

}  // namespace corvane::plugins
