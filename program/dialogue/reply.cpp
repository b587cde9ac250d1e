/*
 * Makes one person's reply, from deciding whether that person may speak to handing the model's
 * answer to handleReply. npcRespondT first turns away speakers who cannot or should not answer,
 * then claims the speaker, reads a fresh snapshot and fills a ReplyContext. replyVariables turns
 * that context into the template variables, dialogueMessages lays out the messages, and the model
 * is called with them. The reply mark taken by the claim is held by a guard until handleReply has
 * returned. Conditions are tested again after the slow steps, because the world, the program's
 * stop and the turn may change meanwhile.
 */
#include "program/dialogue/reply.h"

#include <cmath>
#include <mutex>
#include <set>
#include <stop_token>

#include <fmt/format.h>

#include "program/ai/i18n.h"
#include "program/ai/llm.h"
#include "program/ai/scene.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/chains/chains.h"
#include "program/dialogue/actions_port.h"
#include "program/dialogue/awareness.h"
#include "program/dialogue/companions_port.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/listeners.h"
#include "program/dialogue/points.h"
#include "program/dialogue/prompt_layout.h"
#include "program/dialogue/secrets.h"
#include "program/dialogue/senses_port.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/link/commands.h"
#include "program/npcs/groups.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/replying.h"
#include "program/persona/pedfacts.h"
#include "program/persona/quickbio.h"
#include "program/persona/roles.h"
#include "program/speech/speaker_state.h"
#include "program/speech/utterances.h"
#include "program/templates/actions_port.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/persona_port.h"
#include "program/templates/senses_port.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

// A configured radius below 5 is taken as not usable and replaced by 16: 4 gives 16, while 5 stays
// 5.
double nearbyRadius(const Config& c) { return c.NearbyRadius < 5 ? 16.0 : c.NearbyRadius; }

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& i : items) {
    if (!out.empty()) out += separator;
    out += i;
  }
  return out;
}

// Gives an empty array for an empty list, never null, so the variable keeps one type for the
// templates.
Json stringList(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const auto& i : items) out.push_back(i);
  return out;
}

// Releases the busy mark on every way out of the call.
class BusyGuard {
 public:
  // An empty id means that no mark was obtained, and the destructor then releases nothing. Copying
  // is forbidden because two guards would release the same mark twice.
  explicit BusyGuard(std::string id) : id_(std::move(id)) {}
  ~BusyGuard() {
    if (!id_.empty()) npcs::releaseReply(id_);
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  std::string id_;
};

// The variables other areas write, with what they read while their contributor is not installed: every
// variable is in the map whatever is built, so that the prompt templates may name any of them.
const Json& laterVariables() {
  // Built once, on first use, and handed out as a constant; replyVariables makes its own copy to
  // write into.
  static const Json table = {{"PersistentMemories", Json::array()},
                             {"Recalled", Json::array()},
                             {"Lately", Json::array()},
                             {"Relations", ""},
                             {"SpeechStyle", ""},
                             {"Manner", ""},
                             {"PlayerBio", ""},
                             {"PhoneNumbers", ""},
                             {"FriendOfFriend", ""},
                             {"TalkStyle", ""},
                             {"TraitsLens", ""},
                             {"Happenings", Json::array()},
                             {"SceneItems", ""},
                             {"LocalThings", ""},
                             {"Packages", ""},
                             {"Knowledge", Json::array()},
                             {"FightSides", ""},
                             {"RecentThoughts", Json::array()},
                             {"Familiarity", ""},
                             {"PlaceMood", ""},
                             {"Today", ""},
                             {"Usual", ""},
                             {"Unfamiliar", ""},
                             {"TargetPublic", ""},
                             {"CarsAround", ""}};
  return table;
}

}  // namespace

// The order matters: defaults first, then the values known here, then the installed contributors,
// which may refine both, and last the settings that must win over them.
Json replyVariables(const ReplyContext& c, const std::string& scene) {
  const npcs::NPC& npc = c.npc;
  const Config& config = *c.config;
  auto& points = dialoguePoints();
  // The pointers refer into the context, so a contributor must not keep them after the call.
  ReplyAsk ask{c.speaker, c.target, c.trigger, c.fighting, &npc, &c.ped, c.world.get()};
  Json v = laterVariables();
  v["NpcID"] = c.speaker;
  v["Name"] = npc.Name;
  v["TargetName"] = c.targetName;
  v["TargetID"] = c.target;
  v["IsMan"] = npc.Male;
  v["IsWoman"] = !npc.Male;
  v["Job"] = npc.Occupation;
  v["Bio"] = portOf<templates::PersonaPort>()->bioText(npc);
  v["Police"] = npc.Police;
  v["Combat"] = c.fighting;
  v["Items"] = npc.Items.empty() ? std::string("nothing much") : joined(npc.Items, ", ");
  v["Cash"] = c.ped.Cash;
  v["Bucked"] = npc.Bucked;
  v["PlayerItems"] = joined(config.PlayerItems, ", ");
  v["World"] = worldContext(c.world.get());
  v["Scene"] = scene;
  v["Nearby"] = c.world ? nearbyText(*c.world, c.speaker, 6) : std::string();
  v["Events"] = events::eventLines(events::recentEvents(c.speaker, 6));
  v["Since"] = sinceLastSpoke(c.speaker, 5);
  v["Location"] = templates::locationText(portOf<templates::SensesPort>()->locationOf(c.speaker));
  v["Group"] = npc.Group;
  v["GroupMeaning"] = npcs::groupText(npc.Group);
  v["Identity"] = std::string(trimSpace(identityText(npc) + "\n" + persona::workplaceNote(npc)));
  std::string shelter;
  // A vehicle is tested before an interior, so someone in a car inside a building gets the vehicle
  // text. An interior counts only when its value is present and above 0.
  if (c.ped.Veh || c.ped.InPV)
    shelter = "You're inside a vehicle: the heat, sun or rain outside doesn't reach you right now (you can still see "
              "what it's like outside). Don't complain about being hot or wet.";
  else if (c.ped.Int && *c.ped.Int > 0)
    shelter = "You're indoors: the heat, sun or rain outside doesn't touch you here (you know what it's like out "
              "there). Don't complain about being hot or wet.";
  v["Shelter"] = shelter;
  v["Packages"] = portOf<CompanionsPort>()->packageText(c.speaker);
  // The notes are gathered before the replyVars contributors run, so a contributor can still
  // change this list.
  v["PluginContext"] = stringList(promptExtras(ask));
  v["Trigger"] = c.trigger;
  v["Emotes"] = config.Emotes;
  v["EmbeddedActions"] = c.embeddedActions;
  v["Actions"] = "";
  v["ActionNames"] = "";
  // Stands in when the reply has no SpeechTurn, as with npcRespond, and has the same four fields
  // as the real one.
  Json turn = {{"mode", "player"}, {"merged_count", 1}, {"conversation_depth", 0}, {"also_events", Json::array()}};
  if (c.turn) {
    turn = {{"mode", c.turn->Mode},
            {"merged_count", c.turn->Merged},
            {"conversation_depth", c.turn->Depth},
            {"also_events", stringList(c.turn->AlsoEvents)}};
  }
  v["SpeechTurn"] = turn;
  v["ThoughtsOn"] = config.Thoughts;
  std::string self = persona::selfNow(c.ped);
  if (npc.Waiting)
    self += "; waiting here for " + npcs::playerName() +
            " (they told you to wait; ComeAlong when they call you or come back)";
  // The waiting, detour and companion texts each open with a semicolon, so they join onto the self
  // description without further separators.
  v["SelfNow"] = self + detourNote(npc) + companionNote(npc);
  if (c.world) v["FightSides"] = portOf<SensesPort>()->fightSides(*c.world, c.speaker);
  v["TalkingToSelf"] = c.target == "self";
  v["OnPhone"] = c.onPhone;
  for (const auto& contributor : points.replyVars.entries()) contributor.run(ask, v);
  // Has to follow the contributors, since one of them may have filled in thoughts that the setting
  // switches off.
  if (!config.Thoughts) v["RecentThoughts"] = Json::array();
  // Written after the contributors too, so the offered actions replace whatever they may have put
  // there. Otherwise both variables keep the blank text set above unless a contributor changed it.
  if (c.embeddedActions) {
    std::string names;
    for (const auto& a : c.actions) names += (names.empty() ? "`" : ", `") + a + "`";
    v["Actions"] = portOf<ActionsPort>()->actionList(c.actions, c.speaker);
    v["ActionNames"] = names;
  }
  return v;
}

void npcRespondT(const std::string& speaker, const std::string& target, const std::string& trigger, int depth,
                 const std::shared_ptr<SpeechTurn>& turn, double carries) {
  // The line is written into the records of the chain it was asked in: a switch waits for it.
  ChainWorkHold chainWork;
  SnapshotPtr world = currentWorld();
  if (world) {
    // A speaker who is not in the snapshot passes this test and is stopped later, at the second
    // lookup.
    if (const Ped* p = world->ped(speaker); p && !p->Human) return;
  }
  if (isAnimalModel(npcs::readNPC(speaker, [](const npcs::NPC& n) { return n.ModelName; }))) return;
  std::string name = npcs::npcName(speaker);
  // Keeps a person from talking to itself through its own id or from answering a line it said. The
  // separate target "self" is not caught by the id comparison.
  if (speaker == target || answersOwnLine(speaker, trigger)) {
    writeSessionLog("decision", name + " would have answered their own line: skipped");
    return;
  }
  const bool toPlayer = target == "player";
  // Someone caught up in a fight answers the player with a line from the fight, and says nothing else.
  // A combat shout is such a line itself.
  if (depth != kShoutDepth && portOf<SensesPort>()->combatSkipsDialogue(speaker)) {
    const Ped* p = world ? world->ped(speaker) : nullptr;
    // Only a first-level line from the player gets the short combat answer; anything else is
    // logged and dropped.
    if (depth == 0 && toPlayer && p) portOf<SensesPort>()->combatAnswer(*world, *p, trigger);
    else writeSessionLog("combat", name + " is in a fight: no dialogue line (" + truncate(trigger, 60) + ")");
    return;
  }
  // A person about to answer without a profile gets a quick one first, unless there is no time for it.
  persona::ensureQuickBio(speaker, npcs::talkUrgent(speaker) ? 0ms : 2500ms);
  std::string held;
  if (npcs::claimReply(speaker)) {
    held = speaker;
  } else if (depth == 0 && toPlayer) {
    // Someone else holds the mark, but the player spoke directly, so the claim is retried six
    // times at 250 ms, about 1.5 s in all. If it still fails, held stays empty and the reply goes
    // ahead without a mark. Any other line is given up at once.
    for (int attempt = 0; attempt < 6 && held.empty(); ++attempt) {
      clock().sleepFor(250ms);
      if (npcs::claimReply(speaker)) held = speaker;
    }
  } else {
    return;
  }
  BusyGuard guard(held);

  // Making the quick profile and waiting for the mark can take seconds, so the snapshot is taken
  // anew and a speaker who has died or gone is dropped here.
  world = currentWorld();
  const Ped* live = world ? world->ped(speaker) : nullptr;
  if (!live || live->Dead) return;
  ReplyContext c;
  c.ped = *live;
  c.world = world;
  c.speaker = speaker;
  c.target = target;
  c.trigger = trigger;
  c.depth = depth;
  c.turn = turn;
  const Player& player = world->PlayerState;
  double dx = c.ped.X - player.X, dy = c.ped.Y - player.Y, dz = c.ped.Z - player.Z;
  double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  double r = nearbyRadius(*C());
  // With a radius of 16 the limit is 19 m, or 40 m for a line that carries 40. A person the player
  // picked recently may answer the player's own line from any distance.
  if (d > std::max(r + 3, carries) && !(depth == 0 && toPlayer && pickedRecently(speaker))) {
    writeSessionLog("turn", fmt::format("{} is {:.0f} m away (nearby is {:.0f} m): no line", name, d, r));
    return;
  }
  c.npc = npcs::npcSnapshot(speaker);
  c.config = C();
  const Config& config = *c.config;

  // Someone unconscious groans instead of answering, and the model is not called.
  if (speech::speakerState(speaker).unconscious || speech::unconsciousPed(c.ped)) {
    std::string groan(kGroanReplies[randomBelow(kGroanReplies.size())]);
    npcs::addHistory(speaker, c.npc.Name, groan);
    publish("speech", c.npc.Name, groan, Json{{"unconscious", true}});
    // The utterance queue refuses ordinary lines of people who are out, so the groan goes as a groan.
    speech::queueGroan(speaker, c.npc.Name, groan, npcs::voiceFor(c.npc), c.npc);
    return;
  }

  if (config.ActionsEnabled)
    c.actions = portOf<CompanionsPort>()->actionsForTarget(portOf<templates::ActionsPort>()->eligibleActions(speaker),
                                                           speaker, target);
  // Broader than the speaker's own combat: fleeing, the player shooting, or a police speaker while
  // the player is wanted also count.
  c.fighting = c.ped.Combat || c.ped.Flee || c.ped.Shoot || player.Shooting || (c.npc.Police && player.Wanted > 0);
  c.onPhone = target == "phone";
  c.alone = c.onPhone || target == "self";
  // Needs a non-empty list as well as the setting, so the prompt does not ask for actions when
  // there are none to offer.
  c.embeddedActions = config.EmbeddedActions && !c.actions.empty();
  if (c.onPhone) c.targetName = "the person on the other end of your phone call";
  else if (target == "self") c.targetName = "yourself";
  else if (toPlayer && !portOf<SensesPort>()->awareOfPlayer(speaker))
    c.targetName = portOf<SensesPort>()->unseenPlayerLabel(speaker);
  else c.targetName = npcs::npcName(target);

  // Both stop and face each other; in a fight the speaker only turns to the player.
  if (!c.alone && !c.fighting) {
    // A listener other than the player gets the matching package; the player is left alone.
    portOf<CompanionsPort>()->applyTalkPackage(speaker, target);
    if (!toPlayer) portOf<CompanionsPort>()->applyTalkPackage(target, speaker);
  }
  if (!c.alone && c.fighting && toPlayer) sendCmd(cmd::act(ActVerb::Face, speaker, kPlayerId, ""));

  std::string scene = ai::recentSceneDescription(std::chrono::seconds(180));
  c.vars = replyVariables(c, scene);
  bool companion = c.npc.Following || c.npc.Guard || c.ped.Follower || c.ped.Guard;
  // Companions keep the default role even in a fight.
  c.role = c.fighting && !companion ? "combat" : "default";

  // May add voice_lines to c.vars, so handleReply receives the context with them in it.
  auto messages = dialogueMessages(c.vars, c.npc);
  // A line for a game that is closing is worth nothing: the program's stop ends the call.
  const std::stop_token stopping = Program::current().stopToken();
  Result<std::string> reply = messages ? ai::chatMin(c.role, ai::withLang(*messages), c.npc.Name, 0, stopping)
                                       : Result<std::string>(std::unexpected(messages.error()));
  // Tested before the error branch, so a call ended by the closing program is not reported to the
  // player as an AI error.
  if (stopping.stop_requested()) return;
  if (!reply) {
    // The message is passed through withoutSecrets before it is shown. The notification is cut to
    // 160, while the hub receives it whole.
    std::string error = withoutSecrets(reply.error().message, c.role);
    notify("Corvane AI error: " + truncate(error, 160));
    publish("system", "", "AI error: " + error);
    return;
  }
  // The turn may have been cancelled during the model call. Nothing from this answer has been
  // recorded yet, so it can be dropped whole.
  if (turn && turn->isCancelled()) {
    writeSessionLog("turn", name + "'s line was replaced by a more urgent one before it was spoken");
    return;
  }
  handleReply(c, *reply);
}

// Without a turn the reply cannot be cancelled in favour of a more urgent line, and the prompt
// sees the default turn values.
void npcRespond(const std::string& speaker, const std::string& target, const std::string& trigger, int depth) {
  npcRespondT(speaker, target, trigger, depth, nullptr);
}

}  // namespace corvane::dialogue
