#pragma once
// How well a library voice fits a person: the accent and style words of a free text, a person's age,
// accent labels in their canonical form, and the score. Pure functions over values passed in; no lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/npcs/npc.h"

namespace corvane::voices {

struct DesignedVoice;

// The accent a free text names ("cuban", "new york", "southern", "latino", ...), "" when none. The word
// found at the smallest position wins (a word inside a longer word counts), then the earlier table word.
std::string accentOf(std::string_view text);
// The style words of a text: runs of a-z, longer than two letters, not stop words, one suffix cut
// ("ing", "ly", "ed", "es", "s" when four letters remain), each once, in byte order.
std::vector<std::string> styleWords(std::string_view text);
// A person's age in years, never below 1: the record's age clamped to the model's band, else the quick
// biography's, else the model name's age band ("older" 64, "young" 24), else 40.
std::int64_t ageOf(const npcs::NPC& npc);
// An accent label in canonical form: accentOf's word, "" for neutral American labels, else the label
// trimmed and lower-cased.
std::string normAccent(std::string_view label);
// The accent penalty between two labels: 0 when equal, 0.1 between two Latino accents, differ between
// two others, 0.2 when one is empty.
double accentFit(std::string_view personAccent, std::string_view voiceAccent, double differ);
// The fit in [0, 1] of a library voice to a person of that sex, age, accent (accentOf) and style words
// (styleWords); 0 for the other sex.
double voiceScore(bool male, std::int64_t age, std::string_view accent, const std::vector<std::string>& words,
                  const DesignedVoice& voice);

// The same score with both accents already normalised (normAccent), for loops over the library.
double voiceScoreNormal(bool male, std::int64_t age, std::string_view personNorm, const std::vector<std::string>& words,
                        const DesignedVoice& voice, std::string_view voiceNorm);

}  // namespace corvane::voices
