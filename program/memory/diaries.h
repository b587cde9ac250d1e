#pragma once
// Diaries: a task that every 90 s picks the one person who lived through the most since their last
// entry and has the model write it; the entries live in the person's record, and the person's public
// profile follows them.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/npcs/npc.h"

namespace corvane::memory {

inline constexpr std::size_t kDiaryKept = 60;
inline constexpr std::chrono::seconds kDiaryCheckEvery{90};

// The index of the person who should write next (people newest last-seen first), or none.
std::optional<std::size_t> pickDiaryCandidate(const std::vector<npcs::NPC>& people, SystemTime now);
// One check of the diary task; the store key of the person whose diary was started, or "".
std::string diaryCheck();
void runDiaries(std::stop_token stop);
void diaryFor(const npcs::NPC& person);
void addDiary(std::string_view who, const std::string& text);
void refreshPublic(const std::string& who, const std::string& entry);
std::string translatorRole();

}  // namespace corvane::memory
