#pragma once
// The Game Master's reactions and the companions' chatter. One task listens to the bus and lets the
// best-placed bystander comment on something that just happened near the player (or answer a line one of
// the game's own people said); another asks a decision model now and then whether one of the player's
// companions says something, and to whom. Neither speaks itself: each queues a speech turn.
#include <chrono>
#include <stop_token>
#include <string>

#include "program/base/clock.h"

namespace corvane::dialogue {

// The two tasks; each returns when stop is requested.
void runGMReactions(std::stop_token stop);
void runGMFollowers(std::stop_token stop);

// One look of the companion chatter (the work of runGMFollowers once its check time has come): true
// when a companion was given something to say. The followers' task only.
bool companionsTalk();

// A companion's phone call (phone) or muttering, staged with a turn. The followers' task only.
void companionAside(const std::string& id, bool phone);

// Whether the event ring holds an event within window that counts as something happening (importance
// 2 or more, not dialogue, speech, a memory or a package). Any task.
bool somethingHappened(Duration window);

}  // namespace corvane::dialogue
