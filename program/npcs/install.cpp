/*
 * Wires the NPC store into the program: its loader and exit save, its chain steps, a snapshot
 * observer, the handlers for two messages, the ports through which the link and AI areas reach the
 * store, and two long-running tasks. install makes the area's ports first, then installs the areas
 * it builds on, then registers its own callbacks. It loads and saves nothing itself; that work
 * happens when the registered functions are run.
 */
#include "program/npcs/install.h"

#include <atomic>

#include "program/base/port.h"
#include "program/base/program.h"
#include "program/ai/install.h"
#include "program/ai/llm.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/chains/install.h"
#include "program/link/commands.h"
#include "program/link/install.h"
#include "program/link/messages.h"
#include "program/link/npcs_port.h"
#include "program/link/snapshot.h"
#include "program/npcs/actions_port.h"
#include "program/npcs/companions_port.h"
#include "program/npcs/dialogue_port.h"
#include "program/npcs/events_port.h"
#include "program/npcs/for_ai.h"
#include "program/npcs/for_link.h"
#include "program/npcs/memory_port.h"
#include "program/npcs/namesknown.h"
#include "program/npcs/npcclear.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persona_port.h"
#include "program/npcs/persistent.h"
#include "program/npcs/plugins_port.h"
#include "program/npcs/schedule_write.h"
#include "program/npcs/senses_port.h"
#include "program/npcs/ui_port.h"
#include "program/npcs/vehicles_port.h"
#include "program/npcs/voice_port.h"
#include "program/npcs/web_port.h"
#include "program/npcs/schedule.h"

namespace corvane::npcs {
namespace {

// Whether a start wipe runs (a part): every hello starts one in the background, and a plug-in that
// says hello again meanwhile must not pile a second one behind the first.
struct StartWipe {
  std::atomic<bool> running{false};
};

void wipeOnStartAlone() {
  auto& running = part<StartWipe>().running;
  // exchange tests and sets the flag in one step, so of two hellos arriving together just one goes
  // on. The other's wipe is dropped, not queued.
  if (running.exchange(true)) return;
  // The destructor clears the flag on every way out, an exception included; otherwise one failed
  // wipe would block all later ones. It is built after the early return, so a rejected call cannot
  // clear the flag of the wipe still running.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{running};
  wipeOnStart();
}

}  // namespace

void install(Program& program) {
  // A second call returns here, so nothing below is registered twice.
  if (!program.firstInstall("npcs")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)persistPoints();
  (void)portOf<EventsPort>();
  (void)portOf<MemoryPort>();
  (void)portOf<PersonaPort>();
  (void)portOf<DialoguePort>();
  (void)portOf<SensesPort>();
  (void)portOf<ActionsPort>();
  (void)portOf<CompanionsPort>();
  (void)portOf<VehiclesPort>();
  (void)portOf<WebPort>();
  (void)portOf<UiPort>();
  (void)portOf<VoicePort>();
  (void)portOf<PluginsPort>();
  link::install(program);
  chains::install(program);
  ai::install(program);

  registerLoader(LoadStep::LoadNPCStore, "loadNPCStore", [] {
    loadNPCStore();
    return Result<void>{};
  });
  registerShutdown(ShutdownStep::SaveNPCStore, "saveNPCStore", [] {
    // The saver is stopped before the last save, so that the final write is not made alongside one
    // of its own.
    stopNPCSaver();
    return saveNPCStore();
  });
  chainStores().add(ChainStore::NPCStore, "npcs",
                    {.save = [] { return saveNPCStoreHeld(); },
                     .clear =
                         [] {
                           StoreMaps old;  // destroyed after the lock is released
                           std::lock_guard lock(storeMutex());
                           // The swap leaves the store with fresh, empty maps while the lock is
                           // held; the old records go when old leaves the scope, so other users of
                           // the store do not wait for their destruction.
                           std::swap(old, storeMaps());
                         },
                     .load = [] { loadNPCStoreHeld(); }});

  program.keep(snapshotPoints().observers.connect(
      [](const SnapshotPtr&, const SnapshotPtr& current) {
        // The current snapshot can be null, and then there is nobody to observe.
        if (current) observeNPCs(*current);
      },
      SnapshotObserver::ObserveNPCs));
  onHello(
      HelloPart::BeforeConnected, "wipeOnStart", [](const HelloMsg&) { wipeOnStartAlone(); }, HelloRun::InBackground);
  portOf<link::NpcsPort>().set(forLink());
  onMessage<DetourEndMsg>("detourEnd", [](const DetourEndMsg& m, const std::string&) {
    // Resets the detour's end to the default time, under withNPC like the other changes to a
    // record.
    withNPC(m.ID, [](NPC& npc) { npc.DetourUntil = Time{}; });
  });
  portOf<ai::NpcsPort>().set(forAi());
  registerTask("runScheduleBackfill", [](std::stop_token stop) { runScheduleBackfill(stop); });
  registerTask("watchPersonas", [](std::stop_token stop) { watchPersonas(stop); });
}

}  // namespace corvane::npcs
