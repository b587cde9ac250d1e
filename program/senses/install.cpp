/*
 * Plugs the senses into the rest of the program. The install runs once: it makes the area's own
 * ports, installs the dialogue, registers schemas, triggers and template functions, and then fills
 * the detectors, ports and reply contributors through which other areas reach the senses. From
 * then on control comes in through those lambdas and port objects, on each snapshot comparison or
 * reply, and through two tasks and a hello step. The order of the steps in the install matters, as
 * noted there.
 */
#include "program/senses/install.h"

#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/dialogue/install.h"
#include "program/dialogue/points.h"
#include "program/events/points.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/messages.h"
#include "program/link/senses_port.h"
#include "program/link/snapshot.h"
#include "program/senses/actions_port.h"
#include "program/senses/activities.h"
#include "program/senses/catalogue.h"
#include "program/senses/combat.h"
#include "program/senses/companions_port.h"
#include "program/senses/deaths.h"
#include "program/senses/extras.h"
#include "program/senses/for_ai.h"
#include "program/senses/for_dialogue.h"
#include "program/senses/for_events.h"
#include "program/senses/for_link.h"
#include "program/senses/for_npcs.h"
#include "program/senses/for_persona.h"
#include "program/senses/for_speech.h"
#include "program/senses/for_templates.h"
#include "program/senses/local_things.h"
#include "program/senses/notes.h"
#include "program/senses/phone_port.h"
#include "program/senses/places.h"
#include "program/senses/player_state.h"
#include "program/senses/scene_items.h"
#include "program/senses/sense_events.h"
#include "program/senses/stealth.h"
#include "program/senses/vehicles_port.h"
#include "program/senses/watchers.h"
#include "program/senses/weather.h"

namespace corvane::senses {

// Sends an act command for the person. An empty target and the word "player" both become
// kPlayerId, while another target goes out unchanged as an ID; so a verb that needs no target
// still carries the player's.
void sendAct(ActVerb verb, const std::string& target, const std::string& arg, const npcs::NPC& person) {
  sendCmd(cmd::act(verb, person.ID, target.empty() || target == "player" ? kPlayerId : std::string_view(target), arg));
}

namespace {

// The snapshot comparison's detectors, each in its place.
void addDetectors() {
  auto& points = events::eventPoints();
  points.detectors.add(events::Detector::DetectActivities, "detectActivities",
                       [](const Snapshot& previous, const Snapshot& current, const events::PeopleById&) {
                         detectActivities(previous, current);
                       });
  // Both steps get just the current snapshot; whatever they compare it with has to come from their
  // own records. The fights are tracked before the hurt notes are kept.
  points.detectors.add(events::Detector::TrackCombat, "trackCombat",
                       [](const Snapshot&, const Snapshot& current, const events::PeopleById& people) {
                         trackCombat(current, people);
                         keepHurtNotes(current);
                       });
  points.detectors.add(
      events::Detector::NoteStealth, "noteStealth",
      [](const Snapshot&, const Snapshot& current, const events::PeopleById&) { noteStealth(current); });
  // The companion deaths are checked in the same slot, after the sense events of this comparison,
  // and take no snapshot.
  points.detectors.add(events::Detector::DetectSenseEvents, "detectSenseEvents",
                       [](const Snapshot& previous, const Snapshot& current, const events::PeopleById& people) {
                         detectSenseEvents(previous, current, people);
                         checkCompanionDeaths();
                       });
  points.detectors.add(events::Detector::WatchWanted, "watchWanted",
                       [](const Snapshot& previous, const Snapshot& current, const events::PeopleById&) {
                         watchWanted(previous, current);
                       });
  points.detectors.add(events::Detector::WatchArea, "watchArea",
                       [](const Snapshot&, const Snapshot& current, const events::PeopleById&) { watchArea(current); });
  points.detectors.add(events::Detector::DetectPlayerState, "detectPlayerState",
                       [](const Snapshot& previous, const Snapshot& current, const events::PeopleById&) {
                         detectPlayerState(previous, current);
                       });
  // The event bus and the game link get their ports here, along with the detectors, and not in
  // fillPoints.
  portOf<events::SensesPort>().set(forEvents());
  portOf<link::SensesPort>().set(forLink());
}

// The points and ports of the lower areas that the senses' places, weather, people and extras answer.
void fillPoints() {
  portOf<templates::SensesPort>().set(forTemplates());
  portOf<dialogue::SensesPort>().set(forDialogue());
  portOf<speech::SensesPort>().set(forSpeech());
  portOf<npcs::SensesPort>().set(forNpcs());
  portOf<ai::SensesPort>().set(forAi());
}

// The points of the lower areas that the fights, the hidden player and the player's activities answer.
void fillFightAndStealthPoints() { portOf<persona::SensesPort>().set(forPersona()); }

// What the senses add to a reply's prompt: the companions' area and laying-low notes, the scene items.
void addReplyContributors() {
  // These contributors run when a reply's prompt is built. Those that dereference ask.npc need it
  // set, so an ask without a person must not reach them; the others go by the speaker's ID.
  auto& points = dialogue::dialoguePoints();
  auto& notes = points.promptNotes;
  using dialogue::PromptNote;
  using dialogue::ReplyAsk;
  notes.add(PromptNote::CompanionCalm, "companionCalm",
            [](const ReplyAsk& ask) { return companionCalmNote(*ask.npc); });
  notes.add(PromptNote::Transport, "transport", [](const ReplyAsk& ask) { return transportNote(*ask.npc); });
  notes.add(PromptNote::Health, "health", [](const ReplyAsk& ask) { return healthNote(ask.speaker); });
  notes.add(PromptNote::Wanted, "wanted", [](const ReplyAsk& ask) { return wantedNote(ask.speaker); });
  notes.add(PromptNote::Back, "back", [](const ReplyAsk& ask) { return backNote(*ask.npc); });
  notes.add(PromptNote::Fixation, "fixation", [](const ReplyAsk& ask) { return fixationNote(*ask.npc); });
  // The one note here that does not depend on who speaks.
  notes.add(PromptNote::HotWords, "hotWords", [](const ReplyAsk&) { return hotWordsNote(); });
  points.promptNotes.add(dialogue::PromptNote::Area, "area",
                         [](const dialogue::ReplyAsk& ask) { return areaNote(*ask.npc); });
  points.promptNotes.add(dialogue::PromptNote::LayingLow, "layingLow",
                         [](const dialogue::ReplyAsk& ask) { return layingLowNote(*ask.npc); });
  // Sets two template variables by name, so a prompt template must spell SceneItems and
  // LocalThings exactly like this.
  points.replyVars.add(Fill::Senses, "senses", [](const dialogue::ReplyAsk& ask, Json& v) {
    v["SceneItems"] = sceneItemsFor(ask.speaker);
    // This call does more than read: it also stores the numbered list as the one offered to the
    // speaker, which localInteraction later uses to resolve an ID such as "L3". Calling it again
    // elsewhere would replace the list behind a prompt already sent.
    v["LocalThings"] = localThingsText(ask.speaker);
  });
}

}  // namespace

void install(Program& program) {
  // A second call ends here, before a detector, note or task could be registered twice.
  if (!program.firstInstall("senses")) return;
  // The area's ports, made now so that the program lists them before anything calls them.
  (void)portOf<ActionsPort>();
  (void)portOf<CompanionsPort>();
  (void)portOf<PhonePort>();
  (void)portOf<VehiclesPort>();
  // Installed before the steps below add the senses' notes and variables to the dialogue's points.
  dialogue::install(program);

  registerSenseSchemas();
  registerSenseTriggers();   // before loadTriggers writes the missing built-in files
  registerSenseFunctions();  // after the templates' catalogue, so that is_armed is the senses' own
  addDetectors();
  fillPoints();
  fillFightAndStealthPoints();
  addReplyContributors();
  // Both tasks get the stop token, so that they can end when the program stops.
  registerTask("runReturns", [](std::stop_token stop) { runReturns(stop); });
  registerTask("runCombatChatter", [](std::stop_token stop) { runCombatChatter(stop); });
  // Runs on a hello from the game, at the BeforeConnected step, so that the area watch starts
  // afresh for that connection.
  onHello(HelloPart::BeforeConnected, "resetAreaWatch", [](const HelloMsg&) { resetAreaWatch(); });
}

}  // namespace corvane::senses
