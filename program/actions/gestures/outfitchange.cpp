/*
 * Gives a person a new look by spawning another ped of the same model at their spot and moving
 * their record over to it. The action itself only checks the cooldown and schedules changeOutfit,
 * which does the swap and reports a reason when it can't. The old ped is removed only once the id
 * of the new one is known, so a failed spawn leaves the person standing. After the move the stored
 * outfit is cleared, and memory, companion command and event all go to the new id.
 */
#include "program/actions/gestures/outfitchange.h"

#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "program/actions/builtins.h"
#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/sessionlog/doclog.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;

constexpr auto kCooldown = 600s;
constexpr auto kUnclearWait = 2s;
constexpr auto kAppearWait = 3s;
constexpr auto kAppearStep = 200ms;
constexpr auto kChangeDelay = 1500ms;

struct OutfitCooldown {
  std::mutex mutex;  // guards changed
  // The transparent comparison lets outfitChangeCooling search with a string_view without building
  // a string.
  std::map<std::string, SteadyTime, std::less<>> changed;
};

// After an unclear spawn: the one living person of that model within 3 m of the old spot that was not
// there before the spawn. Two or more such people, or one seen before, leave it unknown which is new.
std::optional<std::string> newcomer(const Snapshot& now, const Snapshot* before, const Ped& old) {
  std::optional<std::string> found;
  for (const Ped& p : now.Peds) {
    if (p.Dead || p.ID == old.ID || !npcs::sameModel(p.MK, old.MK)) continue;
    const double dx = p.X - old.X, dy = p.Y - old.Y;
    // Compares squared distance on the ground and ignores height: offsets of 2 and 2 give 8 and
    // pass, an offset of 3 gives 9 and doesn't.
    if (dx * dx + dy * dy >= 9) continue;
    {
      // The record pointer is used only while the store is locked. A ped whose record has a CVID
      // is passed over and doesn't make the result ambiguous.
      std::lock_guard lock(npcs::storeMutex());
      if (const npcs::NPC* record = npcs::lookup(p.ID); record && !record->CVID.empty()) continue;
    }
    // Ends the search even if a candidate was already found, since the old lookalike makes the
    // match uncertain.
    if (before && before->ped(p.ID)) return std::nullopt;
    if (found) return std::nullopt;
    found = p.ID;
  }
  return found;
}

}  // namespace

bool outfitChangeCooling(std::string_view key) {
  auto& c = part<OutfitCooldown>();
  std::lock_guard lock(c.mutex);
  auto it = c.changed.find(key);
  return it != c.changed.end() && clock().steadyNow() - it->second < kCooldown;
}

// Returns an empty string on success, otherwise the reason in words. It can wait for several
// seconds, first after an unclear spawn and then for the new ped to appear.
std::string changeOutfit(const std::string& key) {
  npcs::NPC person = npcs::npcSnapshot(key);
  SnapshotPtr world = currentWorld();
  if (!world || person.Key.empty() || person.ModelKey.empty()) return "their model isn't known";
  const Ped* found = world->ped(person.ID);
  if (!found || found->Dead || found->Veh) return "they aren't standing here";
  const Ped old = *found;
  {
    auto& c = part<OutfitCooldown>();
    std::lock_guard lock(c.mutex);
    // Starts the cooldown before the spawn, so a failed spawn uses it up as well; the refusals
    // above don't.
    c.changed[key] = clock().steadyNow();
  }
  const bool companion = person.Following || person.Guard;
  Result<std::string> spawned = portOf<VehiclesPort>()->spawnAt(person.ModelKey, old.X, old.Y, old.Z, old.H);
  std::stop_token stop = Program::current().stopToken();
  // Only an error that leaves the outcome open is worth a search. After the wait, a newcomer at
  // the old spot is taken as the spawned ped, and the steps below go on as after a normal spawn.
  if (!spawned && !portOf<VehiclesPort>()->spawnSurelyNothing(spawned.error().message)) {
    if (!clock().sleepFor(kUnclearWait, stop))
      return "the new look couldn't be spawned (" + spawned.error().message + ")";
    if (SnapshotPtr now = currentWorld())
      if (auto id = newcomer(*now, world.get(), old)) spawned = *id;
  }
  if (!spawned) return "the new look couldn't be spawned (" + spawned.error().message + ")";
  const std::string fresh = *spawned;
  // At most 15 looks, 200 ms apart. The swap goes on even if the new ped hasn't shown up in a
  // snapshot by then.
  for (auto waited = 0ms; waited < kAppearWait; waited += kAppearStep) {
    SnapshotPtr now = currentWorld();
    if (now && now->ped(fresh)) break;
    if (!clock().sleepFor(kAppearStep, stop)) break;
  }
  sendCmd(cmd::act(ActVerb::Despawn, old.ID, kPlayerId, ""));
  // A person the store keeps by entity id is kept by the new entity's id from now on.
  const std::string now = npcs::moveToEntity(key, fresh);
  npcs::keepAlive(fresh);
  {
    auto& c = part<OutfitCooldown>();
    std::lock_guard lock(c.mutex);
    // The record's key may differ after the move, so the start time is copied to the new key;
    // otherwise the person could change again at once.
    const SteadyTime at = c.changed[key];
    if (!now.empty()) c.changed[now] = at;
  }
  // captureOutfits skips people with a stored key for the same model, and describeOutfits skips
  // those with a description, so both must be empty for the new look to be read.
  npcs::withNPC(fresh, [](npcs::NPC& n) {
    n.Outfit.clear();
    n.OutfitMK.clear();
    n.OutfitDesc.clear();
    n.Despawned = false;
    n.Waiting = false;
  });
  npcs::addMemory(fresh, "You changed into a different outfit.");
  // The follow or guard command was given to the removed ped, so the new one needs its own.
  if (companion) sendCmd(cmd::act(cmd::companionScriptVerb(C()->CompanionScript), fresh, kPlayerId, ""));
  const std::string name = npcs::npcName(fresh);
  events::emitEvent({.Type = "outfit_changed",
                     .Data = Json::object(),
                     .Originator = fresh,
                     .Text = name + " changed into a different outfit",
                     .Importance = 1,
                     .ShortLived = true});
  docWrite("looks", fmt::format("{} changed outfits (new ped {}; the old one removed)", name, fresh));
  return "";
}

void addOutfitActions() {
  ActionDef def;
  def.Category = "Social";
  def.Description =
      "Change into different clothes on purpose (getting ready to go out, freshening up, a disguise, ditching clothes "
      "the cops saw). You come back the same person in another of your looks: the clothes change, and often the hair "
      "too. Only when it really fits the moment.";
  def.When = "on foot, not fighting, persistent or your companion";
  def.Effect =
      "swaps them for a fresh copy of themselves at the same spot in another look the game picks (the old ped is "
      "removed); memories, car and companionship carry over; once per 10 minutes";
  def.DefaultOn = true;
  def.run = [](const SnapshotPtr&, const npcs::NPC& person, const Params&) -> std::string {
    // A person without a stored Key is tracked by entity id, and the same value goes to the
    // cooldown check and the delayed change.
    const std::string key = person.Key.empty() ? person.ID : person.Key;
    if (outfitChangeCooling(key)) {
      publish("action", person.Name, "ChangeOutfit: once every 10 minutes (skipped)");
      return "";
    }
    (void)afterDelay("changeOutfit", kChangeDelay, [key] {
      // Runs after the action has already returned its text, so a failure can only be published.
      // changeOutfit reads the record and the world afresh, as the person may have left or died
      // during the delay.
      if (std::string why = changeOutfit(key); !why.empty())
        publish("action", npcs::npcName(key), "ChangeOutfit: " + why);
    });
    return person.Name + " changes into a different outfit";
  };
  addBuiltin(BuiltinAction::ChangeOutfit, std::move(def));
}

}  // namespace corvane::actions
