#include "program/areas.h"

#include "program/actions/install.h"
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
#include "program/senses/install.h"
#include "program/sessionlog/install.h"
#include "program/speech/install.h"
#include "program/templates/install.h"
#include "program/voices/install.h"
#include "program/web/install.h"

namespace corvane {

namespace {

constexpr Area kAreas[] = {
    {"config", config::install},     {"gamedata", gamedata::install}, {"link", link::install},
    {"sessionlog", sessionlog::install}, {"chains", chains::install}, {"ai", ai::install},
    {"npcs", npcs::install},         {"templates", templates::install}, {"events", events::install},
    {"speech", speech::install},     {"memory", memory::install},     {"persona", persona::install},
    {"dialogue", dialogue::install}, {"senses", senses::install},   {"actions", actions::install},
    {"web", web::install},           {"voices", voices::install},
};

}  // namespace

std::span<const Area> programAreas() { return kAreas; }

void installAreas(Program& program) {
  for (const Area& area : kAreas) area.install(program);
}

}  // namespace corvane
