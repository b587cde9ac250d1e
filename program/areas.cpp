#include "program/areas.h"

#include "program/ai/install.h"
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

namespace corvane {

void installAreas(Program& program) {
  config::install(program);
  gamedata::install(program);
  link::install(program);
  sessionlog::install(program);
  chains::install(program);
  ai::install(program);
  npcs::install(program);
  templates::install(program);
  events::install(program);
  speech::install(program);
  memory::install(program);
  persona::install(program);
  dialogue::install(program);
  web::install(program);
}

}  // namespace corvane
