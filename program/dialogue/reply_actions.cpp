#include "program/dialogue/reply_actions.h"

#include "program/base/background.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/dialogue/action_choice.h"
#include "program/dialogue/actions_port.h"
#include "program/dialogue/ambient.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/npcstore.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

bool noAction(std::string_view action) { return action.empty() || lowerAscii(action) == "none"; }

// Actions that say yes to seeing the player: words that turn the invitation down outweigh them.
bool invitationAction(std::string_view action) {
  const std::string lower = lowerAscii(action);
  return lower == "meetplayer" || lower == "visitplayer" || lower == "pickupplayer" || lower == "planmeetup";
}

}  // namespace

void afterSpokenLine(const ReplyContext& c, const std::string& line, const std::string& volume,
                     const speech::UtterancePtr& said, const std::string& action,
                     const std::map<std::string, std::string>& params) {
  if (volume == "shout")
    runInBackground("shoutHeard", [id = c.speaker, to = c.target, line](std::stop_token) { shoutHeard(id, to, line); });
  else if (volume == "self")
    runInBackground("selfTalkHeard", [id = c.speaker, line](std::stop_token) { selfTalkHeard(id, line); });

  ChosenAction chosen;
  if (c.embeddedActions) chosen = {action, params};
  else if (c.config->ActionsEnabled && !c.actions.empty()) chosen = selectAction(c.trigger, line, c.actions, c.npc);
  if (noAction(chosen.name) && c.target == "player" && !c.onPhone && agreesToComeAlong(c.trigger, line, c.npc, c.ped))
    chosen = {"FollowPlayer", {}};
  if (invitationAction(chosen.name) && npcs::soundsLikeDecline(line)) {
    writeSessionLog("action",
                    c.npc.Name + " declined (\"" + truncate(line, 80) + "\"), so " + chosen.name + " was skipped");
    return;
  }
  if (noAction(chosen.name)) return;
  // The action runs once its line begins to sound (or after 20 s, when it never does), with the snapshot
  // of that moment and a fresh copy of the speaker's record: a job, as it may wait that long.
  auto waiting = startJob("runChosenAction", [said, speaker = c.speaker, chosen](std::stop_token stop) {
    if (said) said->started->waitFor(20s, stop);
    if (stop.stop_requested()) return;
    portOf<ActionsPort>()->runAction(currentWorld(), chosen.name, chosen.params, npcs::npcSnapshot(speaker));
  });
  // No job to wait for the line: the action runs now rather than not at all (it says itself whether it
  // could start what it starts).
  if (!waiting)
    runInBackground("runChosenAction", [speaker = c.speaker, chosen](std::stop_token) {
      portOf<ActionsPort>()->runAction(currentWorld(), chosen.name, chosen.params, npcs::npcSnapshot(speaker));
    });
}

}  // namespace corvane::dialogue
