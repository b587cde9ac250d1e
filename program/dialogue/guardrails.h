#pragma once
// Guardrails for what a person is about to say: whether a reply repeats the person's own lines or echoes
// what someone just said, fewer slang fillers, pet names and Spanish interjections, no opener used
// again and again, and two prompt notes about what the person said lately. Pure text functions over a
// copy of the person's record and of the dialogue log; any task.
#include <string>
#include <string_view>
#include <vector>

#include "program/npcs/npc.h"

namespace corvane::dialogue {

// The line without roleplay passages between asterisks (stray asterisks dropped), white space folded.
std::string spokenText(std::string_view text);

// Lower-case runs of a-z, 0-9 and the apostrophe.
std::vector<std::string> grWords(std::string_view text);
// How much b repeats a, 0 to 1.
double grSimilar(std::string_view a, std::string_view b);
// b shares an n-word run with a that is not a stock phrase.
bool grSharedRun(std::string_view a, std::string_view b, int n);

// The earlier line the reply repeats (own lines, or what others said in the last 300 s), or "".
std::string repeatOf(std::string_view speaker, std::string_view reply, const npcs::NPC& npc);

std::string tameFillers(std::string_view reply, const npcs::NPC& npc);
std::string tameSpanish(std::string_view reply, const npcs::NPC& npc);
std::string tameSpanishAfter(std::string_view rest);
std::string varyOpener(std::string_view reply, const npcs::NPC& npc);

// Own lines younger than 2 h, newest first, at most n, spoken part cut to 110 characters.
std::vector<std::string> recentOwnLines(int n, const npcs::NPC& npc);
// Zero or one note: the lines the person said lately.
std::vector<std::string> varietyNote(const npcs::NPC& npc);
// Zero or one note: the topic the person keeps coming back to. phoneTexts: the person's own newest
// texts on the phone, newest first.
std::vector<std::string> repeatedTopicNote(const npcs::NPC& npc, const std::vector<std::string>& phoneTexts = {});

}  // namespace corvane::dialogue
