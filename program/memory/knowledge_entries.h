#pragma once
// Knowledge entries: short texts about the game world that a person may know ("what things cost", "you
// work the door"), each saying to whom it applies (relationship groups, job words, place words, a
// template condition) and when it is worth mentioning (keywords of the conversation). One list, kept in
// knowledge.json in the program folder with the built-in entries merged in at every start, and the
// selection that gives a prompt its knowledge: the entries that apply, merged with the world-knowledge
// pack's records, within a count and a size budget, and the places nearby.
//
// The knowledge lock guards the list and the removed built-in ids; knowledge.json is written while it is
// held. Entry records are replaced, never changed in place, so a copy of the list stays valid and the
// selection works on one without the lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"

namespace corvane::memory {

struct Knowledge {
  std::string ID;
  std::string Title;
  std::string Category;
  std::string Content;                               // what goes into the prompt
  std::string Condition;                             // a template expression; empty for none
  std::vector<std::string> Groups;                   // relationship groups, compared in upper case
  std::vector<std::string> Occupations;              // job words, compared in lower case
  std::vector<std::string> Places;                   // place words, compared in lower case
  std::optional<std::vector<std::string>> Keywords;  // words of the conversation; none is written null
  std::int64_t Priority = 0;
  bool Builtin = false;
  bool Enabled = false;  // an entry read without "enabled" is disabled

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Knowledge::ID),
                      field("title", &Knowledge::Title),
                      field("category", &Knowledge::Category, Omit::Empty),
                      field("content", &Knowledge::Content),
                      field("condition", &Knowledge::Condition),
                      field("groups", &Knowledge::Groups, Omit::Empty),
                      field("occupations", &Knowledge::Occupations, Omit::Empty),
                      field("places", &Knowledge::Places, Omit::Empty),
                      field("keywords", &Knowledge::Keywords),
                      field("priority", &Knowledge::Priority, Omit::Empty),
                      field("builtin", &Knowledge::Builtin, Omit::Empty),
                      field("enabled", &Knowledge::Enabled)};
  }

  // Whether the entry applies to a person (their id, group, job words and place words) for the lowered
  // conversation text. Renders the condition, if any, with the person's actor object; any thread.
  bool matches(std::string_view id, std::string_view group, std::string_view job, std::string_view place,
               std::string_view lowered) const;
};

// The 70 built-in entries, new records on every call, in their fixed order.
std::vector<Knowledge> defaultKnowledge();
// The content two built-ins had in an earlier release; a stored entry still holding it is upgraded.
std::optional<std::string_view> earlierBuiltinContent(std::string_view id);

// --- The store ---

// Reads knowledge.json (the object form, or the older bare array), adds the built-ins that are neither
// stored nor removed, upgrades the two earlier texts and writes the file when anything changed. A file
// that decodes in neither form is kept aside under a name of its own and the built-ins stand alone.
void loadKnowledge();
// Replaces the list after checking it: "an entry has no id", "two entries are called %q",
// "%s: condition: %v". Built-ins missing from the list are remembered as removed.
Result<void> saveKnowledge(std::vector<Knowledge> entries);
// Adds every missing built-in and, with reset, puts back every stored built-in; clears the removed
// list and writes the file. The number of entries added or put back.
std::size_t restoreKnowledgeDefaults(bool reset);
// A copy of the list, in stored order.
std::vector<Knowledge> knowledgeList();
// The removed built-in ids, in their order (tests and the dashboard).
std::vector<std::string> removedBuiltins();

// --- Selection ---

// A person's match context: the relationship group in upper case, the job words and the place words in
// lower case; all empty for "" and "player".
struct KnowContext {
  std::string Group;
  std::string Job;
  std::string Place;
};
KnowContext knowContext(std::string_view id);

// The texts for a prompt: the entries that apply and the pack's records that fit, by score, within
// knowledge_max texts and knowledge_budget bytes, then the places nearby when knowledge_nearby is on.
std::vector<std::string> knowledgeFor(std::string_view id, std::string_view text);
// For every entry in stored order, {id, applies} for the person and the context.
Json knowledgeWhy(std::string_view id, std::string_view context);
// The pack's records for a phone reply: at most 5 texts within half the budget.
std::vector<std::string> knowledgeForText(std::string_view id, std::string_view text);

}  // namespace corvane::memory
