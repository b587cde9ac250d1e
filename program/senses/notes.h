#pragma once
// Prompt notes written to the speaker: its injuries, the player's wanted level, a companion just back or
// just done with something, the words it keeps coming back to, the words everyone around overuses, a
// companion's calm about the player's gun, and how it gets around. Also the word counts behind the
// repetition notes and the hot-word memories planted in the people around.
//
// The "words" mutex guards the word use and the planting marks; it is held only for one pass over
// them, never while a memory is stored.
#include <string>
#include <string_view>
#include <vector>

#include "program/npcs/npc.h"

namespace corvane::senses {

// The content words of a line: its spoken part, lower case, words of at least 5 characters that are no
// stop words, in order of first appearance, without repeats.
std::vector<std::string> contentWords(std::string_view text);

// Each note is none or one line (backNote up to two). Any task.
std::vector<std::string> healthNote(const std::string& id);
std::vector<std::string> wantedNote(const std::string& id);
std::vector<std::string> backNote(const npcs::NPC& npc);
std::vector<std::string> fixationNote(const npcs::NPC& npc);
std::vector<std::string> companionCalmNote(const npcs::NPC& npc);
// Always exactly one line.
std::vector<std::string> transportNote(const npcs::NPC& npc);
std::vector<std::string> hotWordsNote();

// The person (entity id) just used the words of this line. Any task.
void noteWordsUsed(const std::string& speaker, std::string_view line);
// The words more than two people used in the last 30 minutes, alphabetically, at most 12. Any task.
std::vector<std::string> hotWords();
// With hot_word_memories on, plants the hot words (each at most once in 20 minutes) as a memory of every
// person within 60 m of the player who is no story character; with it off, once per run, removes the
// memories planted earlier. Stores memories: runs on a task of its own.
void seedHotWordMemories();

}  // namespace corvane::senses
