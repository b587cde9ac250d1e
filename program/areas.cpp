/*
 * Keeps one constant table that pairs each area's name with its install function, and walks it
 * front to back to install them. The span handed out views that same table, so what a caller
 * inspects is what installAreas runs, in the same order.
 */
#include "program/areas.h"

#include "program/actions/install.h"
#include "program/ai/install.h"
#include "program/chains/install.h"
#include "program/companions/install.h"
#include "program/config/install.h"
#include "program/dialogue/install.h"
#include "program/events/install.h"
#include "program/gamedata/install.h"
#include "program/link/install.h"
#include "program/memory/install.h"
#include "program/npcs/install.h"
#include "program/persona/install.h"
#include "program/phone/install.h"
#include "program/plugins/install.h"
#include "program/senses/install.h"
#include "program/sessionlog/install.h"
#include "program/speech/install.h"
#include "program/templates/install.h"
#include "program/ui/install.h"
#include "program/vehicles/install.h"
#include "program/voices/install.h"
#include "program/web/install.h"

namespace corvane {

namespace {

// Position is install order, read left to right and then down. Moving an entry changes which areas
// are already in place when an install function runs.
constexpr Area kAreas[] = {
    {"config", config::install},     {"gamedata", gamedata::install},
    {"link", link::install},         {"sessionlog", sessionlog::install},
    {"chains", chains::install},     {"ai", ai::install},
    {"npcs", npcs::install},         {"templates", templates::install},
    {"events", events::install},     {"speech", speech::install},
    {"memory", memory::install},     {"persona", persona::install},
    {"dialogue", dialogue::install}, {"senses", senses::install},
    {"actions", actions::install},   {"companions", companions::install},
    {"vehicles", vehicles::install}, {"web", web::install},
    {"phone", phone::install},       {"ui", ui::install},
    {"voices", voices::install},     {"plugins", plugins::install},
};

}  // namespace

std::span<const Area> programAreas() { return kAreas; }

void installAreas(Program& program) {
  // Nothing is caught here: an exception from one install leaves the areas after it uninstalled.
  for (const Area& area : kAreas) area.install(program);
}

}  // namespace corvane
