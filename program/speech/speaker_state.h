#pragma once
// Dead people say nothing and knocked-out people only groan: whether a speaker is dead or unconscious,
// and the groans of unconscious people near the player, on their own schedule.
#include <array>
#include <string_view>

#include "program/link/snapshot.h"
#include "program/npcs/voice_port.h"

namespace corvane::speech {

inline constexpr std::array<std::string_view, 6> groanLines = {"Ughh...", "Nnngh...", "Ahh... ugh...",
                                                               "Mmmh...", "Hhhnn...", "Oww... ugh..."};

// Dead or unconscious: the player's ids are neither; a person recorded dead is dead; a person of the
// current snapshot by its flags. Any task; takes no lock of its own.
npcs::SpeakerState speakerState(std::string_view id);

// Whether a person of the snapshot is knocked out (the senses' test when it is installed).
bool unconsciousPed(const Ped& ped);

// One groan pass for a snapshot (at most one a second): unconscious people within the nearby radius
// groan 0.5-1.5 s after they went down, then every 7-14 s, walking through the groan lines from a
// start of their own. Called among the snapshot detectors on the line consumer.
void groanTick(const Snapshot& world);

}  // namespace corvane::speech
