/*
 * Builds the quick commands for one person or for all companions and runs the one that is picked.
 * quickOptions decides from the person's record, snapshot entry and relation which labels and
 * closures to offer; the target "group" leads to groupOptions instead. The text box gets its
 * labels through textBoxOptions and later hands an index to runTextBoxOption, which builds the
 * list again, so both rely on the same order. Closures that run a registered action look it up
 * only when they run, and a result is not reported when a notice has already appeared.
 */
#include "program/ui/quick_commands.h"

#include <fmt/format.h>

#include "program/actions/action_registry.h"
#include "program/actions/belongings/formation.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/companions/carfollow.h"
#include "program/companions/packages.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/memory/relations.h"
#include "program/memory/vehicles_port.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/persistent.h"
#include "program/phone/groups.h"
#include "program/ui/game_ui.h"
#include "program/ui/native_ui.h"

namespace corvane::ui {

namespace {

constexpr std::string_view kWaitPackage = "Corvane_WaitPackage";
const actions::Params kForced{{"_forced", "1"}};

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

// Finds the value in the cycle without regard to its case and returns the entry after it, wrapping
// at the end. For the pace, "walk" gives "run", "sprint" at index 3 gives (3 + 1) % 4 = 0, "auto",
// and an empty value counts as "auto" and gives "walk". An unknown value restarts at the first
// entry. The cycle must be non-empty and in lower case.
std::string cycleNext(std::string_view value, std::string_view empty, const std::vector<std::string_view>& cycle) {
  std::string v = lowerAscii(value.empty() ? empty : value);
  for (std::size_t i = 0; i < cycle.size(); ++i)
    if (cycle[i] == v) return std::string(cycle[(i + 1) % cycle.size()]);
  return std::string(cycle.front());
}

// The companions of the current snapshot, in its order.
std::vector<Ped> companionsNow() {
  // The peds are copied out, so a caller's loop doesn't depend on the snapshot staying current
  // while its commands change the world.
  std::vector<Ped> out;
  SnapshotPtr world = currentWorld();
  if (!world) return out;
  for (const Ped& p : world->Peds) {
    if (p.Dead || !p.Human) continue;
    // The snapshot's flags come first and spare the store lookup; somebody marked only in the
    // record is caught by the second test.
    if (p.Follower || p.Guard) {
      out.push_back(p);
      continue;
    }
    npcs::NPC npc = npcs::npcSnapshot(p.ID);
    if (npc.Following || npc.Guard) out.push_back(p);
  }
  return out;
}

// Lets the group commands skip record changes for a ped that has no record.
bool known(const std::string& id) {
  std::lock_guard lock(npcs::storeMutex());
  return npcs::lookup(id) != nullptr;
}

// Takes both strings by value because the closure outlives the call that built the list.
std::function<std::string()> actionWork(std::string name, std::string id) {
  return [name = std::move(name), id = std::move(id)] { return runNamedAction(name, id); };
}

}  // namespace

std::string runActionQuiet(const actions::ActionDef& action, const SnapshotPtr& world, const actions::Params& params,
                           const npcs::NPC& record) {
  // The time is taken before the run, so a notice raised by the action itself counts and its text
  // is dropped.
  SystemTime t0 = clock().now();
  std::string result = action.run ? action.run(world, record, params) : std::string();
  return noticeShownSince(t0) ? std::string() : result;
}

std::string runNamedAction(std::string_view name, const std::string& id) {
  actions::ActionPtr action = actions::actionByName(name);
  SnapshotPtr world = currentWorld();
  if (!action || !action->run || !world) return "";
  return runActionQuiet(*action, world, kForced, npcs::npcSnapshot(id));
}

// Clears the things that hold a companion back before asking the plug-in for the repair. Car
// following goes by key, the rest by id; an empty key means there is no record, so only the
// package removal and the repair command remain.
void fixFollow(const std::string& id, const std::string& key) {
  if (!key.empty()) {
    companions::stopCarFollow(key);
    npcs::withNPC(id, [](npcs::NPC& npc) { npc.Waiting = false; });
  }
  companions::unregisterPackage(id, kWaitPackage);
  sendCmd(cmd::act(ActVerb::CompFix, id, kPlayerId, "follow"));
}

// Anything but the three fixed paces, including "auto" and an empty setting, reads as the player's
// own pace.
std::string paceLabel(std::string_view pace) {
  std::string p = lowerAscii(pace);
  if (p == "walk") return "Walk";
  if (p == "run") return "Run";
  if (p == "sprint") return "Sprint";
  return "Your pace";
}

std::string formLabel(std::string_view formation) {
  std::string f = lowerAscii(formation);
  if (f == "line") return "Line";
  if (f == "column") return "Column";
  if (f == "wedge") return "Wedge";
  if (f == "circle") return "Circle";
  return "Loose";
}

std::vector<QuickOption> groupOptions() {
  // Used only for the labels. The pace and formation closures read the configuration again when
  // pressed, so they step on from the value that holds then.
  ConfigRef config = C();
  std::vector<QuickOption> out;
  out.push_back({"Dismiss All", [] {
                   std::size_t n = 0;
                   for (const Ped& p : companionsNow()) {
                     actions::ActionPtr action = actions::actionByName("StopFollowing");
                     SnapshotPtr world = currentWorld();
                     // The action and world are fetched for each companion; if either is missing
                     // the loop ends, and the text counts only those already dismissed.
                     if (!action || !action->run || !world) break;
                     action->run(world, npcs::npcSnapshot(p.ID), kForced);
                     ++n;
                   }
                   return n == 0 ? std::string("No companions to dismiss")
                                 : fmt::format("Dismissed {} companion{}", n, plural(n));
                 }});
  out.push_back({"Fix Follow", [] {
                   std::size_t n = 0;
                   for (const Ped& p : companionsNow()) {
                     fixFollow(p.ID, known(p.ID) ? npcs::npcSnapshot(p.ID).Key : "");
                     ++n;
                   }
                   return n == 0 ? std::string("No companions to fix")
                                 : fmt::format("Follow fixed for {} companion{}", n, plural(n));
                 }});
  out.push_back({"Pace: " + paceLabel(config->CompanionPace),
                 [] {
                   // Only the pace is passed on; the formation argument stays empty. The option is
                   // marked to stay, so the player can press it repeatedly to step through the
                   // cycle.
                   std::string next = cycleNext(C()->CompanionPace, "auto", {"auto", "walk", "run", "sprint"});
                   actions::setFormation("", next, 0);
                   return "Companions' pace: " + paceLabel(next);
                 },
                 true});
  out.push_back(
      {"Formation: " + formLabel(config->Formation),
       [] {
         std::string next = cycleNext(C()->Formation, "loose", {"loose", "line", "column", "wedge", "circle"});
         actions::setFormation(next, "", 0);
         return "Companions' formation: " + formLabel(next);
       },
       true});
  out.push_back({"Teleport All", [] {
                   std::size_t n = 0;
                   for (const Ped& p : companionsNow()) {
                     // The waiting flag and wait package are removed before the bring command. The
                     // count is of commands sent, not of arrivals.
                     if (known(p.ID)) npcs::withNPC(p.ID, [](npcs::NPC& npc) { npc.Waiting = false; });
                     companions::unregisterPackage(p.ID, kWaitPackage);
                     sendCmd(cmd::act(ActVerb::CompBring, p.ID, kPlayerId, ""));
                     ++n;
                   }
                   return n == 0 ? std::string("No companions to bring")
                                 : fmt::format("Brought {} companion{} to you", n, plural(n));
                 }});
  return out;
}

std::vector<QuickOption> quickOptions(const std::string& target) {
  if (target == "group") return groupOptions();
  std::vector<QuickOption> out;
  if (target.empty()) return out;
  npcs::NPC record = npcs::npcSnapshot(target);
  SnapshotPtr world = currentWorld();
  if (record.Key.empty() || !world) return out;
  // Null when the person is not in the snapshot; the record's flags alone then decide.
  const Ped* ped = world->ped(target);
  bool companion = record.Following || record.Guard || (ped && (ped->Follower || ped->Guard));
  bool police = record.Police;
  // Police are not offered as new companions, but one who already is a companion can still be
  // removed.
  if (companion) out.push_back({"Remove Companion", actionWork("StopFollowing", target)});
  else if (!police) out.push_back({"Set Companion", actionWork("FollowPlayer", target)});
  if (!npcs::isPersisted(target))
    out.push_back({"Persist", [target] {
                     std::string full = npcFull(target);
                     auto made = npcs::persistNPC(target, npcs::playerName() + " chose to keep them");
                     if (!made) return "Couldn't make " + full + " persistent: " + made.error().message;
                     return full + " is being made persistent";
                   }});
  if (companion) {
    if (portOf<memory::VehiclesPort>()->carFollowing(record.Key))
      out.push_back({"Follow On Foot", actionWork("FollowOnFoot", target)});
    else out.push_back({"Follow In Car", actionWork("FollowInCar", target)});
    if (record.Waiting) out.push_back({"Come Along", actionWork("ComeAlong", target)});
    else out.push_back({"Wait In Car", actionWork("WaitInCar", target)});
  }
  if (memory::getRelation(record.Key, "player").Contact)
    out.push_back({"Remove Contact", [key = record.Key, name = record.Name] {
                     auto removed = phone::removeContact(key);
                     if (!removed) return "Couldn't remove " + name + ": " + removed.error().message;
                     return name + " is off your phone";
                   }});
  else out.push_back({"Get Contact", actionWork("GiveContactToPlayer", target)});
  return out;
}

std::vector<TextBoxOption> textBoxOptions(const std::string& target) {
  std::vector<TextBoxOption> out;
  for (auto& o : quickOptions(target)) out.push_back({std::move(o.label), o.stay});
  return out;
}

void runTextBoxOption(const std::string& target, int index) {
  // The index comes from outside and is checked against the rebuilt list, so one that no longer
  // fits does nothing.
  auto options = quickOptions(target);
  if (index < 0 || index >= static_cast<int>(options.size())) return;
  QuickOption option = std::move(options[static_cast<std::size_t>(index)]);
  // Runs as a task of its own, so the caller doesn't wait for the action. The option is moved in
  // and lives as long as the task.
  runDetached("textBoxOption", [target, option = std::move(option)] {
    SystemTime t = clock().now();
    std::string text = option.run();
    // Empty text can mean that the action said nothing or that runActionQuiet dropped it because
    // of a notice. In the second case t is no later than that function's start time, so the check
    // below sees the notice too and the fallback label isn't posted.
    if (text.empty()) text = option.label + ": " + npcs::npcName(target);
    if (!noticeShownSince(t)) uiNote("people", "Corvane", text);
    uiDirty();
  });
}

}  // namespace corvane::ui
