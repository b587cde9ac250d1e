// Rendering prompts by name: the variables a prompt sees and the clean-up of the rendered text.
#include <fmt/format.h>

#include "program/base/log.h"
#include "program/base/program.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actors.h"
#include "program/templates/prompts.h"
#include "program/templates/render_memo.h"
#include "program/templates/unicode_case.h"

namespace corvane::templates {

namespace {

bool lowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }

// Trimmed, and every run of three or more line feeds made two.
std::string tidy(std::string_view text) {
  text = trimSpaceRunes(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    std::size_t run = text.find("\n\n\n", at);
    if (run == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, run + 2 - at));
    at = text.find_first_not_of('\n', run);  // the text ends in no line feed, so this finds one
  }
}

}  // namespace

Map jsonVariables(const Json& variables) {
  Map map;
  if (variables.is_object())
    for (auto it = variables.begin(); it != variables.end(); ++it) map.insert_or_assign(it.key(), jValue(it.value()));
  return map;
}

PromptPoints& promptPoints() { return part<PromptPoints>(); }

std::string snakeKey(std::string_view key) {
  if (std::ranges::none_of(key, upper)) return std::string(key);
  std::string out;
  out.reserve(key.size() + 4);
  for (std::size_t i = 0; i < key.size(); ++i) {
    out += key[i];
    // Pairs do not overlap: after "aB" the "B" does not start another pair.
    if (lowerOrDigit(key[i]) && i + 1 < key.size() && upper(key[i + 1])) {
      out += '_';
      out += key[++i];
    }
  }
  for (char& c : out)
    if (upper(c)) c = static_cast<char>(c - 'A' + 'a');
  return out;
}

Map promptVars(const Map& variables) {
  Map vars{{"player", playerObjectOnce()}};
  for (const auto& [key, value] : variables) {
    // Callers that pass the player's name keep the player object, which prints as the name anyway.
    if (key == "Player" && value.kind() == Value::Kind::String && value.asString() == npcs::playerName()) continue;
    vars.insert_or_assign(snakeKey(key), value);
  }
  auto id = vars.find("npc_id");
  if (id == vars.end() || id->second.kind() != Value::Kind::String || id->second.asString().empty()) return vars;
  const std::string npcId = id->second.asString();
  vars.insert_or_assign("npc", actorObjectOnce(npcId));

  auto hidden = promptPoints().hiddenPlayerFor(npcId);
  if (!hidden) return vars;
  vars.insert_or_assign("player", *hidden);
  vars.insert_or_assign("player_items", Value::string(""));
  auto world = vars.find("world");
  if (world != vars.end() && world->second.kind() == Value::Kind::String) {
    std::string state = promptPoints().playerText();
    std::string text = world->second.asString();
    if (!state.empty())
      if (auto at = text.find("The player: " + state); at != std::string::npos) {
        text.replace(at, 12 + state.size(), "Someone may be nearby, unseen.");
        world->second = Value::string(std::move(text));
      }
  }
  return vars;
}

Map promptVars(const Json& variables) { return promptVars(jsonVariables(variables)); }

RenderResult renderPromptErr(std::string_view name, const Map& variables) {
  auto tpl = loadPromptTemplate(name);
  if (!tpl) return RenderResult{{}, tpl.error()};
  RenderMemoScope memo;  // the person promptVars describes is the one the template asks about
  RenderResult result = Render(**tpl, promptVars(variables));
  result.text = tidy(result.text);
  return result;
}

RenderResult renderPromptErr(std::string_view name, const Json& variables) {
  return renderPromptErr(name, jsonVariables(variables));
}

Result<std::string> renderPromptResult(std::string_view name, const Json& variables) {
  RenderResult rendered = renderPromptErr(name, variables);
  if (rendered.error) return std::unexpected(*rendered.error);
  return std::move(rendered.text);
}

std::string renderPrompt(std::string_view name, const Map& variables) {
  RenderResult result = renderPromptErr(name, variables);
  if (!result.ok()) logf("prompt {}: {}", cleanPromptName(name), result.error->message);
  return std::move(result.text);
}

std::string renderPrompt(std::string_view name, const Json& variables) {
  return renderPrompt(name, jsonVariables(variables));
}

}  // namespace corvane::templates
