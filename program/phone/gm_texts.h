#pragma once
// The Game Master's texts: contacts who are not with the player, described to the model, one of whom may
// text the player on their own (or nobody); an opener the person used before is asked about once more.
// The background task decides now and then while the game plays; the phone route asks on demand.
#include <stop_token>
#include <string>
#include <vector>

#include "platform/error.h"

namespace corvane::phone {

// The contact lines the model would see now, one per contact who could text (tests and benchmarks; the
// topics drawn are recorded as in a decision).
std::vector<std::string> gmContactLines();
// The rendered prompt of a decision without the model call, with gmText's first two errors.
Result<std::string> gmPrompt(bool force);
// One decision: the cv id of the person who texted, or "" when the Game Master chose nobody. force: the
// player asked for a text now. Errors: "no contacts yet: ask an NPC for their number", "everyone who
// could text you is with you right now", the model's error, "Game Master answer wasn't JSON: ...", and
// contactKey's for an unusable choice. Any task; holds no lock across the model call.
Result<std::string> gmText(bool force, std::stop_token stop = {});

// One minute's check of the background task. Game Master text task only (and tests).
void gmTextsOnce(std::stop_token stop = {});
// The background task: a check every 60 s until stop.
void runGMTexts(std::stop_token stop);

}  // namespace corvane::phone
