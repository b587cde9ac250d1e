#pragma once
// What people and the player wear. The looks task (every 4 s) reads the outfit keys of the people who
// matter (OUTFIT), describes their outfits (from a vision look already made, else with one vision call
// at most every 30 s) and reads the player's outfit from a screenshot once per outfit the game reports.
// Everything learned about a person goes into the person's record.
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/link/snapshot.h"

namespace corvane::actions {

inline constexpr std::size_t kOutfitKeyLength = 24;
inline constexpr std::size_t kMaxOutfitBytes = 300;

// What a person wears, for prompts: the record's outfit description, else its appearance's clothing,
// cut to 160 characters ("..." after 157). Empty for an id without a stored record.
std::string wearingOf(std::string_view id);
// The player's current outfit in words; empty until it was read.
std::string playerWearing();

// Decides whether to read the player's outfit now and starts the read on a task of its own.
void watchPlayerOutfit(const SnapshotPtr& world);
// Reads the player's outfit with the vision model (waits for the model).
void readPlayerOutfit(std::int64_t outfit, std::stop_token stop);

// The outfit text of a vision answer: the trimmed "outfit" of the JSON span, or an error when there is no
// such span, it is empty, longer than 300 bytes or a refusal.
Result<std::string> outfitFromAnswer(std::string_view answer);
// Whether a text begins like a refusal ("I can't", "Sorry", ...), ignoring case and leading blanks.
bool soundsLikeRefusal(std::string_view text);

// One pass of the outfit keys (at most 3 OUTFIT requests); waits for the game's answers.
void captureOutfits(const Snapshot& world, std::stop_token stop);
// One pass of the outfit descriptions (starts at most one vision description).
void describeOutfits(const Snapshot& world);

// The looks task: every 4 s while the game is connected. Runs until stop.
void runLooks(std::stop_token stop);

}  // namespace corvane::actions
