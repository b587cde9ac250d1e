// Rendering prompts by name: the variables a prompt sees and the clean-up of the rendered text.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actors.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/prompts.h"
#include "program/templates/render_memo.h"
#include "program/templates/senses_port.h"
#include "program/templates/unicode_case.h"

namespace corvane::templates {

namespace {

bool lowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }

// Trimmed, and every run of three or more line feeds made two. In place: each kept piece moves to the
// front, never past text not yet looked at.
void tidy(std::string& text) {
  const std::string_view kept = trimSpaceRunes(text);
  std::size_t at = kept.data() - text.data(), to = 0;
  text.resize(at + kept.size());  // shrinking moves nothing
  for (;;) {
    const std::size_t run = text.find("\n\n\n", at);
    const std::size_t end = run == std::string::npos ? text.size() : run + 2;
    std::memmove(text.data() + to, text.data() + at, end - at);
    to += end - at;
    if (run == std::string::npos) break;
    at = text.find_first_not_of('\n', end);  // the kept text ends in no line feed, so this finds one
  }
  text.resize(to);
}

}  // namespace

Map jsonVariables(const Json& variables) {
  Map map;
  if (variables.is_object())
    for (auto it = variables.begin(); it != variables.end(); ++it) map.insert_or_assign(it.key(), jValue(it.value()));
  return map;
}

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

namespace {

bool hasCapitals(std::string_view name) { return std::ranges::any_of(name, upper); }

// The variables a prompt sees, without a copy of the caller's map: what a prompt adds and the caller's
// keys renamed to snake case are a small map of their own, over the caller's map, whose keys without
// capitals are seen as they are.
class PromptVariables final : public VariableSource {
 public:
  explicit PromptVariables(const Map& given);
  const Value* find(std::string_view name) override {
    if (!indexed_) makeIndex();
    return index_.find(name);
  }
  // Both layers in one map.
  Map flat() const {
    Map vars = own_;
    for (const auto& [key, value] : given_)
      if (!hasCapitals(key)) vars.emplace(key, value);
    return vars;
  }

 private:
  void addPersonSpokenFor();
  void makeIndex() {
    index_.reserve(own_.size() + given_.size());
    for (const auto& [key, value] : own_) index_.add(key, &value);
    for (const auto& [key, value] : given_)
      if (!hasCapitals(key)) index_.add(key, &value);
    indexed_ = true;
  }
  // A name without capitals as it is seen, while the index is not made yet.
  const Value* seen(std::string_view name) const {
    if (auto it = own_.find(name); it != own_.end()) return &it->second;
    auto it = given_.find(name);
    return it == given_.end() ? nullptr : &it->second;
  }

  const Map& given_;
  Map own_;
  VariableIndex index_;  // of own_ over given_, made at the first lookup
  bool indexed_ = false;
};

PromptVariables::PromptVariables(const Map& given) : given_(given) {
  Value player = playerObjectOnce();
  if (!given.contains("player")) own_.emplace("player", std::move(player));
  for (const auto& [key, value] : given) {
    if (!hasCapitals(key)) continue;
    // Callers that pass the player's name keep the player object, which prints as the name anyway.
    if (key == "Player" && value.kind() == Value::Kind::String && value.asString() == npcs::playerName()) continue;
    // A key in snake case already comes after the keys renamed to it in byte order, so it wins over them.
    std::string snake = snakeKey(key);
    if (!given.contains(snake)) own_.insert_or_assign(std::move(snake), value);
  }
  addPersonSpokenFor();
}

// The actor object of npc_id, and what a person who has not seen the player may know.
void PromptVariables::addPersonSpokenFor() {
  const Value* id = seen("npc_id");
  if (!id || id->kind() != Value::Kind::String || id->asString().empty()) return;
  const std::string npcId = id->asString();
  own_.insert_or_assign("npc", actorObjectOnce(npcId));

  auto hidden = portOf<SensesPort>()->hiddenPlayerFor(npcId);
  if (!hidden) return;
  own_.insert_or_assign("player", *hidden);
  own_.insert_or_assign("player_items", Value::string(""));
  const Value* world = seen("world");
  if (world && world->kind() == Value::Kind::String) {
    std::string state = portOf<DialoguePort>()->playerText();
    if (!state.empty())
      if (auto at = world->asString().find("The player: " + state); at != std::string::npos) {
        std::string text = world->asString();
        text.replace(at, 12 + state.size(), "Someone may be nearby, unseen.");
        own_.insert_or_assign("world", Value::string(std::move(text)));
      }
  }
}

}  // namespace

Map promptVars(const Map& variables) { return PromptVariables(variables).flat(); }

Map promptVars(const Json& variables) { return promptVars(jsonVariables(variables)); }

RenderResult renderPromptErr(std::string_view name, const Map& variables) {
  auto tpl = loadPromptTemplate(name);
  if (!tpl) return RenderResult{{}, tpl.error()};
  RenderMemoScope memo;  // the person promptVars describes is the one the template asks about
  PromptVariables vars(variables);
  RenderResult result = Render(**tpl, vars);
  tidy(result.text);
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
