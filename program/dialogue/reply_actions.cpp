#include "program/dialogue/reply_actions.h"

#include "program/base/background.h"
#include "program/base/text.h"
#include "program/dialogue/action_choice.h"
#include "program/dialogue/ambient.h"
#include "program/dialogue/points.h"
#include "program/npcs/npcstore.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

bool noAction(std::string_view action) { return action.empty() || lowerAscii(action) == "none"; }

}  // namespace

void afterSpokenLine(const ReplyContext& c, const std::string& line, const std::string& volume,
                     const speech::UtterancePtr& said, const std::string& action) {
  if (volume == "shout")
    afterDelay("shoutHeard", Duration::zero(), [id = c.speaker, to = c.target, line] { shoutHeard(id, to, line); });
  else if (volume == "self")
    afterDelay("selfTalkHeard", Duration::zero(), [id = c.speaker, line] { selfTalkHeard(id, line); });

  // An action line of the reply itself is the embedded actions' business.
  if (c.embeddedActions && !noAction(action)) return;
  ChosenAction chosen;
  if (!c.embeddedActions && c.config->ActionsEnabled && !c.actions.empty())
    chosen = selectAction(c.trigger, line, c.actions, c.npc);
  if (noAction(chosen.name) && c.target == "player" && !c.onPhone && agreesToComeAlong(c.trigger, line, c.npc, c.ped))
    chosen = {"FollowPlayer", {}};
  if (noAction(chosen.name)) return;
  runInBackground("runChosenAction", [said, speaker = c.speaker, chosen](std::stop_token stop) {
    if (said) said->started->waitFor(20s, stop);
    if (stop.stop_requested()) return;
    dialoguePoints().runAction(currentWorld(), chosen.name, chosen.params, npcs::npcSnapshot(speaker));
  });
}

}  // namespace corvane::dialogue
