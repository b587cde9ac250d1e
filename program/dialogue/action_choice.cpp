/*
 * Settles what a spoken exchange leads to in the game. A model picks an action for a reply, and
 * its answer is reduced to a name and parameters; three word patterns decide whether a reply
 * accepts an invitation; a slash command from the player becomes a car command and a world event.
 * Nothing is kept between calls but the patterns, each compiled on first use.
 */
#include "program/dialogue/action_choice.h"

#include <sstream>

#include "program/ai/llm.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/dialogue/actions_port.h"
#include "program/dialogue/reply_parse.h"
#include "program/events/bus.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/templates/prompts.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

std::string_view trimChars(std::string_view text, std::string_view chars) {
  std::size_t begin = text.find_first_not_of(chars);
  // Text made up of nothing but these characters gives an empty view; without this return, begin
  // would be npos and substr would throw.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(chars) - begin + 1);
}

const Regex& invitation() {
  static const Regex re(
      R"((?i)\b(follow me|come (on|with me|along)|let'?s go( in(side)?)?|go in(side)? together|with me|lead the way|stick with me|walk with me|tag along|get out,? (and )?let'?s go|let'?s head|we'?ll go in)\b)");
  return re;
}
const Regex& acceptance() {
  static const Regex re(
      R"((?i)\b(sure|okay|ok|alright|all right|yeah|yes|yep|lead the way|let'?s go|after you|right behind you|i'?m (coming|with you)|you got it|bet|let'?s do (it|this))\b)");
  return re;
}
const Regex& refusal() {
  static const Regex re(R"((?i)\b(no|nah|not (now|today)|can'?t|won'?t|i'?ll pass|later|maybe another)\b)");
  return re;
}

}  // namespace

ChosenAction readChosenAction(std::string_view answer) {
  std::string_view cleaned = trimChars(trimSpace(answer), "`*. ");
  // The prefix lets a bare answer go through the same parser as a reply's action line, which also
  // picks up parameters.
  ActionSplit split = splitAction("ACTION: " + std::string(cleaned));
  if (!split.name.empty()) return {split.name, split.params};
  std::string_view first = cleaned.substr(0, cleaned.find_first_of(" \t\r\n"));
  // The second trim is needed because marks can sit inside the cleaned text: "**wave** at him" is
  // cleaned to "wave** at him", its first word is "wave**", and the result is "wave".
  return {std::string(trimChars(first, "`*.")), {}};
}

ChosenAction selectAction(const std::string& trigger, const std::string& reply, const std::vector<std::string>& actions,
                          const npcs::NPC& npc) {
  Json vars = {{"NpcID", npc.ID},  {"Persona", npcs::describePersona(npc)},
               {"Name", npc.Name}, {"Trigger", trigger},
               {"Reply", reply},   {"Actions", portOf<ActionsPort>()->actionList(actions, npc.ID)}};
  std::string prompt = templates::renderPrompt("action_select", vars);
  auto answer =
      ai::chatMin("action_evaluation", {{"user", prompt, false}}, npc.Name, 0, Program::current().stopToken());
  if (!answer) return {};
  return readChosenAction(*answer);
}

bool agreesToComeAlong(std::string_view line, std::string_view reply, const npcs::NPC& npc, const Ped& ped) {
  if (npc.Following || npc.Guard || npc.Police || ped.Follower || ped.Combat) return false;
  // One refusing word outweighs any acceptance: "come with me" answered by "sure" agrees, but
  // "okay, maybe later" does not, because "later" refuses.
  return invitation().find(line) && acceptance().find(reply) && !refusal().find(reply);
}

bool carCommand(const std::string& line) {
  std::istringstream words(lowerAscii(line));
  std::string first, argument;
  words >> first >> argument;
  if (!first.starts_with("/")) return false;
  std::string name = first.substr(1), command;
  // Only "on" switches the lights on; any other argument, or none, switches them off. Windows
  // likewise go up unless told "down" or "open". The line was lowercased, so "/Lights ON" works
  // too.
  if (name == "light" || name == "lights" || name == "headlights")
    command = argument == "on" ? "lights_on" : "lights_off";
  else if (name == "window" || name == "windows")
    command = argument == "down" || argument == "open" ? "windows_down" : "windows_up";
  else return false;
  SnapshotPtr world = currentWorld();
  if (!world || !world->PlayerState.Veh) {
    notify("You're not in a car");
    // Still true on foot, so that the caller treats the line as a command and not as speech.
    return true;
  }
  sendCmd(cmd::vehCtl(command));
  std::string said = command;
  for (char& c : said)
    if (c == '_') c = ' ';
  // Makes the event text read as a sentence: "windows_down" becomes "windows down", then "put the
  // windows down" after the player's name.
  if (said.starts_with("windows")) said = "put the " + said;
  events::WorldEvent event;
  // A plain pointer; the local world keeps the snapshot alive until addEventData has returned.
  event.World = world.get();
  event.Kind = "player_car_control";
  event.Key = "vehctl";
  event.Window = 5s;
  event.Importance = 1;
  event.Text = npcs::playerName() + " " + said;
  event.Actors = {"player"};
  events::addEventData(std::move(event));
  return true;
}

}  // namespace corvane::dialogue
