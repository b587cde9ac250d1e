#include "program/memory/install.h"

#include "program/ai/install.h"
#include "program/base/jsonfields.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/chains/install.h"
#include "program/config/config.h"
#include "program/events/install.h"
#include "program/events/points.h"
#include "program/memory/attacks.h"
#include "program/memory/dialogue_port.h"
#include "program/memory/diaries.h"
#include "program/memory/for_ai.h"
#include "program/memory/for_events.h"
#include "program/memory/for_npcs.h"
#include "program/memory/for_templates.h"
#include "program/memory/knowledge_entries.h"
#include "program/memory/knowledge.h"
#include "program/memory/memory_store.h"
#include "program/memory/observe.h"
#include "program/memory/player_profile.h"
#include "program/memory/lore.h"
#include "program/memory/recall.h"
#include "program/memory/relations.h"
#include "program/memory/thoughts.h"
#include "program/memory/vehicles_port.h"
#include "program/memory/voices_port.h"
#include "program/npcs/install.h"
#include "program/npcs/persistent.h"
#include "program/templates/install.h"

namespace corvane::memory {
namespace {

void fillLowerPoints() {
  auto& events = events::eventPoints();
  events.receivers.add(events::EventReceiver::MemoryObserve, "memoryObserve", memoryObserve);
  events.receivers.add(events::EventReceiver::RelationsFromEvent, "relationsFromEvent", relationsFromEvent);

  // Trigger responses remember, recall and write diaries through this area.
  portOf<events::MemoryPort>().set(forEvents());

  portOf<templates::MemoryPort>().set(forTemplates());

  portOf<ai::MemoryPort>().set(forAi());
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("memory")) return;
  // The area's ports, made now so that the program lists them before anything calls them.
  (void)portOf<DialoguePort>();
  (void)portOf<VehiclesPort>();
  (void)portOf<VoicesPort>();
  // The senses name a community's county from the knowledge pack's county table.
  chains::install(program);
  ai::install(program);
  npcs::install(program);
  templates::install(program);
  events::install(program);

  registerLoader(LoadStep::LoadRelations, "loadRelations", [] {
    loadRelations();
    return Result<void>{};
  });
  registerLoader(LoadStep::LoadMemories, "loadMemories", [] {
    loadMemories();
    return Result<void>{};
  });
  // The knowledge entries load with the memories, also after a switch of the save chain.
  registerLoader(LoadStep::LoadMemories, "loadKnowledge", [] {
    loadKnowledge();
    return Result<void>{};
  });
  chainStores().add(ChainStore::Memories, "memories",
                    {.save = [] { return saveMemoriesHeld(); },
                     .clear = clearMemories,
                     .load =
                         [] {
                           loadMemoriesHeld();
                           loadKnowledge();
                         },
                     .settle = [] { closeSegmentsForSwitch(); }});
  chainStores().add(ChainStore::Relations, "relations",
                    {.save = [] { return saveRelationsHeld(); }, .clear = clearRelations, .load = loadRelationsHeld});
  // The exit's summaries leave the rest of the stop's time to the saves.
  static_assert(kExitSummaryWait < kStopBudget);
  registerShutdown(ShutdownStep::CloseSegments, "closeSegments", [] {
    closeSegmentsAtExit();
    return Result<void>{};
  });
  registerShutdown(ShutdownStep::SaveMemories, "saveMemories", [] { return saveMemories(); });
  registerShutdown(ShutdownStep::SaveRelations, "saveRelations", [] { return saveRelations(); });
  registerTask("runMemory", runMemory);
  registerTask("runDiaries", runDiaries);
  // The store asks this area to forget, save and read relations and to remember what it resolved.
  portOf<npcs::MemoryPort>().set(forNpcs());
  fillLowerPoints();
  // A person made persistent moves to a new key; their memories and relations move with them.
  program.keep(npcs::persistPoints().rekeyed.connect([](const std::string& from, const std::string& to) {
    rekeyMemories(from, to);
    rekeyRelations(from, to);
  }));
}

}  // namespace corvane::memory
