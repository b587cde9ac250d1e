#pragma once
// The messages of one reply, laid out for the providers' prefix caches: the system message (the same,
// byte for byte, for every line of one character), the history message (the same while the window only
// grows) with its fixed assistant answer, and the user message that changes every line. Also the texts
// that describe a speaker to itself.
#include <string>
#include <string_view>
#include <vector>

#include "program/ai/messages.h"
#include "program/base/jsonfields.h"
#include "program/dialogue/points.h"
#include "program/npcs/npc.h"

namespace corvane::dialogue {

inline constexpr std::string_view kRememberAll = "(I remember all of that.)";

// [system, user] or [system, history, assistant, user]; adds "voice_lines" to vars when missing. Any
// task; the window map takes its own mutex for one entry. A system prompt that does not render (a prompt
// file that includes itself, a function that fails) is the error "prompt dialogue_system: ...": sent cut
// short it would leave the model without the person it speaks as.
Result<std::vector<ai::Msg>> dialogueMessages(Json& vars, const npcs::NPC& npc);

// What was said around the person since its own last line, at most n lines, as prompt text.
std::string sinceLastSpoke(std::string_view id, int n);

std::string identityText(const npcs::NPC& npc);
std::string wearingText(const npcs::NPC& npc);
std::string wearingText0(const npcs::NPC& npc);
std::string detourNote(const npcs::NPC& npc);
std::string companionNote(const npcs::NPC& npc);
// The prompt notes of a reply, in their fixed order, from the contributors installed (PromptNote).
std::vector<std::string> promptExtras(const ReplyAsk& ask);
// The story's protagonists: how the player comes across and, for people close to them, how the couple
// is doing; none without a snapshot.
std::vector<std::string> storyNote(const npcs::NPC& npc);
// The other protagonist's name when the player is one of the two, else empty.
std::string partnerName();
// The protagonists' story state for the dashboard ({jason, lucia, broken, relationship}); null without a
// snapshot.
Json storyStatus();
// The note of a person the player holds at gunpoint.
std::vector<std::string> captiveNote(const npcs::NPC& npc);

}  // namespace corvane::dialogue
