#pragma once
// What people know of the player's name. Nobody knows it until they hear it; every model request made
// for a person who does not know it has the name replaced by "the stranger".
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/ai/messages.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

inline constexpr std::string_view kStranger = "the stranger";
inline constexpr std::string_view kNameReminder =
    "(You don't know the stranger's name: they haven't told you. Don't use or guess a name.)";

// The player's name when none is configured or known; it names nobody and is never masked.
inline constexpr std::string_view kFallbackPlayerName = "the player";

// The first blank-separated word of a name; empty for the fallback name.
std::string firstNameOf(std::string_view playerName);

// The text with every whole-word occurrence of full (tried first) or first replaced by "the stranger".
// Letter case counts; a word is letters, digits, "_" and any non-ASCII character.
std::string replaceName(std::string_view text, std::string_view full, std::string_view first);

// The messages with the name replaced in every text and text part, and the reminder appended to a last
// message of plain text that does not carry it yet. The given list is not changed.
std::vector<ai::Msg> maskName(const std::vector<ai::Msg>& messages, std::string_view full, std::string_view first);

// Whether the line holds word as a whole word, letter case ignored.
bool mentionsWord(std::string_view line, std::string_view word);

// Whether a line of the player that mentions their first name introduces them: an introduction phrase
// anywhere ("I'm", "my name is", "call me", "this is", ...) or the name at the very end.
bool isIntroduction(std::string_view line, std::string_view first);

// ---- People and the store ------------------------------------------------------------------------

// True for the player's own ids; false for a person the store does not know; true once the record
// learned the name or while the person's relationship with the player has exchanged numbers.
bool knowsPlayerName(std::string_view who);

// Sets KnowsName on a persistent record whose persist reason says it knows the player (gave its number,
// became a friend, followed, plans to meet, was chosen to stay). The store's loader calls it for every
// record, under the store lock.
void namesFromPersistReason(NPC& npc);

// The known person a call's speaker label stands for, nearest the player first: (store key, found).
std::pair<std::string, bool> npcForWho(std::string_view who);

// The person learns the player's name: once, with a memory and a feed item. Any task but the store's.
void learnPlayerName(std::string_view who, std::string_view how);

// The first word of playerName(); empty when the player has no name yet.
std::string playerFirstName();

// A logged dialogue line: people within earshot learn the name when it is said (by the player only
// when introducing themselves). Runs in a task of its own per line.
void noteNameHeard(std::string_view speaker, std::string_view line);

// The messages of a model call made for who, with the name hidden when who does not know it.
std::vector<ai::Msg> maskPlayerName(std::string_view who, const std::vector<ai::Msg>& messages);

// The AI client's check before every chat call made for who: refused for a dead or unconscious speaker,
// else the messages with the player's name hidden from a stranger.
Result<std::vector<ai::Msg>> guardSpeaker(std::string_view who, const std::vector<ai::Msg>& messages);

}  // namespace corvane::npcs
