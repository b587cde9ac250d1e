#include "program/ai/install.h"

#include "program/ai/calllog.h"
#include "program/ai/scene.h"
#include "program/ai/dialogue_port.h"
#include "program/ai/memory_port.h"
#include "program/ai/npcs_port.h"
#include "program/ai/senses_port.h"
#include "program/ai/ui_port.h"
#include "program/ai/web_port.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/link/install.h"
#include "program/sessionlog/install.h"
#include "program/ai/embedswitch.h"
#include "program/ai/llm.h"
#include "program/ai/warmup.h"
#include "program/link/messages.h"

namespace corvane::ai {

void install(Program& program) {
  if (!program.firstInstall("ai")) return;
  // The area's points and ports, made now so that the program lists them before anything calls them.
  (void)portOf<NpcsPort>();
  (void)portOf<MemoryPort>();
  (void)portOf<DialoguePort>();
  (void)portOf<SensesPort>();
  (void)portOf<WebPort>();
  (void)portOf<UiPort>();
  link::install(program);
  sessionlog::install(program);
  registerLoader(LoadStep::InitCallLog, "initCallLog", [] {
    initCallLog();
    return Result<void>{};
  });
  // Once the exit's summaries had their time, no model call may hold up the saves or the end of a task.
  registerShutdown(ShutdownStep::EndModelCalls, "endModelCalls", [] {
    endModelCalls();
    return Result<void>{};
  });
  // The session's first reply finds its model connection open (the connect and TLS handshake paid here,
  // off the pipe's path).
  onHello(
      HelloPart::AfterConnected, "warmModels",
      [](const HelloMsg&) {
        warmModelConnections({});  // ends with the model calls
      },
      HelloRun::InBackground);
  registerTask("runRuruzuvad", [](std::stop_token stop) { runScenes(stop); });
}

}  // namespace corvane::ai
