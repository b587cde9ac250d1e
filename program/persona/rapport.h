#pragma once
// Rapport with strangers: the notes a reply prompt gets for someone who is not yet the player's contact
// (how open they are, what wins them over, an opening hint, how the player is doing, the phone-number
// note), and how the VIBE score the model ends its reply with moves the person's affinity.
#include <string>
#include <string_view>
#include <vector>

#include "program/npcs/npc.h"

namespace corvane::persona {

struct Approach {
  std::vector<std::string> Likes;
  std::vector<std::string> Dislikes;
};

std::vector<std::string> rapportNote(std::string_view speakerId, std::string_view targetId, std::string_view playerLine,
                                     const npcs::NPC& npc);
Approach approachLikes(const npcs::NPC& npc);
std::string opennessText(const npcs::NPC& npc);
// The affinity change of one score at the current affinity: 4 x score, damped for good lines.
double vibeAffinity(int score, double affinity);
void applyVibe(std::string_view speakerId, int score, const npcs::NPC& npc);

}  // namespace corvane::persona
