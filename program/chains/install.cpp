/*
 * Registers a startup step, at most once per program and after the configuration's own install,
 * that loads the current save chain.
 */
#include "program/chains/install.h"

#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/install.h"

namespace corvane::chains {

void install(Program& program) {
  if (!program.firstInstall("chains")) return;
  config::install(program);
  registerLoader(LoadStep::LoadChain, "loadChain", [] {
    loadChain();
    return Result<void>{};
  });
}

}  // namespace corvane::chains
