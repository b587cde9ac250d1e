#pragma once
// Who attacked the player lately: the relation rules note each attack, and the phone guard and the
// templates ask whether a person's last one still counts. Any task.
#include <string_view>

namespace corvane::memory {

// Records that the person (entity id or store key) attacked the player now. Entries older than 2 h
// are dropped as new ones come, so the table holds only people who still count.
void noteAttackedPlayer(std::string_view key);
// The person's last attack on the player is less than 2 h old.
bool attackedPlayerRecently(std::string_view key);

}  // namespace corvane::memory
