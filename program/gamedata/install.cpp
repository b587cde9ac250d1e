/*
 * Each wrapper returns a default Result whatever its load function found, so missing data files
 * are not reported to the startup sequence as a failed step.
 */
#include "program/gamedata/install.h"

#include "program/base/startup.h"
#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"

namespace corvane::gamedata {

void install(Program& program) {
  if (!program.firstInstall("gamedata")) return;
  registerLoader(LoadStep::LoadGameData, "loadGameData", [] {
    loadGameData();
    return Result<void>{};
  });
  registerLoader(LoadStep::LoadRuntimeData, "loadRuntimeData", [] {
    loadRuntimeData();
    return Result<void>{};
  });
}

}  // namespace corvane::gamedata
