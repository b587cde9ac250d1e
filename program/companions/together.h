#pragma once
// Who is out together: couples walking, friends sharing a car, groups the game spawned together. Pairs
// are learnt from the snapshots (the plug-in's buddy list, the same group index or car model close by,
// and people moving together in most of the last eight one-second samples); a pair's relationship grows
// once for every time it is found together.
//
// One mutex, the together lock, guards every table; no other lock is taken under it, and the
// relationship bump runs in a task of its own after the decision. Every function may be called from any
// task; trackTogether runs on the game link's message task.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/link/snapshot.h"

namespace corvane::companions {

// The two entity ids in byte order, joined by "|".
std::string pairKey(std::string_view a, std::string_view b);

// Learns from one snapshot: the buddy list at every snapshot, the rest at most once a second.
void trackTogether(const Snapshot& world);
// Reported together less than 120 s ago; or together in at least 6 of the last 8 samples; or bumped and
// together less than 20 s ago.
bool isTogether(std::string_view a, std::string_view b);
// Forgets every together record of the person (the reported pairs stay). Nothing for "".
void forgetTogether(std::string_view id);
// The living humans within 12 m (horizontally) out together with the person, nearest first; a pair
// that was not reported together is dropped when either of the two is at work now. Empty when the
// person is not in the snapshot.
std::vector<Ped> companionsOf(const Snapshot& world, std::string_view id);
// The pair counts as reported together until two minutes after the time given.
void reportTogetherUntil(std::string_view a, std::string_view b, SystemTime until);
// When the pair ("a|b", sorted) was last reported together; none when never (or forgotten).
std::optional<SystemTime> togetherMark(const std::string& pair);

}  // namespace corvane::companions
