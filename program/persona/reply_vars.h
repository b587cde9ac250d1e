#pragma once
// The persona half of a reply's prompt variables: who the speaker is and how they talk. Any task.
#include <string_view>

#include "program/base/jsonfields.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::persona {

// An object under the variables' UpperCamel names (SpeechStyle, Manner, TalkStyle, TraitsLens,
// Familiarity, and PlaceMood when the speaker is in the snapshot: ped not null).
Json replyVariables(std::string_view speaker, std::string_view target, const npcs::NPC& npc, const Ped* ped);

}  // namespace corvane::persona
