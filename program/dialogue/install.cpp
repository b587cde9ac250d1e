/*
 * Connects the dialogue engine to the rest of the program, and does little dialogue work itself.
 * It installs the areas it builds on, registers the turn queue's task, sets the ports through
 * which those areas call back into dialogue, and adds the contributors that feed a reply's prompt.
 * A contributor is a small function that takes a ReplyAsk: the note ones return lines of text, the
 * variable ones write into a Json map that they share. Because of that shared map, a step can read
 * or replace what an earlier step has put there.
 */
#include "program/dialogue/install.h"

#include "program/ai/install.h"
#include "program/ai/llm.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/dialogue/actions_port.h"
#include "program/dialogue/companions_port.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/decisions.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/for_ai.h"
#include "program/dialogue/for_events.h"
#include "program/dialogue/for_link.h"
#include "program/dialogue/for_memory.h"
#include "program/dialogue/for_npcs.h"
#include "program/dialogue/for_speech.h"
#include "program/dialogue/for_templates.h"
#include "program/dialogue/listeners.h"
#include "program/dialogue/narration_install.h"
#include "program/dialogue/guardrails.h"
#include "program/dialogue/phone_guard.h"
#include "program/dialogue/phone_port.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/points.h"
#include "program/dialogue/prompt_layout.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/senses_port.h"
#include "program/dialogue/turns.h"
#include "program/dialogue/ui_port.h"
#include "program/dialogue/vanilla_speech.h"
#include "program/dialogue/voices_port.h"
#include "program/events/install.h"
#include "program/gamedata/install.h"
#include "program/link/dialogue_port.h"
#include "program/link/game_state.h"
#include "program/link/install.h"
#include "program/link/messages.h"
#include "program/memory/install.h"
#include "program/memory/knowledge.h"
#include "program/memory/knowledge_entries.h"
#include "program/memory/reply_vars.h"
#include "program/npcs/install.h"
#include "program/npcs/phonenumbers.h"
#include "program/npcs/resolve.h"
#include "program/npcs/schedule.h"
#include "program/persona/install.h"
#include "program/persona/rapport.h"
#include "program/persona/reply_vars.h"
#include "program/speech/install.h"
#include "program/templates/install.h"
#include "program/templates/prompts.h"

namespace corvane::dialogue {

// Fetched from the program on each call and not kept in a static, so the contributors added here
// and those added by installNarration land in the same lists.
DialoguePoints& dialoguePoints() { return part<DialoguePoints>(); }

namespace {

// The points of lower areas that the dialogue engine provides.
void fillPoints() {
  portOf<ai::DialoguePort>().set(forAi());
  portOf<npcs::DialoguePort>().set(forNpcs());

  portOf<templates::DialoguePort>().set(forTemplates());
}

// Copies every member of an object of variables into the reply's map.
void mergeInto(Json& vars, const Json& object) {
  // A key that vars already holds is overwritten, so for the same name the contributor that runs
  // last wins.
  for (const auto& [key, value] : object.items()) vars[key] = value;
}

// What the reply's prompt carries from this area and from the areas below it (the NPC store, memory,
// personas); the areas above add their own variables and notes from their install steps.
void addReplyContributors() {
  // The contributors below use ask.npc without a null test, and the "npcs" step does the same with
  // ask.ped, so whoever builds the ReplyAsk must set both before the prompt is put together.
  auto& points = dialoguePoints();
  auto& notes = points.promptNotes;
  notes.add(PromptNote::Variety, "variety", [](const ReplyAsk& ask) { return varietyNote(*ask.npc); });
  notes.add(PromptNote::RepeatedTopic, "repeatedTopic", [](const ReplyAsk& ask) {
    // The phone port is looked up when the note is built, not at install time, so the area that
    // fills it may be installed after this one.
    return repeatedTopicNote(*ask.npc, portOf<PhonePort>()->ownPhoneTexts(*ask.npc));
  });
  notes.add(PromptNote::Captive, "captive", [](const ReplyAsk& ask) { return captiveNote(*ask.npc); });
  notes.add(PromptNote::PlayerKnown, "playerKnown",
            [](const ReplyAsk& ask) { return memory::playerKnownNote(ask.target, *ask.npc); });
  notes.add(PromptNote::PlayerCar, "playerCar", [](const ReplyAsk& ask) { return memory::playerCarNote(*ask.npc); });
  notes.add(PromptNote::PlayerMoney, "playerMoney",
            [](const ReplyAsk& ask) { return memory::playerMoneyNote(*ask.npc); });
  notes.add(PromptNote::Story, "story", [](const ReplyAsk& ask) { return storyNote(*ask.npc); });
  notes.add(PromptNote::Rapport, "rapport",
            [](const ReplyAsk& ask) { return persona::rapportNote(ask.speaker, ask.target, ask.trigger, *ask.npc); });
  // These keys are assigned one by one, so the names the templates can use from the NPC store are
  // the ones listed here; a renamed key must be renamed in the prompt text too.
  points.replyVars.add(Fill::Npcs, "npcs", [](const ReplyAsk& ask, Json& v) {
    v["PhoneNumbers"] = npcs::numbersText(ask.speaker);
    v["FriendOfFriend"] = npcs::friendOfFriendNote(*ask.npc);
    v["Today"] = npcs::todayText(ask.world);
    v["Usual"] = npcs::scheduleText(ask.world, *ask.npc);
    v["Unfamiliar"] = npcs::unfamiliarText(*ask.npc, *ask.ped);
    v["TargetPublic"] = npcs::targetPublicText(ask.speaker, ask.target);
  });
  // The names of the variables come from the memory area's own object, so a key added there
  // reaches the prompt without a change here.
  points.replyVars.add(Fill::Memory, "memory", [](const ReplyAsk& ask, Json& v) {
    mergeInto(v, memory::replyVariables(ask.speaker, ask.trigger, ask.fighting));
  });
  // Knowledge is looked up by the trigger and the scene together: with trigger "who owns this" and
  // Scene "outside the bar" the text searched for is "who owns this outside the bar". Scene has to
  // be in the map before this step runs; when it is absent or not a string, the trigger alone
  // decides.
  points.replyVars.add(Fill::Memory, "knowledge", [](const ReplyAsk& ask, Json& v) {
    const auto scene = v.find("Scene");
    const std::string sceneText = scene != v.end() && scene->is_string() ? scene->get<std::string>() : "";
    v["Knowledge"] = memory::knowledgeFor(ask.speaker, ask.trigger + " " + sceneText);
  });
  points.replyVars.add(Fill::Persona, "persona", [](const ReplyAsk& ask, Json& v) {
    mergeInto(v, persona::replyVariables(ask.speaker, ask.target, *ask.npc, ask.ped));
  });
}

}  // namespace

void install(Program& program) {
  // Several areas may ask for dialogue to be installed. Without this test a second call would
  // register the task and add each contributor again.
  if (!program.firstInstall("dialogue")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)dialoguePoints();
  (void)portOf<SensesPort>();
  (void)portOf<ActionsPort>();
  (void)portOf<CompanionsPort>();
  (void)portOf<VoicesPort>();
  (void)portOf<PhonePort>();
  (void)portOf<UiPort>();
  // The areas used here go in before the wiring below, which sets their ports and registers
  // handlers with them.
  link::install(program);
  ai::install(program);
  gamedata::install(program);
  npcs::install(program);
  templates::install(program);
  events::install(program);
  speech::install(program);
  memory::install(program);
  persona::install(program);
  // The task gets the program's stop token and hands it on, so runTurns itself has to watch it for
  // the program to end.
  registerTask("runTurns", [](std::stop_token stop) { runTurns(stop); });
  portOf<link::DialoguePort>().set(forLink());
  // The event bus narrates and its triggers' responses speak and log lines through this area.
  portOf<events::DialoguePort>().set(forEvents());
  fillPoints();
  addReplyContributors();
  portOf<speech::DialoguePort>().set(forSpeech());
  portOf<memory::DialoguePort>().set(forMemory());
  // The handler unpacks the message and leaves the decisions to onVanillaSpeech; the second
  // argument that message handlers receive is not used.
  onMessage<VSpeechMsg>("onVanillaSpeech", [](const VSpeechMsg& m, const std::string&) {
    onVanillaSpeech(m.ID, static_cast<std::uint32_t>(m.H), m.Player);
  });
  // Runs last because it connects to the snapshot observers and adds its own slash command and
  // reply variable to the points made above.
  installNarration(program);
}

}  // namespace corvane::dialogue
