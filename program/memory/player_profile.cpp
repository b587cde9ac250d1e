/*
 * Turns the player's stored profile into prompt text for one listener, and has the model write a
 * new profile. Both directions meet in the configuration's PlayerBio: generatePlayerBio builds its
 * prompt from the current one, reduces the answer to the known fields and replaces the stored map,
 * which playerBioFor reads on its next call. A failed call or an unreadable answer returns before
 * that write, so the old profile stays.
 */
#include "program/memory/player_profile.h"

#include <chrono>

#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/ai/messages.h"
#include "program/ai/roles.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/templates/prompts.h"

namespace corvane::memory {
namespace {

// A missing field and one of blanks alone both come back empty, so callers test just for empty.
std::string bioField(const StringMap& bio, const std::string& name) {
  auto it = bio.find(name);
  return it == bio.end() ? std::string() : std::string(trimSpace(it->second));
}

// A value of the model's profile as text: text unchanged, a list as "- " lines, anything else none.
std::optional<std::string> bioText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (!v.is_array()) return std::nullopt;
  // ["boxing", 3] becomes "- boxing" and "- 3" on two lines; an empty list gives empty text, not
  // none.
  std::string out;
  for (const auto& item : v) {
    if (!out.empty()) out += "\n";
    out += "- " + (item.is_string() ? item.get<std::string>() : dumpJson(item));
  }
  return out;
}

}  // namespace

// An empty who gets the appearance at most, since there is no relation to look up.
std::string playerBioFor(std::string_view who) {
  const auto config = C();
  const auto& bio = config->PlayerBio;
  if (bio.empty()) return {};
  std::vector<std::string> lines;
  if (auto look = bioField(bio, "appearance"); !look.empty()) lines.push_back("What they look like: " + look);
  if (!who.empty()) {
    auto person = npcs::npcSnapshot(who);
    // Someone the snapshot has no key for is looked up in the relations under who as given.
    auto key = person.Key.empty() ? std::string(who) : person.Key;
    if (getRelation(key, "player").Familiarity > 0)
      for (std::string name : {"summary", "occupation", "personality", "background"})
        if (auto text = bioField(bio, name); !text.empty()) {
          // Capitalised after the lookup, which needs the lower-case key; name is a copy, so the
          // loop's list is untouched.
          name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
          lines.push_back(name + ": " + text);
        }
  }
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

std::expected<GeneratedBio, BioFailure> generatePlayerBio(std::string_view guide) {
  const std::string role = ai::roleUsable("CharacterProfileGeneration") ? "CharacterProfileGeneration" : "default";
  const std::string setting = templates::renderPrompt("setting");
  std::string guidance(trimSpace(guide));
  if (guidance.empty()) guidance = "(none: make a fitting one)";
  const auto config = C();
  const std::string current = config->PlayerBio.empty() ? "null" : dumpJson(toJson(config->PlayerBio));
  const std::string player = npcs::playerName();
  const std::string message = fmt::format(
      "{}\n\nWrite the character profile of the player character, {}, the protagonist the player plays in GTA VI (Vice "
      "City, Leonida).\nGuidance from the player (follow it closely): {}\nWhat's already written (keep what fits the "
      "guidance): {}\n\nReply with a JSON object only, with these string fields: summary, occupation, personality, "
      "background, appearance (no clothing), skills, relationships, aspirations, speech_style. Concrete, gritty, short.",
      setting, player, guidance, current);
  const auto started = std::chrono::steady_clock::now();
  auto answer = ai::chatMin(role, {ai::Msg{"user", message}}, player + " (bio)");
  if (!answer) return std::unexpected(BioFailure{502, "the AI didn't answer: " + answer.error().message});
  std::string text = ai::stripThinking(*answer);
  // Models often wrap the object in prose or a code fence: 'Here: {"summary":"x"} Done' is cut to
  // the part from the first brace to the last.
  auto open = text.find('{'), close = text.rfind('}');
  if (open != std::string::npos && close != std::string::npos && open < close)
    text = text.substr(open, close - open + 1);
  auto parsed = parseJsonText(text);
  if (!parsed || !parsed->is_object())
    return std::unexpected(BioFailure{502, "the AI's answer wasn't a profile (try again)"});
  // Built from nothing: unknown keys are dropped, and a field the answer leaves out does not keep
  // its old text.
  StringMap bio;
  for (auto name : kPlayerBioFields)
    if (auto it = parsed->find(std::string(name)); it != parsed->end())
      if (auto value = bioText(*it)) bio[std::string(name)] = *value;
  updateConfig([&](Config& c) { c.PlayerBio = bio; });
  GeneratedBio out;
  out.Bio = toJson(bio);
  out.Millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  return out;
}

}  // namespace corvane::memory
