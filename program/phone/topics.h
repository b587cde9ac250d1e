#pragma once
// What a person who texts on their own writes about: a weighted draw from eleven kinds of text, the
// person's traits raising or lowering some, the last four drawn for the same person in the same
// conversation left out. The recent draws live in memory only, behind their own lock. Any task.
#include <array>
#include <string>
#include <string_view>

#include "program/npcs/npc.h"

namespace corvane::phone {

inline constexpr std::size_t kTextTopics = 11;

// The topic texts, in row order.
std::string_view textTopic(std::size_t row);
// The weights of the rows for the person in that conversation now (recent rows 0); nothing recorded.
std::array<int, kTextTopics> textTopicWeights(std::string_view conversation, const npcs::NPC& npc);
// Draws a topic for the person in the conversation ("dm", or a group's thread key) and records it.
std::string pickTextTopic(std::string_view conversation, const npcs::NPC& npc);

// Forgets the recent draws of a conversation (a deleted group) or of a person (a removed contact).
void forgetTopicsOf(std::string_view conversation);
void forgetTopicsFor(std::string_view key);
// How many conversations have recent draws (tests).
std::size_t topicConversations();

}  // namespace corvane::phone
