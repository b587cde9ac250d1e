#pragma once
// The people now on their way to their own car, by store key: one trip per person at a time. The own-car
// actions mark a person before they start a trip, and the trip (here or in the vehicles) takes the mark
// off on every way out. The set has a mutex of its own, held for the set access alone. Any task.
#include <string>

namespace corvane::actions {

// Marks the key; false when it was marked already (a trip is under way).
bool markOnTheWay(const std::string& key);
// Takes the mark off; nothing when there was none.
void clearOnTheWay(const std::string& key);
// Whether the key is marked now.
bool onTheWay(const std::string& key);

}  // namespace corvane::actions
