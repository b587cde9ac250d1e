#pragma once
// Guns the player hands over become real game weapons: the plug-in is asked to give the weapon
// (ACT givewpn), answers "givewpn", and 6 s later the person's inventory (HASWPN) says whether it
// arrived; then ammunition follows (ACT wpnammo). Guns that arrived at a persistent person or a
// companion go to the ledger given_weapons.json of the save chain, and the person gets them again
// when they reappear as a new entity. One mutex guards the ledger, its folder, the last armed entities
// and the first sightings; the waiting gives have their own. Neither is held across a wait.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

// given_weapons.json in the current save chain's folder.
std::filesystem::path givenFile();
// Adds a hash to the person's ledger entry (once) and saves.
void rememberGiven(const std::string& key, std::uint32_t hash);
// Removes a hash from the person's entry (the entry goes when empty) and saves; nothing when absent.
void forgetGiven(const std::string& key, std::uint32_t hash);
// Removes the person's whole entry and last armed entity and saves; nothing when there is none.
void forgetGivenAll(const std::string& key);
// The person's hashes, in the order given.
std::vector<std::uint32_t> givenTo(const std::string& key);
// The person has ledger guns, or the game said lately that they carry some.
bool hasGameWeapon(const npcs::NPC& npc);
// Whether arming the person (entity id) with a real game weapon was started.
bool giveRealWeapon(const std::string& id, std::uint32_t hash);
// The plug-in's answer to ACT givewpn. Line consumer; the check runs on a task of its own.
void onGiveWpn(const GiveWpnMsg& message);
// Gives people with ledger guns their guns again once seen 5 s under a new entity (at most every 4 s).
// Snapshot path; sends after releasing the ledger mutex.
void rearmGiven(const Snapshot* world);
// The weapon table's name of a hash; empty when the table has none.
std::string gameWeaponName(std::uint32_t hash);
// The hash 0 and the weapons the table calls "unarmed" or "desarmado".
bool isUnarmedHash(std::uint32_t hash);
// How many gives wait for their answer (for tests).
std::size_t waitingGives();

// The two weapon actions (FireWarningShots, DropYourGun) into their built-in places. Install step only.
void addWeaponActions();
// The ledger follows a record to its new key (a person made persistent). Install step only.
void followRekeys();

}  // namespace corvane::actions
