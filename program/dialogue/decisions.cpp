/*
 * Puts multiple-choice questions to language models and reduces each answer to one of the offered
 * option keys. decideOrMeta tries the decisions role first and falls back on metaChoose, while
 * decideViaChat lets an ordinary chat model answer by writing the question as a prompt and reading
 * the reply with choiceOfReply. updateMood and continueScene build their own questions for
 * ai::decide and have a plain fallback when it gives no usable key. A model's answer is used only
 * after it has been matched to a known key or mood.
 */
#include "program/dialogue/decisions.h"

#include <algorithm>

#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/templates/prompts.h"

namespace corvane::dialogue {
namespace {

// Maps with their keys in byte order, all the way down (the model reads the same text every time).
Json sortedJson(const Json& value) {
  // Keys are sorted and inserted anew at each level. Arrays below keep their order, since position
  // can carry meaning, and only their elements are sorted inside.
  if (value.is_object()) {
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    Json out = Json::object();
    for (const auto& k : keys) out[k] = sortedJson(value.at(k));
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(sortedJson(v));
    return out;
  }
  return value;
}

std::string optionsText(const std::map<std::string, std::string>& options) {
  std::string out;
  for (const auto& [key, text] : options) out += key + ": " + text + "\n";
  return out;
}

// The text must already be lower-cased; the keys are lowered here but returned as spelled in the
// options. The longest match wins because a short key can sit inside a longer one: "go_home"
// contains both "go" and "go_home", and the second is meant. With equal lengths the first in map
// order stays.
std::string longestKeyIn(const std::string& lowerText, const std::map<std::string, std::string>& options) {
  std::string best;
  for (const auto& [key, text] : options)
    if (lowerText.find(lowerAscii(key)) != std::string::npos && key.size() > best.size()) best = key;
  return best;
}

// Strips any of the given characters from both ends and leaves the middle alone. A text made up
// only of them gives an empty string.
std::string trimChars(std::string_view text, std::string_view chars) {
  std::size_t b = text.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(b, text.find_last_not_of(chars) - b + 1));
}

}  // namespace

bool decisionsUsable() { return C()->UseDecisions && ai::roleUsable("decisions"); }

std::string choiceOfReply(std::string_view reply, const std::map<std::string, std::string>& options,
                          double& confidence) {
  // Set first, so a reply without a usable number leaves 0, which decideViaChat reads as not
  // given.
  confidence = 0;
  std::string choice;
  // Taking the first opening to the last closing brace drops chatter or code fences around the
  // JSON. Parsing is told not to throw, so malformed text just fails the object test and the
  // search by key follows.
  std::size_t open = reply.find('{'), close = reply.rfind('}');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    Json parsed = Json::parse(reply.substr(open, close - open + 1), nullptr, false);
    if (parsed.is_object()) {
      if (parsed.contains("choice") && parsed["choice"].is_string()) choice = parsed["choice"].get<std::string>();
      if (parsed.contains("confidence") && parsed["confidence"].is_number())
        confidence = parsed["confidence"].get<double>();
    }
  }
  choice = std::string(trimSpace(choice));
  // An exact key wins; otherwise the whole reply is searched, and the parsed confidence is kept.
  // With the option "angry", a choice of "Angry" is no key as spelled, but the lower-cased reply
  // contains it, so "angry" is returned.
  if (options.count(choice)) return choice;
  return longestKeyIn(lowerAscii(reply), options);
}

// Peels quotes, backticks, asterisks and full stops off a one-word answer: "**Angry.**" becomes
// "angry" and matches directly. Since the text is lower-cased, a key with capitals is found only
// by the search that follows.
std::string choiceOfMeta(std::string_view reply, const std::map<std::string, std::string>& options) {
  std::string text = lowerAscii(trimChars(trimSpace(reply), "`*.\"' "));
  if (options.count(text)) return text;
  return longestKeyIn(text, options);
}

Result<ai::Decision> decideViaChat(const ai::ChatDecisionRequest& request) {
  // The doubled braces are fmt's way of writing literal ones, needed for the JSON sample in the
  // prompt.
  std::string content = fmt::format(
      "{}\n\n## State\n{}\n\n## Options (key: when it applies)\n{}\nReply with JSON only: {{\"choice\": \"<one "
      "option key from the list>\", \"confidence\": <0 to 1>}}",
      request.question.Instructions, dumpJson(sortedJson(request.state), 2), optionsText(request.question.Criteria));
  Role role;
  // One config pointer serves both the test and the read, so a config change in between can't make
  // the lookup fail. Without a "decisions" entry the default Role applies.
  if (auto config = C(); config->Roles.count("decisions")) role = config->Roles.at("decisions");
  ai::ChatParams params;
  params.role = "decisions";
  params.provider = request.provider.ID;
  params.model = request.model;
  params.temperature = request.temperature;
  // The floor of 60 tokens leaves room for the short JSON answer even if the role sets less; a
  // timeout of zero or below becomes 15 seconds.
  params.maxTokens = static_cast<int>(std::max<std::int64_t>(role.MaxTokens, 60));
  params.timeoutS = role.TimeoutS > 0 ? static_cast<int>(role.TimeoutS) : 15;
  auto reply = ai::chatWith(params, {ai::Msg{"user", content, false}}, request.who, request.stop);
  if (!reply) return fail(reply.error().message);
  double confidence = 0;
  std::string key = choiceOfReply(*reply, request.question.Criteria, confidence);
  if (key.empty()) return fail("the model's answer named none of the options: " + truncate(*reply, 120));
  // A key without a positive confidence still counts as an answer and is given a middling 0.6.
  if (confidence <= 0) confidence = 0.6;
  return ai::Decision{key, {{key, confidence}}};
}

Result<std::string> metaChoose(const DecisionAsk& ask) {
  std::string content = fmt::format(
      "{}\n\n## State\n{}\n\n## Options\n{}\nReply with exactly one option key from the list and nothing else.",
      ask.instructions, dumpJson(sortedJson(ask.state), 2), optionsText(ask.options));
  auto reply = ai::chatMin("meta", {ai::Msg{"user", content, false}}, ask.label, 0, Program::current().stopToken());
  if (!reply) return fail(reply.error().message);
  std::string key = choiceOfMeta(*reply, ask.options);
  // The error quotes the reply cleaned as choiceOfMeta cleans it, so the log shows the text that
  // was compared.
  if (key.empty()) {
    std::string text = lowerAscii(trimChars(trimSpace(*reply), "`*.\"' "));
    return fail("meta didn't pick an option: " + quote(truncate(text, 60)));
  }
  return key;
}

// A failed decision is logged before the meta role is asked. An answer that is not one of the
// options is also passed over in favour of meta, so a key returned from here is in ask.options.
Result<std::string> decideOrMeta(const DecisionAsk& ask) {
  if (decisionsUsable()) {
    ai::DecisionQuestion question{ask.answerField.empty() ? "choice" : ask.answerField, ask.options, ask.instructions};
    auto decided = ai::decide(ask.kind, ask.state, question, ask.label, Program::current().stopToken());
    if (decided && ask.options.count(decided->choice)) return decided->choice;
    if (!decided)
      writeSessionLog("decision",
                      fmt::format("{}: decisions failed ({}), asking Meta", ask.kind, decided.error().message));
  }
  if (ai::roleUsable("meta")) return metaChoose(ask);
  return fail("no decision model");
}

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// first word is the value stored as a mood; the second completes "<name> is ..." in the question.
const std::vector<std::pair<std::string, std::string>>& moodTable() {
  static const std::vector<std::pair<std::string, std::string>> table = {{"neutral", "calm, neutral"},
                                                                         {"annoyed", "annoyed, irritated"},
                                                                         {"angry", "angry, hostile"},
                                                                         {"happy", "pleased, in a good mood"},
                                                                         {"amused", "amused"},
                                                                         {"sad", "sad, down"},
                                                                         {"scared", "scared"},
                                                                         {"nervous", "nervous, uneasy"},
                                                                         {"suspicious", "suspicious, guarded"},
                                                                         {"flirty", "flirty, interested"},
                                                                         {"bored", "bored"},
                                                                         {"tired", "tired"},
                                                                         {"drunk", "drunk or high"}};
  return table;
}

// Tries the decision, then the tone, and leaves the stored mood untouched when neither gives a
// word from moodTable.
void updateMood(const std::string& id, const std::string& name, const std::string& line, const std::string& tone) {
  if (!C()->DecisionMoods) return;
  // The comparison is exact, so "Angry" or "very angry" is not a mood.
  auto isMood = [](const std::string& word) {
    for (const auto& [mood, description] : moodTable())
      if (mood == word) return true;
    return false;
  };
  std::string mood;
  if (decisionsUsable()) {
    Json state = {{"recent_dialogue", recentDialogueState(6)}, {"line", name + ": " + line}, {"tone", tone}};
    ai::DecisionQuestion question;
    question.Type = "choice";
    for (const auto& [m, description] : moodTable()) question.Criteria[m] = name + " is " + description;
    question.Instructions = templates::renderPrompt("decision_mood", Json{{"Name", name}});
    auto decided = ai::decide("mood", state, question, name + " mood", Program::current().stopToken());
    if (decided && isMood(decided->choice)) mood = decided->choice;
  }
  // The tone is used when decisions are off, failed or gave an unknown word.
  if (mood.empty() && isMood(tone)) mood = tone;
  if (mood.empty()) return;
  npcs::withNPC(id, [&](npcs::NPC& npc) { npc.Mood = mood; });
}

void continueScene() {
  SnapshotPtr world = currentWorld();
  if (!world) return;
  LastExchange last = lastExchange();
  std::vector<Ped> candidates = earshot(*world, 6, "");
  if (candidates.empty()) {
    notify("Nobody nearby to carry the scene on.");
    return;
  }
  std::string speaker;
  // The default is whoever spoke last, provided it is not the player and is still in the snapshot;
  // a decision below may replace it.
  if (!last.SpeakerID.empty() && last.SpeakerID != "player" && world->ped(last.SpeakerID)) speaker = last.SpeakerID;
  if (decisionsUsable()) {
    Json state = {{"recent_dialogue", recentDialogueState(10)}, {"last_exchange", lastExchangeText()}};
    Json profiles = Json::object();
    ai::DecisionQuestion question;
    question.Type = "choice";
    question.Instructions =
        "Choose who should say the next line to carry the scene forward. Usually whoever spoke last, unless someone "
        "else was just addressed or is clearly the one to answer.";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      // Short keys s1, s2 and so on stand for the candidates, used alike in the profiles and the
      // criteria, so the answer leads back to a position.
      std::string key = "s" + std::to_string(i + 1);
      Json profile = shortProfile(*world, candidates[i]);
      profiles[key] = profile;
      question.Criteria[key] = profile.value("name", std::string()) + " carries the scene forward";
    }
    state["candidates"] = profiles;
    auto decided = ai::decide("continue", state, question, "continue", Program::current().stopToken());
    // The membership test must come before the number is read: only keys made above pass, so "s3"
    // safely becomes index 2.
    if (decided && question.Criteria.count(decided->choice))
      speaker = candidates[std::stoul(decided->choice.substr(1)) - 1].ID;
  }
  if (speaker.empty()) speaker = candidates.front().ID;
  std::string target = "player";
  // The same speaker goes on talking to the same listener; a different speaker turns to the
  // player.
  if (speaker == last.SpeakerID && !last.TargetID.empty() && last.TargetID != speaker) target = last.TargetID;
  // Speaker and target are captured by value, so the callback does not depend on this function's
  // locals when the turn comes.
  requestSpeak(kPlayer, "", "continue", 0, [speaker, target](const std::shared_ptr<SpeechTurn>& turn) {
    npcRespondT(speaker, target,
                "(The scene goes on: say what you'd naturally say next, following on from the conversation.)", 0, turn);
  });
}

}  // namespace corvane::dialogue
