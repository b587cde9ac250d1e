#pragma once
// A person's answer to the player's text: none while hurt; aloud, through the speech turns, when the
// player texts from right beside them; otherwise a text the model writes from the prompt phone_text,
// after a pause and a visible typing mark, with at most one action (a phone action, or one the person
// can do in the game right now). Also the three measures of where a person is that phone prompts use.
#include <stop_token>
#include <string>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::phone {

// The person's ped in the current snapshot, when it is there and alive, and its 3-D distance to the player.
struct Nearness {
  Ped ped;
  bool present = false;
  double distance = 0;
};
Nearness nearPlayer(const npcs::NPC& npc);

// Where the person is, as the phone prompts tell it ("RIGHT NEXT TO ...", "close to ...", "nearby: ...",
// "in the same part of town as ...", "somewhere in Vice City, not near ...").
std::string npcWhereabouts(const npcs::NPC& npc);

// Where a point lies seen from the player: "right there", "in front", "behind", "to the right", "to the left".
std::string directionFrom(double px, double py, double heading, double x, double y);

// The person stored under key answers the newest text of their thread; runs to its end on the caller's
// task (started by playerTexts on a task of its own). stop ends its pauses and its model call early.
void npcAnswersText(const std::string& key, std::stop_token stop = {});

// Answers that wait for the game to play again: a text that reaches a person while the model may not be
// asked (the game paused, in the background or not running) is answered once play resumes, one answer
// per person however many texts came meanwhile. Called with each new snapshot; starts the waiting
// answers, each on a task of its own, when the game plays. Any task.
void answerHeldTexts();

}  // namespace corvane::phone
