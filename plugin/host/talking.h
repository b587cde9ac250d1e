#pragma once
// Who is talking with Corvane.exe's voices now: set by the SPEAK command, read by the speaker positions,
// the game speech sampling and the per-frame talking upkeep. Game thread only.
#include <cstdint>

#include "common/link_args.h"

namespace corvane::plugin {

inline constexpr int kTalkingSlots = 8;

struct TalkingSet {
  link::EntityId people[kTalkingSlots];  // the zero id: a free slot; a person holds at most one
  link::EntityId lastTalker;             // whose talk natives are played again until the deadline
  std::uint64_t lastTalkerDeadline = 0;  // tick ms
};

TalkingSet& talkingSet();

}  // namespace corvane::plugin
