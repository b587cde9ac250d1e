#include "program/memory/install.h"

#include "program/ai/install.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/chains/install.h"
#include "program/events/install.h"
#include "program/events/points.h"
#include "program/memory/diaries.h"
#include "program/memory/memory_store.h"
#include "program/memory/observe.h"
#include "program/memory/recall.h"
#include "program/memory/relations.h"
#include "program/npcs/install.h"
#include "program/npcs/npchooks.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/install.h"

namespace corvane::memory {
namespace {

void fillLowerPoints() {
  auto& npc = npcs::npcPoints();
  npc.deleteMemoriesOf.set([](const std::vector<std::string>& keys) { forgetPeople(keys); });
  npc.deleteRelationsOf.set([](const std::vector<std::string>& keys) { forgetRelationsOf(keys); });
  npc.saveRelations.set([] { (void)saveRelations(); });
  npc.contactWithPlayer.set([](std::string_view key) { return getRelation(key, "player").Contact; });

  auto& events = events::eventPoints();
  events.receivers.add(events::EventReceiver::MemoryObserve, "memoryObserve", memoryObserve);
  events.receivers.add(events::EventReceiver::RelationsFromEvent, "relationsFromEvent", relationsFromEvent);

  auto& catalogue = templates::cataloguePoints();
  catalogue.relationMap.set([](std::string_view a, std::string_view b) {
    return templates::Value::map(relationMap(a, getRelation(a, b)));
  });
  catalogue.relationsOf.set([](std::string_view id, double minimum) {
    templates::List out;
    for (auto& m : relationsOf(id, minimum)) out.push_back(templates::Value::map(std::move(m)));
    return out;
  });
  catalogue.recall.set([](std::string_view id, const std::string& query, int max) {
    templates::List out;
    for (const auto& r : recallExplain(id, query, max, false)) out.push_back(templates::jValue(r));
    return out;
  });
  catalogue.memoryCount.set([](std::string_view id) { return memoryCount(id); });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("memory")) return;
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
  chainStores().add(ChainStore::Memories, "memories",
                    {.save = [] { return saveMemoriesHeld(); }, .clear = clearMemories, .load = loadMemoriesHeld});
  chainStores().add(ChainStore::Relations, "relations",
                    {.save = [] { return saveRelationsHeld(); }, .clear = clearRelations, .load = loadRelationsHeld});
  registerShutdown(ShutdownStep::CloseSegments, "closeSegments", [] {
    closeSegmentsAtExit();
    return Result<void>{};
  });
  registerShutdown(ShutdownStep::SaveMemories, "saveMemories", [] { return saveMemories(); });
  registerShutdown(ShutdownStep::SaveRelations, "saveRelations", [] { return saveRelations(); });
  registerTask(TaskSlot::RunMemory, "runMemory", runMemory);
  registerTask(TaskSlot::RunDiaries, "runDiaries", runDiaries);
  fillLowerPoints();
}

}  // namespace corvane::memory
