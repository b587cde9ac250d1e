#pragma once
// The Game Master's scenes: every so often two people standing together near the player get a short
// exchange written by the model, which they say line by line in their own voices inside one speech turn
// (priority 1, key "gm") that stops as soon as the player speaks. Other parts of the program can ask for
// a scene on a topic between two given people.
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/link/snapshot.h"

namespace corvane::dialogue {

struct SpeechTurn;

// One parsed line of a scene.
struct gmLine {
  bool b = false;  // person B speaks (else A)
  std::string text;
  std::string tone;
  std::string thought;
};

// A candidate pair of a scene: A comes first in the snapshot; a lower score is better.
struct gmPair {
  const Ped* a = nullptr;
  const Ped* b = nullptr;
  double d = 0;
};

// Stores the request (replacing a pending one) and wakes the Game Master task, which starts a scene at
// once, whatever game_master says. Never waits. Any task.
void triggerGameMasterTopic(const std::string& topic, const std::string& idA, const std::string& idB);
// Wakes the Game Master task for a scene now, without a topic (the scene hotkey). Never waits.
void wakeGameMaster();

// The timing task: a tick every 2 s, a scene when the time has come (or at once when woken). Returns
// when stop is requested.
void runGameMaster(std::stop_token stop);

// Whether a person may take part in a scene or a Game Master reaction.
bool eligibleForGM(const Snapshot& world, const Ped& ped);
// The pairs that could talk, best first (a stable sort of the score).
std::vector<gmPair> gmPairs(const Snapshot& world);

// One scene, in the running speech turn: true when a pair was found (whether or not anything was said).
bool gmConversation(const std::shared_ptr<SpeechTurn>& turn);

// The scene reply as at most max lines, thoughts attached to the line of their letter that follows.
std::vector<gmLine> parseGMLines(std::string_view reply, std::size_t max);

}  // namespace corvane::dialogue
