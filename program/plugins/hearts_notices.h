#pragma once
// What the romance plug-in shows and says, each on a task of its own so that nothing waits on the game
// or a model while the hearts lock is held.
#include <string>

namespace corvane::plugins {

// A big notice in the game (5 s, no choices).
void bigNotice(std::string title, std::string text);
// A directed speech turn in which the person answers target.
void reactInSpeech(std::string speakerID, std::string target, std::string key, std::string trigger, int depth);

}  // namespace corvane::plugins
