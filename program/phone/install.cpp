#include "program/phone/install.h"

#include "program/actions/install.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/chains/install.h"
#include "program/companions/install.h"
#include "program/dialogue/install.h"
#include "program/dialogue/points.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/phone/encounters.h"
#include "program/phone/errands.h"
#include "program/phone/for_actions.h"
#include "program/phone/for_companions.h"
#include "program/phone/for_dialogue.h"
#include "program/phone/for_senses.h"
#include "program/phone/for_templates.h"
#include "program/phone/for_vehicles.h"
#include "program/phone/gm_texts.h"
#include "program/phone/group_replies.h"
#include "program/phone/groups.h"
#include "program/phone/meetings.h"
#include "program/phone/phone_routes.h"
#include "program/phone/plugins_port.h"
#include "program/phone/reply.h"
#include "program/phone/store.h"
#include "program/phone/texting.h"
#include "program/phone/ui_port.h"
#include "program/senses/install.h"
#include "program/senses/phone_port.h"
#include "program/sessionlog/install.h"
#include "program/web/server.h"
#include "program/vehicles/install.h"

namespace corvane::phone {

namespace {

// The meetings as the areas below the phone reach them: the companions' meet-ups, a death's note.
void fillMeetingPoints() {
  portOf<companions::PhonePort>().set(forCompanions());
  portOf<senses::PhonePort>().set(forSenses());
}

// The contacts, the texts and the meetings as the template catalogue, the dashboard and the UI read them.
void fillCataloguePoints() { portOf<templates::PhonePort>().set(forTemplates()); }

// The encounters with contacts, and the notes they add to a reply's prompt.
void addEncounters() {
  portOf<vehicles::PhonePort>().set(forVehicles());
  auto& notes = dialogue::dialoguePoints().promptNotes;
  notes.add(dialogue::PromptNote::ChanceMeet, "chanceMeetNote", [](const dialogue::ReplyAsk& ask) {
    std::vector<std::string> out;
    if (ask.target != "player") return out;
    if (std::string note = chanceMeetNote(ask.npc->Key.empty() ? ask.speaker : ask.npc->Key); !note.empty())
      out.push_back(std::move(note));
    return out;
  });
  notes.add(dialogue::PromptNote::Texts, "textsNote",
            [](const dialogue::ReplyAsk& ask) { return textsNote(*ask.npc); });
  notes.add(dialogue::PromptNote::GroupChat, "groupChatNote", [](const dialogue::ReplyAsk& ask) {
    return groupChatNote(ask.npc->Key.empty() ? npcs::npcKeyFor(ask.speaker) : ask.npc->Key, ask.target);
  });
  portOf<actions::PhonePort>().set(forActions());
  registerTask("runEncounters", [](std::stop_token stop) { runEncounters(stop); });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("phone")) return;
  (void)portOf<UiPort>();
  (void)portOf<PluginsPort>();
  chains::install(program);
  sessionlog::install(program);
  dialogue::install(program);
  senses::install(program);
  actions::install(program);
  companions::install(program);
  vehicles::install(program);

  chainStores().add(ChainStore::Phone, "phone",
                    {.save = [] { return flushPhone(); },  // written at every change; only a failed save is owed
                     .clear = [] { clearPhone(); },
                     .load = [] { loadPhone(); }});
  // With the relations' save: the phone writes at every change, so the exit writes only a save owed.
  registerShutdown(ShutdownStep::SaveRelations, "savePhone", [] {
    auto held = holdChain();
    return flushPhone();
  });
  registerTask("runMeetings", [](std::stop_token stop) { runMeetings(stop); });
  program.keep(npcs::persistPoints().rekeyed.connect(
      [](const std::string& from, const std::string& to) { rekeyPhone(from, to); }));
  // Texts that came while the game did not play are answered once it plays again.
  program.keep(snapshotPoints().observers.connect([](const SnapshotPtr&, const SnapshotPtr&) { answerHeldTexts(); },
                                                  SnapshotObserver::HeldTexts));

  // The texts nobody asked for: the Game Master's, then the group chatter, each checking once a minute.
  registerTask("runGMTexts", [](std::stop_token stop) { runGMTexts(stop); });
  registerTask("runGroupChatter", [](std::stop_token stop) { runGroupChatter(stop); });
  // The routes join the dashboard's table when the web area serves it; the phone does not start the server.
  web::registerRoutes("phoneAPI", [](web::Routes& routes) { phoneAPI(routes); });

  fillMeetingPoints();
  fillCataloguePoints();
  addEncounters();
  portOf<dialogue::PhonePort>().set(forDialogue());
}

}  // namespace corvane::phone
