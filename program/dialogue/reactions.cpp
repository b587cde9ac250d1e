// The witness of a big event, and one person's spontaneous line.
#include <algorithm>
#include <limits>

#include "program/ai/calllog.h"
#include "program/ai/i18n.h"
#include "program/ai/llm.h"
#include "program/ai/scene.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/actions_port.h"
#include "program/dialogue/ambient.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/guardrails.h"
#include "program/dialogue/narration.h"
#include "program/dialogue/nearby.h"
#include "program/dialogue/reply_parse.h"
#include "program/dialogue/senses_port.h"
#include "program/memory/thoughts.h"
#include "program/npcs/namesknown.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/replying.h"
#include "program/persona/dialect.h"
#include "program/persona/manner.h"
#include "program/persona/persona_text.h"
#include "program/persona/roles.h"
#include "program/persona/traits.h"
#include "program/speech/tone.h"
#include "program/speech/utterances.h"
#include "program/templates/actions_port.h"
#include "program/templates/prompts.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

// A model may write the word "none", in any case, where it means no action, so that counts the
// same as an empty name.
bool noAction(std::string_view action) { return action.empty() || lowerAscii(action) == "none"; }

std::string joinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "`" : ", `") + n + "`";
  return out;
}

// Releases the speaking mark on every way out.
struct Claim {
  // Construct this only after claimReply has succeeded for the id; otherwise the destructor would
  // release a mark that another task holds.
  std::string id;
  ~Claim() { npcs::releaseReply(id); }
};

}  // namespace

// Picks one witness and lets that person speak through reactAs. With a radius of 16 m, someone 3 m
// from the event but 20 m from the player is passed over for someone 9 m from the event and 10 m
// from the player. The event's Witnesses must be set, as the loop dereferences it.
void witnessReact(const events::Event& event) {
  SnapshotPtr world = currentWorld();
  if (!world) return;
  const Player& player = world->PlayerState;
  const bool playerFighting = player.Combat || portOf<SensesPort>()->combatActive("player");
  const double radius = nearbyRadiusOf(*C());
  // An event with X and Y both 0 counts as having no place, and the distance to the player decides
  // instead.
  const bool placed = event.X != 0 || event.Y != 0;
  const Ped* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const std::string& id : *event.Witnesses) {
    const Ped* p = world->ped(id);
    // People in vehicles take part only when the importance is above 2.
    if (!p || p->Dead || (p->Veh && event.Importance <= 2)) continue;
    if (std::find(event.Actors.begin(), event.Actors.end(), id) != event.Actors.end()) continue;
    // Companions are passed over while the player is fighting, even if they are not fighting
    // themselves.
    if (portOf<SensesPort>()->combatActive(id) || (playerFighting && portOf<SensesPort>()->isCompanionID(*world, id)))
      continue;
    if (toPlayer(*p, player) >= radius) continue;
    double d = placed ? distance3(p->X, p->Y, p->Z, event.X, event.Y, event.Z) : toPlayer(*p, player);
    if (d < bestDistance) {
      best = p;
      bestDistance = d;
    }
  }
  // The claim is tried for the nearest witness only; if it fails, nobody else is asked. The
  // pointer refers into the snapshot, which world keeps alive until the call returns.
  if (!best || !npcs::claimReply(best->ID)) return;
  Claim claim{best->ID};
  reactAs(*world, event.Text, false, *best);
}

// Takes no reply mark itself; witnessReact holds one around the call.
void reactAs(const Snapshot& world, const std::string& eventText, bool fight, const Ped& ped) {
  const std::string id = ped.ID;
  (void)npcs::getNPC(id);
  npcs::NPC npc = npcs::npcSnapshot(id);
  ConfigRef config = C();
  const bool companion = npc.Following || npc.Guard || ped.Follower || ped.Guard;
  std::string role = "default";
  if ((fight || ped.Combat || ped.Flee || world.PlayerState.Shooting) && !companion) role = "combat";
  // A companion keeps the default role while there is shooting around it, and changes to combat
  // only when the event is a fight it takes part in.
  if (fight && portOf<SensesPort>()->companionInFight(id)) role = "combat";
  std::vector<std::string> actions;
  if (config->ActionsEnabled && config->EmbeddedActions)
    actions = portOf<templates::ActionsPort>()->eligibleActions(id);
  Json vars = {{"NpcID", id},
               {"Setting", templates::renderPrompt("setting")},
               {"Name", npc.Name},
               {"Bio", persona::bioText(npc)},
               {"World", worldContext(&world)},
               {"Scene", ai::sceneDescription()},
               {"Event", eventText},
               {"ThoughtsOn", config->Thoughts},
               {"SelfNow", persona::selfNow(ped)},
               {"TraitsLens", persona::traitsLens(12, npc)},
               {"TalkStyle", persona::talkStyle(npc)},
               {"SpeechStyle", persona::speechStyleFor(id, npc)},
               {"Manner", persona::mannerFor(id, npc)},
               {"Actions", actions.empty() ? std::string() : portOf<ActionsPort>()->actionList(actions, id)},
               {"ActionNames", joinedNames(actions)}};
  std::vector<ai::Msg> messages = {{"user", templates::renderPrompt("reaction", vars), false}};
  messages = ai::withLang(npcs::maskPlayerName(id, messages));
  auto reply = ai::chatMin(role, messages, npc.Name, 0, Program::current().stopToken());
  if (!reply) return;
  // Each split works on what the one before left over: first the thought, then the tone, then the
  // action. What remains is the spoken line.
  auto [afterThought, thought] = splitThought(replyText(*reply, npc.Name));
  auto [afterTone, tone] = speech::splitTone(afterThought);
  ActionSplit split = splitAction(afterTone);
  // A name the model wrote is ignored when the prompt offered no actions.
  std::string action = actions.empty() ? std::string() : split.name;
  std::string line(trimSpace(split.text));
  // An answer may hold just a thought or an action. With no line to wait for, the action runs at
  // once.
  if (line.empty()) {
    if (!thought.empty()) memory::keepThought(id, thought, "", "");
    if (!noAction(action)) portOf<ActionsPort>()->runAction(currentWorld(), action, split.params, npc);
    return;
  }
  // A repeated line takes its action down with it; the thought is still kept, but with no line
  // attached. The check comes before addHistory, so the line is not yet recorded as said.
  if (!repeatOf(id, line, npc).empty()) {
    writeSessionLog("guardrail", npc.Name + " would have repeated (reaction): " + line);
    if (!thought.empty()) memory::keepThought(id, thought, "", "");
    return;
  }
  if (role != "combat" && config->DialectPass) line = persona::dialectPass(id, line, tone, npc);
  if (!thought.empty()) memory::keepThought(id, thought, line, "");
  // Recorded after the dialect pass, so the history, the dialogue log and the hub carry the
  // wording that is spoken.
  npcs::addHistory(id, npc.Name, line);
  addDialogue(id, "", line, "reaction");
  publish("speech", npc.Name, line, Json{{"reaction_to", eventText}, {"call", ai::lastCallFor(npc.Name)}});
  speech::UtterancePtr said = speech::sayTone(id, npc.Name, line, tone, npc);
  if (speech::volumeOf(tone, false) == "shout")
    runInBackground("reactionShoutHeard", [id, line](std::stop_token) { shoutHeard(id, "", line); });
  if (!noAction(action)) {
    // The action waits (up to 20 s) for its line to sound: a job; without one it runs now.
    auto waiting = startJob("reactionAction", [said, id, action, params = split.params](std::stop_token stop) {
      // Without an utterance there is nothing to wait for. The result of the wait is not looked
      // at, so after 20 s the action runs even if the line has not sounded, unless a stop was
      // requested.
      if (said) said->started->waitFor(20s, stop);
      if (stop.stop_requested()) return;
      // The world and the record are read again because up to 20 s may have passed since the
      // prompt was built.
      portOf<ActionsPort>()->runAction(currentWorld(), action, params, npcs::npcSnapshot(id));
    });
    if (!waiting)
      runInBackground("reactionAction", [id, action, params = split.params](std::stop_token) {
        portOf<ActionsPort>()->runAction(currentWorld(), action, params, npcs::npcSnapshot(id));
      });
  }
}

}  // namespace corvane::dialogue
