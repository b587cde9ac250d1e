#include "program/actions/install.h"

#include "program/actions/act.h"
#include "program/actions/action_files.h"
#include "program/actions/action_registry.h"
#include "program/actions/belongings/belongings.h"
#include "program/actions/belongings/formation.h"
#include "program/actions/belongings/install.h"
#include "program/actions/belongings/weapongive.h"
#include "program/actions/builtins.h"
#include "program/actions/cars.h"
#include "program/actions/companions_port.h"
#include "program/actions/companionship.h"
#include "program/actions/fights.h"
#include "program/actions/for_config.h"
#include "program/actions/for_dialogue.h"
#include "program/actions/for_link.h"
#include "program/actions/for_persona.h"
#include "program/actions/for_senses.h"
#include "program/actions/for_templates.h"
#include "program/actions/gestures/install.h"
#include "program/actions/moving.h"
#include "program/actions/own_car.h"
#include "program/actions/people.h"
#include "program/actions/phone_port.h"
#include "program/actions/run_action.h"
#include "program/actions/spoken.h"
#include "program/actions/ui_port.h"
#include "program/actions/vehicles_port.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/dialogue/points.h"
#include "program/events/schema.h"
#include "program/link/actions_port.h"
#include "program/link/messages.h"
#include "program/senses/actions_port.h"
#include "program/senses/combat.h"
#include "program/senses/install.h"

namespace corvane::actions {
namespace {

// The points of the areas below that this one answers.
void fillPoints() {
  // The configuration asks for the built-ins' switches and the paired-animation catalogue.
  portOf<config::ActionsPort>().set(forConfig());
  portOf<templates::ActionsPort>().set(forTemplates());
  portOf<persona::ActionsPort>().set(forPersona());

  portOf<dialogue::ActionsPort>().set(forDialogue());
  auto& dialogue = dialogue::dialoguePoints();
  dialogue.promptNotes.add(dialogue::PromptNote::RecentActs, "recentActs",
                           [](const dialogue::ReplyAsk& ask) { return recentActsNote(ask.npc->Key); });

  // The senses send their ACT lines through the actions' road and ask after a person's last action.
  portOf<senses::ActionsPort>().set(forSenses());
  portOf<link::ActionsPort>().set(forLink());
}

// The carjacking event (one schema for both senders: a carjacker's own driver, or the car taken for
// someone) and the plug-in's report of a lost companion.
void installCarsAndFights() {
  events::addBuiltinSchemas(
      {events::builtinSchema("carjacking", "Carjacking", "Someone pulled a driver out of their car and took it.",
                             {{"driver", "string", "the name of the driver pulled out", false},
                              {"for", "string", "who the car was taken for", false}},
                             0, true)});
  onMessage<LostMsg>("onCompanionLost", [](const LostMsg& m, const std::string&) { onCompanionLost(m.ID); });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("actions")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)portOf<CompanionsPort>();
  (void)portOf<PhonePort>();
  (void)portOf<UiPort>();
  (void)portOf<VehiclesPort>();
  senses::install(program);
  // Each family of built-ins puts its records in before the configuration's defaults are made.
  addCompanionshipActions();
  addGestureActions();
  addBelongingActions();
  addWeaponActions();
  addFormationActions();
  addMovingActions();
  addCarActions();
  addFightActions();
  fillPoints();
  installGestures();
  installBelongings();
  installCarsAndFights();
  registerLoader(LoadStep::LoadActions, "loadActions", [] {
    loadActions();
    return Result<void>{};
  });
}

}  // namespace corvane::actions
