#pragma once
// The game's own speech: each line the game's people say by themselves arrives as a speech-context hash.
// A line gets a readable label from two fixed tables of context names, may show as an overhead
// subtitle, and is handed to the transcription of the game's lines, which writes the words into the
// dialogue log when it can. The tables are built once and read without locks.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program/base/timestamp.h"

namespace corvane::dialogue {

// One game line waiting for its words.
struct VanillaPending {
  std::string speaker;  // the entity id, or "player"
  std::string text;     // the label in parentheses
  std::string ctx;      // the context name, "0x" and eight hex digits for an unknown hash, "" for hash 0
  bool player = false;
  corvane::Time at;
};

// The 425 names of the game's ambient conversations and lines, in table order.
std::span<const std::string_view> gameSpeechContextNames();
// The description of an ambient conversation or line name, by the naming rules.
std::string gameSpeechDescription(std::string_view name);
// Every known context with its description: the 60 common ones first, then the ambient ones.
const std::vector<std::pair<std::string, std::string>>& contextDescriptions();
// (context, label) of a hash: a known name and its description; else "0x%08X" (empty for 0) and
// "says something (game line)".
std::pair<std::string, std::string> vanillaContext(std::uint32_t hash);

// A pipe "vspeech" message: a person of the game, or the player's character, starts one of the game's
// own lines. Runs on the line consumer.
void onVanillaSpeech(const std::string& id, std::uint32_t hash, bool player);

}  // namespace corvane::dialogue
