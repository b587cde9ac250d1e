// The script switch: the plug-in runs either the bodyguard script or the plain follow script for a
// companion, and the setting companion_script says which one every companion should run.
#include <mutex>
#include <unordered_map>

#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/companions/companionpkgs.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

constexpr auto kSwitchGap = 10s;

// When each person was last switched (a part of the program).
struct ScriptSwitches {
  std::mutex mutex;                                      // the script-switch lock: guards switched
  std::unordered_map<std::string, SystemTime> switched;  // entity id -> last switch
};
ScriptSwitches& switches() { return part<ScriptSwitches>(); }

// Whether the person may be switched now; notes the switch when so.
bool claimSwitch(const std::string& id, SystemTime now) {
  auto& s = switches();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.switched, [&](const auto& entry) { return now - entry.second >= kSwitchGap; });
  auto [it, fresh] = s.switched.try_emplace(id, now);
  return fresh;
}

}  // namespace

void switchCompanionScripts(const Snapshot& world) {
  const bool bodyguard = C()->CompanionScript != "follow";
  const SystemTime now = clock().now();
  for (const Ped& ped : world.Peds) {
    if (ped.Dead || (!ped.Follower && !ped.Guard) || ped.Guard == bodyguard) continue;
    bool eligible = false;
    {
      std::lock_guard lock(npcs::storeMutex());
      const npcs::NPC* npc = npcs::lookup(ped.ID);
      // Captives always run the plain follow script.
      eligible = npc && npc->Following && !npc->Captive && !npc->Deceased;
    }
    if (!eligible || !claimSwitch(ped.ID, now)) continue;
    sendCmd(cmd::act(bodyguard ? ActVerb::Bodyguard : ActVerb::Unguard, ped.ID, kPlayerId, ""));
    npcs::withNPC(ped.ID, [&](npcs::NPC& npc) { npc.Guard = bodyguard; });
    npcs::noteFollowChanged(ped.ID);
    keepInLane(Lane::Records, "companionPackages",
               [id = ped.ID, bodyguard](std::stop_token) { companionPackages(id, true, bodyguard); });
    writeSessionLog("companion", npcs::npcName(ped.ID) + ": companion script switched to " +
                                     (bodyguard ? "bodyguard" : "plain follow") + " (Settings)");
  }
}

}  // namespace corvane::companions
