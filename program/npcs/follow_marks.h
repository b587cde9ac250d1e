#pragma once
// The people whose following the program itself set, by entity id, store key and UUID. Kept under the
// store lock, beside the records: a snapshot read while someone is made a companion must not copy the
// game's older flag over the program's (the follow lock's marks are read before the store lock).
#include <string>
#include <unordered_set>

namespace corvane::npcs {

// The store lock is held.
std::unordered_set<std::string>& followSetInStore();

}  // namespace corvane::npcs
