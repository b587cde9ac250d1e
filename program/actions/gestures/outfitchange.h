#pragma once
// A person changes clothes: the game replaces them by a fresh copy of their model at the same spot, which
// it dresses in another of its looks; the record, memories and companionship carry over. At most one
// change per person every 10 minutes.
#include <string>
#include <string_view>

namespace corvane::actions {

// Whether the person (by store key) changed outfits less than 600 s ago.
bool outfitChangeCooling(std::string_view key);
// Replaces the person by a new copy of the model: empty on success, else "their model isn't known",
// "they aren't standing here" or "the new look couldn't be spawned (...)". Waits for the game (the spawn,
// up to 2 s and 3 s more), so it runs on a task of its own.
std::string changeOutfit(const std::string& key);

// Puts the ChangeOutfit action into its built-in place. Install step only.
void addOutfitActions();

}  // namespace corvane::actions
