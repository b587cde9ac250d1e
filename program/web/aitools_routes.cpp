// The dashboard's AI tools: model tiers, the embedding switch, the interface language and the
// speech-style translator's settings.
#include "program/web/aitools_routes.h"

#include <optional>

#include "program/ai/embedswitch.h"
#include "program/ai/i18n.h"
#include "program/ai/modeltiers.h"
#include "program/ai/roles.h"
#include "program/ai/translator.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/persona/dialect.h"
#include "program/persona/persona_text.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

// Caps the list translatorState sends. Only people who pass its filter count towards it, so the
// list can hold 60 entries even when many records before them are skipped.
inline constexpr std::size_t kTranslatorPeople = 60;

// Decodes the body onto target; false for an unreadable body or one that is not a JSON object.
template <class T>
bool readObject(Request& request, T& target) {
  // The order of the tests matters: the value is read only once it is known to exist, and an array
  // or a bare string is turned away before decodeInto can touch the target. Callers return on
  // false and use nothing of the target.
  auto value = readJSONValue(request);
  return value && value->is_object() && decodeInto(*value, target).has_value();
}

// ---- Model tiers ----

struct TierAsk {
  // The strings go to ai::applyTier as they were sent; a combination it does not accept comes back
  // as its own error text in a 400.
  std::string Provider, Kind, Tier;
  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &TierAsk::Provider), field("kind", &TierAsk::Kind),
                      field("tier", &TierAsk::Tier)};
  }
};

// The reply is a bare array in the order tierViews gives; starting from Json::array() makes it []
// and not null when there are no views.
void listTiers(Request&, Reply& reply) {
  Json list = Json::array();
  for (const auto& view : ai::tierViews(*C())) list.push_back(ai::tierViewJson(view));
  writeJSON(reply, list);
}

// Beside the count the dashboard reads, "note" says when applying the tier changed nothing.
void applyTierRoute(Request& request, Reply& reply) {
  TierAsk ask;
  if (!readObject(request, ask)) return fail(reply, 400, "bad request");
  auto applied = ai::applyTier(ask.Provider, ask.Kind, ask.Tier);
  if (!applied) return fail(reply, 400, applied.error().message);
  Json answer = {{"changed", applied->Changed}};
  if (!applied->Unchanged.empty()) answer["note"] = applied->Unchanged;
  writeJSON(reply, answer);
}

// ---- Embedding switch ----

struct EmbedAsk {
  // Provider must be filled, which startSwitch checks. Model may stay empty and is handed on that
  // way.
  std::string Provider, Model;
  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &EmbedAsk::Provider), field("model", &EmbedAsk::Model)};
  }
};

void embeddingState(Request&, Reply& reply) {
  // Taken once, so that the provider and the model in the reply come from the same settings.
  auto config = C();
  Json presets = Json::array();
  for (const auto& preset : ai::embedPresets()) presets.push_back(toJson(preset));
  writeJSON(reply, Json{{"presets", presets},
                        {"provider", config->EmbeddingProvider},
                        {"model", config->EmbeddingModel},
                        {"job", ai::embedJobJson()}});
}

void startSwitch(Request& request, Reply& reply) {
  EmbedAsk ask;
  if (!readObject(request, ask) || ask.Provider.empty()) return fail(reply, 400, "provider is required");
  // The route does not write the provider or model to the settings itself; it only asks for the
  // switch. A refusal is answered with 409 and the reason.
  auto started = ai::startEmbeddingSwitch(ask.Provider, ask.Model);
  if (!started) return fail(reply, 409, started.error().message);
  // Begins as an object so that a result without entries is still sent as {} and not as null.
  Json job = Json::object();
  for (const auto& [key, value] : *started) job[key] = value;
  writeJSON(reply, job);
}

// ---- Interface language ----

struct TranslateAsk {
  std::vector<std::string> Strings;
  static constexpr auto jsonFields() { return std::tuple{field("strings", &TranslateAsk::Strings)}; }
};

struct LanguageAsk {
  std::string Code;
  static constexpr auto jsonFields() { return std::tuple{field("code", &LanguageAsk::Code)}; }
};

// Starting from Json::object() matters for an empty dictionary: the page gets {} to look strings
// up in, where a default Json would be sent as null.
Json dictionaryJson(const ai::Dictionary& dictionary) {
  Json out = Json::object();
  for (const auto& [key, value] : dictionary) out[key] = value;
  return out;
}

void languageState(Request&, Reply& reply) {
  // One copy serves the whole reply, so the code in "lang" and the dictionary in "dict" belong to
  // the same language even if another request changes it meanwhile. For "en" the dictionary is
  // left empty without asking dictionaryOf.
  const ai::Lang lang = ai::curLang();
  Json languages = Json::array();
  for (const auto& row : ai::languageTable()) languages.push_back(toJson(row));
  writeJSON(reply, Json{{"lang", lang.Code},
                        {"languages", languages},
                        {"dict", lang.Code == "en" ? Json::object() : dictionaryJson(ai::dictionaryOf(lang.Code))}});
}

void translateRoute(Request& request, Reply& reply) {
  TranslateAsk ask;
  if (!readObject(request, ask)) return failText(reply, 400, "bad request");
  writeJSON(reply, Json{{"dict", dictionaryJson(ai::translateRequested(ask.Strings))}});
}

void languageRoute(Request& request, Reply& reply) {
  LanguageAsk ask;
  if (!readObject(request, ask)) return failText(reply, 400, "unknown language");
  // Trimmed once, so the checks, setLanguage and the reply all use the same code: " de " is
  // handled and answered as "de".
  const std::string code(trimSpace(ask.Code));
  // Without a dictionary and without a model to write one the page would stay in English after an "ok".
  if (code != "en" && ai::dictionaryOf(code).empty() && !ai::roleUsable("meta"))
    for (const auto& lang : ai::languageTable())
      if (lang.Code == code)
        return fail(
            reply, 409,
            "nothing is translated into " + lang.English +
                " yet, and the meta role that translates has no usable model: give it one on LLM Roles & Providers");
  // A code that is not in the language table finds no row in the loop above and so gets no 409; it
  // falls through to here, where setLanguage refuses it.
  if (!ai::setLanguage(code)) return failText(reply, 400, "unknown language");
  writeJSON(reply, Json{{"ok", true}, {"lang", code}});
}

// ---- Speech-style translator ----

struct TranslatorAsk {
  // Optional, so that a field missing from the body leaves its setting alone while false or an
  // empty text is stored. Provider and Model need no such difference: empty means no change.
  std::optional<bool> On, Scenes;
  std::optional<std::string> Extra;
  std::string Provider, Model;
  static constexpr auto jsonFields() {
    return std::tuple{field("on", &TranslatorAsk::On), field("scenes", &TranslatorAsk::Scenes),
                      field("extra", &TranslatorAsk::Extra), field("provider", &TranslatorAsk::Provider),
                      field("model", &TranslatorAsk::Model)};
  }
};

struct TranslatorTest {
  std::string Key, Text;
  static constexpr auto jsonFields() {
    return std::tuple{field("key", &TranslatorTest::Key), field("text", &TranslatorTest::Text)};
  }
};

void translatorState(Request&, Reply& reply) {
  auto config = C();
  // Without an entry for the translator role this default stays and is what the reply shows. The
  // lookup uses find because operator[] would insert an entry, and reading must not change the
  // settings.
  Role role;
  if (auto it = config->Roles.find(std::string(ai::kTranslatorRole)); it != config->Roles.end()) role = it->second;
  Json people = Json::array();
  for (const auto& npc : npcs::allNPCs()) {
    // Tested against the people already added, not the records walked: if 100 records come first
    // that have neither Bio nor Quick, they use up no places.
    if (people.size() >= kTranslatorPeople) break;
    if (npc.Bio || npc.Quick) people.push_back({{"key", npc.Key}, {"name", npcs::npcName(npc.Key)}});
  }
  writeJSON(reply, Json{{"on", config->DialectPass},
                        {"scenes", config->TranslatorScenes},
                        {"extra", config->TranslatorExtra},
                        {"provider", role.Provider},
                        {"model", role.Models.empty() ? std::string() : role.Models.front().Name},
                        {"people", people}});
}

void translatorSave(Request& request, Reply& reply) {
  TranslatorAsk ask;
  if (!readObject(request, ask)) return fail(reply, 400, "bad request");
  const std::string model(trimSpace(ask.Model));
  // All the changes are made inside one updateConfig call, so they are saved together or reported
  // as unsaved together.
  auto saved = updateConfig([&](Config& c) {
    if (ask.On) c.DialectPass = *ask.On;
    if (ask.Scenes) c.TranslatorScenes = *ask.Scenes;
    if (ask.Extra) c.TranslatorExtra = std::string(trimSpace(*ask.Extra));
    if (model.empty()) return;  // the role stays as it is, also when a provider was chosen
    // Here operator[] is wanted: it creates the role the first time a model is chosen.
    Role& role = c.Roles[std::string(ai::kTranslatorRole)];
    // Must be read before the next line replaces the list. A first model at 0.3 hands 0.3 to its
    // successor, and a role without models starts at 0.7. The new list has one entry, so further
    // models of the role are dropped.
    const double temperature = role.Models.empty() ? 0.7 : role.Models.front().Temperature;
    role.Models = {ModelParam{model, temperature}};
    // A model sent without a provider stays with the provider the role already has.
    if (!ask.Provider.empty()) role.Provider = ask.Provider;
    // Fills in a limit only where none is set: 0 becomes 512, while 300 stays 300.
    if (role.MaxTokens == 0) role.MaxTokens = 512;
  });
  // True means the failed save has already been answered, so ok must not follow.
  if (answeredUnsaved(reply, saved)) return;
  ok(reply);
}

void translatorTry(Request& request, Reply& reply) {
  TranslatorTest ask;
  if (!readObject(request, ask) || trimSpace(ask.Text).empty()) return fail(reply, 400, "text needed");
  // Holds a copy of the person, so the long call below works on it without touching the store.
  std::optional<npcs::NPC> person;
  const auto everyone = npcs::allNPCs();
  // Keys are tried over everyone before any ID is, so a matching Key wins even if an earlier
  // person has the same text as ID.
  for (const auto& npc : everyone)
    if (npc.Key == ask.Key) person = npc;
  // Second try, by ID. People without an ID are passed over, or an empty key in the request would
  // match one of them.
  if (!person)
    for (const auto& npc : everyone)
      if (!npc.ID.empty() && npc.ID == ask.Key) person = npc;
  if (!person) return fail(reply, 404, "pick someone");
  // The ID is preferred and the Key stands in for a person who has none; the rewriting and the
  // style lookup below get the same name.
  const std::string who = person->ID.empty() ? person->Key : person->ID;
  // Declared outside the block so that the hold ends as soon as the line is rewritten, before the
  // reply is put together.
  std::string out;
  {
    DashboardHold hold;  // a manual call: it runs with AI off or the game not playing
    out = persona::dialectPass(who, ask.Text, "", *person);
  }
  writeJSON(reply, Json{{"out", out}, {"style", persona::speechStyleFor(who, *person)}});
}

}  // namespace

void modelTierRoutes(Routes& routes) {
  routes.handle("GET /api/models/tiers", listTiers, Runs::Quick);
  routes.handle("POST /api/models/tiers/apply", applyTierRoute);
}

void embeddingRoutes(Routes& routes) {
  routes.handle("GET /api/fw/embedding", embeddingState, Runs::Quick);
  routes.handle("POST /api/fw/embedding", startSwitch);
}

void i18nRoutes(Routes& routes) {
  routes.handle("GET /api/i18n", languageState);
  routes.handle("POST /api/i18n/translate", translateRoute);
  routes.handle("POST /api/language", languageRoute);
}

// The test route takes only a key and a text, so changed settings have to be saved through the
// POST before a trial can show their effect.
void translatorRoutes(Routes& routes) {
  routes.handle("GET /api/translator", translatorState);
  routes.handle("POST /api/translator", translatorSave);
  routes.handle("POST /api/translator/test", translatorTry);
}

}  // namespace corvane::web
