#pragma once
// Clearing chosen records (with their memories and relations) and the start wipe of ordinary people.
#include <string>
#include <string_view>
#include <vector>

namespace corvane::npcs {

// Deletes the records named by store key or UUID, except followers and bodyguards; releases persistent
// characters in the game, deletes their memories and relations and saves. Returns how many were
// deleted. Any thread; not while holding the store lock.
int clearNPCKeys(const std::vector<std::string>& keysOrUUIDs);

// The share of ordinary people the start wipe forgets for a startup_npc_wipe value: "half" 0.5,
// "75" 0.75, "all" 1, else 0.
double startWipeShare(std::string_view setting);

// Forgets the configured share of non-persistent people, oldest seen first. Run as a background task
// when the plug-in says hello.
void wipeOnStart();

}  // namespace corvane::npcs
