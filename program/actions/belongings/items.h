#pragma once
// Items and money: the everyday things every person carries and the player's own list in the
// configuration, moving them between hands, money sent both ways on VedoVi (the phone's payment app,
// kept as the program's own ledger: Bucked on each record), the typed /give, /pay and /buck commands,
// weapon hand-overs the game reports, each person's fixed pocket cash and a starting drunkenness.
// Every function may be called from any task; the pending hand-overs and the cash cache have a mutex
// each, held only for their own list or map.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

// The things a person being created starts with: the police set for the police, else 3 to 5 distinct
// things of the everyday pool, the same for the same key.
std::vector<std::string> startingItems(const std::string& key, const npcs::NPC& npc);
// The index of the first item that equals, holds or is held in the trimmed, lower-cased name; -1.
int hasItem(const std::vector<std::string>& items, std::string_view name);
// Moves one thing from one side to the other ("player" or an entity id): the giver's own spelling
// when it holds it, else the name as given. The sentence that tells it; empty for a blank name.
std::string transferItem(const std::string& from, const std::string& to, std::string_view name);
// The player sends a person money, and a person the player; the sentence, empty for amounts below 1.
std::string buck(const std::string& id, std::int64_t amount);
std::string npcBucksPlayer(const std::string& id, std::int64_t amount);
// Money a text arranged: the person (record key) sends the player an amount above 0. The sentence it
// published, or why nothing was sent.
Result<std::string> bucksPlayer(const std::string& key, std::int64_t amount);
// A typed /give, /pay or /buck to the person: none when the line is no such command, else the line the
// person hears instead ("" when nothing is to be heard).
std::optional<std::string> parseCommand(const std::string& id, std::string_view text);
// 1234567 as "1,234,567", the minus sign kept in front.
std::string commas(std::int64_t n);
// Whether the text names a weapon: a common word for one, or a name of the game's weapon table.
bool isWeaponWord(std::string_view text);

// A gun expected to change hands ("player" or an entity id on each side) until the game reports it.
void pendingWeapon(const std::string& from, const std::string& to, const std::string& said);
// The game's report of a hand-over: from ("player" or the giver's entity id), the weapon's hash, and
// whether the game really moved it. Waits for nothing long; runs on a task per message.
void weaponHanded(const std::string& from, std::int64_t hash, bool ok);
// How many hand-overs wait (for tests and the log).
std::size_t pendingWeapons();

// A fixed number in [0, 1) per id and salt (64-bit FNV-1a of salt + "|" + id).
double idRoll(std::string_view id, std::string_view salt);
// The pocket cash of a wealth band ("none", "low", "mid", "high") before the money sent to the person.
std::int64_t pocketCashFor(std::string_view id, std::string_view wealth);
// The person's pocket cash now: the cached base of their band plus Bucked, never below 0.
std::int64_t pocketCash(const std::string& id);
// A starting drunkenness (0 or 8 to 69) from the game hour, the job and the traits.
double drunkStart(const npcs::NPC& npc);

}  // namespace corvane::actions
