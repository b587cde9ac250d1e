#pragma once
// The player's lines: who a line is for (the person named by the caller, the companions together, or a
// person chosen by fixed rules, a model decision and fallbacks), whispering, and the request for the
// answer in a speech turn of the player's priority. Also who is in earshot, whom the player looks at
// and the short profile of a person for decisions.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/link/snapshot.h"

namespace corvane::dialogue {

struct PlayerLine {
  std::string target;  // an entity id, "group", "" or the all-zero id for none
  std::string text;
  std::string source;                 // "typed", "voice", "dashboard", "api", "trigger"
  std::vector<double> loudness = {};  // a spoken line's loudness per 250 ms piece; empty otherwise
};

// Why a line was refused: the player's lines lane is full (or the program is stopping).
inline constexpr std::string_view kLinesBusy =
    "Corvane is still working through the player's earlier lines; this one was not taken. Try again in a moment.";

// Returns at once; the choice and the request run on the player lines lane. The error (kLinesBusy) when
// the lane did not take the line: nothing of it was heard. Any task.
// A spoken line brings its loudness, which its event carries on.
Result<void> playerSays(const std::string& target, const std::string& text, const std::string& source,
                        std::vector<double> loudness = {});

// The work of playerSays, in the caller's task (tests and the background task).
void playerSaysNow(const PlayerLine& line);

// (entity id, reason); the id is "" when nobody is chosen.
std::pair<std::string, std::string> selectTarget(const std::string& line);

// Up to max living humans near the player (the interior rule, closed cars and other floors last),
// nearest first, leaving out one id.
std::vector<Ped> earshot(const Snapshot& world, int max, std::string_view leaveOut);
// Whom the player looks at, or "".
std::string lookingAt(const Snapshot& world);
// A person described for decision prompts.
Json shortProfile(const Snapshot& world, const Ped& ped);
// (text without a leading whisper marker, whether it was whispered).
std::pair<std::string, bool> splitWhisper(std::string_view text);

}  // namespace corvane::dialogue
