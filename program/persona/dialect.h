#pragma once
// The dialect rewrite: a spoken line (or the lines of a two-person scene) rewritten by a cheaper model
// in the speaker's own style without changing what is said. On any doubt the words as written stay.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "program/npcs/npc.h"

namespace corvane::persona {

// One line of a two-person scene.
struct SceneLine {
  std::string Speaker;  // "A" or "B"
  std::string Text;
  std::string Tone;
  std::string Thought;
};

// The longest wait for a single-line rewrite.
inline constexpr auto kDialectWait = std::chrono::seconds(6);

std::string dialectPass(std::string_view id, const std::string& line, const std::string& tone, const npcs::NPC& npc);
std::vector<SceneLine> dialectGM(std::string_view idA, std::string_view idB, const std::vector<SceneLine>& lines,
                                 const npcs::NPC& a, const npcs::NPC& b);
// "A: text" and "B: text" lines of a reply, at most max of them.
std::vector<SceneLine> parseSceneLines(std::string_view reply, std::size_t max);
// The role of the rewrite: "UniversalTranslator", else "meta", else "default".
std::string translatorRole();

}  // namespace corvane::persona
