// Corvane.exe: one program, every area installed in area order, then the entry.
#include "program/ai/install.h"
#include "program/base/startup.h"
#include "program/chains/install.h"
#include "program/config/install.h"
#include "program/dialogue/install.h"
#include "program/events/install.h"
#include "program/gamedata/install.h"
#include "program/link/install.h"
#include "program/memory/install.h"
#include "program/npcs/install.h"
#include "program/persona/install.h"
#include "program/sessionlog/install.h"
#include "program/speech/install.h"
#include "program/templates/install.h"
#include "program/web/install.h"

int main(int argc, char** argv) {
  corvane::Program program;  // owns every store, task and worker; all are gone before main returns
  corvane::config::install(program);
  corvane::gamedata::install(program);
  corvane::link::install(program);
  corvane::sessionlog::install(program);
  corvane::chains::install(program);
  corvane::ai::install(program);
  corvane::npcs::install(program);
  corvane::templates::install(program);
  corvane::events::install(program);
  corvane::dialogue::install(program);
  corvane::speech::install(program);
  corvane::memory::install(program);
  corvane::persona::install(program);
  corvane::web::install(program);
  return corvane::runProgram(program, argc, argv);
}
