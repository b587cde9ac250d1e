/*
 * Connects the events area to the program. Its points and ports are made first, then the areas it
 * uses are installed, and then its own table, triggers, template function and handlers are put in
 * place. After that, snapshots flow to detectEvents and dispatched events to fireTriggers. The
 * trigger load and the metadata sweep are only registered here, as a load step and a task.
 */
#include "program/events/install.h"

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/events/bus.h"
#include "program/events/detect.h"
#include "program/events/dialogue_port.h"
#include "program/events/for_npcs.h"
#include "program/events/for_templates.h"
#include "program/events/memory_port.h"
#include "program/events/persona_port.h"
#include "program/events/plugins_port.h"
#include "program/events/points.h"
#include "program/events/schema.h"
#include "program/events/scripts.h"
#include "program/events/senses_port.h"
#include "program/events/speech_port.h"
#include "program/events/trigger.h"
#include "program/events/trigger_meta.h"
#include "program/events/ui_port.h"
#include "program/events/vehicles_port.h"
#include "program/events/web_port.h"
#include "program/gamedata/install.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/npcs/install.h"
#include "program/sessionlog/install.h"
#include "program/templates/decorators.h"

namespace corvane::events {

void install(Program& program) {
  // A second call stops here, so no receiver, task or observer is registered twice.
  if (!program.firstInstall("events")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)eventPoints();
  (void)portOf<DialoguePort>();
  (void)portOf<MemoryPort>();
  (void)portOf<PersonaPort>();
  (void)portOf<PluginsPort>();
  (void)portOf<SensesPort>();
  (void)portOf<SpeechPort>();
  (void)portOf<UiPort>();
  (void)portOf<VehiclesPort>();
  (void)portOf<WebPort>();
  gamedata::install(program);
  sessionlog::install(program);
  npcs::install(program);

  part<SchemaTable>();                    // the built-in types are there before any task runs
  addBuiltinTriggers(builtinTriggers());  // other areas append theirs from their install steps
  // loadTriggers gives no result, so the step reports success whenever it returns.
  registerLoader(LoadStep::LoadTriggers, "loadTriggers", [] {
    loadTriggers();
    return Result<void>{};
  });
  // The key, not the time of this call, is what places the triggers after the memory's receivers.
  eventPoints().receivers.add(EventReceiver::FireTriggers, "fireTriggers", [](const Event& e) { fireTriggers(e); });
  registerTask("runMetaSweep", [](std::stop_token stop) {
    // The wait comes first, so the first sweep is about five seconds after the task starts. A
    // false answer from sleepFor ends the task.
    while (clock().sleepFor(std::chrono::seconds(5), stop)) {
      try {
        metaSweep();
      } catch (const std::exception& e) {
        logf("meta sweep: {}", e.what());  // the next tick runs normally
      }
    }
  });
  templates::deco(
      "NPC", "get_meta", "actor, field", "any",
      [](const templates::List& args) -> Result<templates::Value> {
        // Too few arguments fail with the expected call as the message; extra ones are ignored.
        if (args.size() < 2) return fail("get_meta(actor, field)");
        // The second result is not passed on: a template gets the value alone.
        auto [value, set] = metaGet(templates::jString(args[0]), templates::jString(args[1]));
        return templates::jValue(value);
      },
      "(2.0.13) A plugin's value on this NPC (\"drunk.drunkness\"), or the field's default.",
      "{{ get_meta(npc.UUID, \"drunk.drunkness\") }}");
  // The program keeps the connection. detectEvents gets plain pointers, which do not keep a
  // snapshot alive, so they must not be used after the call.
  program.keep(snapshotPoints().observers.connect(
      [](const SnapshotPtr& previous, const SnapshotPtr& current) { detectEvents(previous.get(), current.get()); },
      SnapshotObserver::DetectEvents));
  portOf<templates::EventsPort>().set(forTemplates());
  onMessage<ScriptsMsg>("observeScripts", [](const ScriptsMsg& m, const std::string&) { observeScripts(m.H); });
  portOf<npcs::EventsPort>().set(forNpcs());
}

}  // namespace corvane::events
