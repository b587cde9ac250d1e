#pragma once
// Status tags: short notes that mods attach to a person for a while ("carrying a package"), shown in
// the dialogue prompts. Memory only; a mutex of their own, never held together with the store lock.
#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "program/base/timestamp.h"

namespace corvane::npcs {

struct StatusTag {
  std::string Text;  // at most 120 characters
  Time Until;        // the zero time: never expires
};

// Sets, replaces or (with empty text) removes the tag that key (a mod's name) holds on a person.
// A lifetime of zero or less never expires. Any thread.
void setStatusTag(std::string_view id, std::string_view key, std::string_view text, std::chrono::milliseconds lifetime);
// The person's live tags joined by "; " in ascending order of their keys; expired tags are dropped.
std::string statusTagOf(std::string_view id);
// The person's live tags by key (for the mod API's raw view).
std::map<std::string, StatusTag> statusTagsOf(std::string_view id);
// Copies the tags held on one id to another (a person got a new store key). The old id keeps them: a
// passer-by's old key is its entity id, which still names the person. Tags already on the new id win.
void rekeyStatusTags(std::string_view old, std::string_view now);

}  // namespace corvane::npcs
