// Every change here runs inside one updateConfig, so it is atomic against every other reader and
// writer; the test routes hold no lock while they wait for the model.
#include "program/web/dashboard_provider_routes.h"

#include <algorithm>
#include <set>
#include <span>

#include <fmt/format.h>

#include "program/actions/belongings/formation.h"
#include "program/ai/callstats.h"
#include "program/ai/decide.h"
#include "program/ai/llm.h"
#include "program/ai/modeltiers.h"
#include "program/ai/roles.h"
#include "program/base/hub.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/web/dashboard_body.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

// Asks for a short fixed answer, so that a test costs little. The reply is shown as it comes and
// is not compared with this text.
constexpr std::string_view kTestLine = "Reply with exactly: Corvane OK";
constexpr std::string_view kDefaultGeminiSpeechModel = "gemini-3.8-flash-tts";

// A speech provider's key: its own (or the one it may borrow), and for ElevenLabs without one the
// separate ElevenLabs key.
std::string speechKey(const Config& config, std::string_view id) {
  // A provider entry without a usable key does not end the search. For "elevenlabs" the separate
  // key is therefore the fallback both when the entry is missing and when its key is empty.
  for (const auto& p : config.Providers) {
    if (p.ID != id) continue;
    std::string key = ai::providerKey(p);
    if (!key.empty()) return key;
  }
  if (id == "elevenlabs") return ai::cleanKey(config.ElevenlabsKey);
  return {};
}

// The model and temperature keys appear only when they are set, so a missing key means "not set"
// and not an empty value. The other four are present in each row.
Json roleJson(const Role& role) {
  Json out = Json::object();
  out["provider"] = role.Provider;
  out["models"] = toJson(role.Models);
  out["max_tokens"] = role.MaxTokens;
  out["timeout_s"] = role.TimeoutS;
  if (!role.Model.empty()) out["model"] = role.Model;
  if (role.Temperature != 0) out["temperature"] = role.Temperature;
  return out;
}

void providersRoute(Request&, Reply& reply) {
  ConfigRef config = C();
  // Maps a provider's id to what uses it. The set keeps the names sorted and free of duplicates:
  // if roles a and b both use provider x, x gets the list a, b.
  std::map<std::string, std::set<std::string>> used;
  for (const auto& [name, role] : config->Roles) used[role.Provider].insert(name);
  if (!config->STTProvider.empty()) used[config->STTProvider].insert("speech-to-text");
  // TTSProvider counts as used only with the "openai" engine; with another engine its value may
  // still be stored but is not listed.
  if (config->TTSEngine == "openai") used[config->TTSProvider].insert("text-to-speech");
  Json usedJson = Json::object();
  for (const auto& [id, names] : used) usedJson[id] = Json(std::vector<std::string>(names.begin(), names.end()));

  Json providers = Json::array();
  // Taken by value on purpose: the key is masked in this copy, and the shared configuration keeps
  // the real one.
  for (Provider p : config->Providers) {
    p.APIKey = mask(p.APIKey);
    providers.push_back(toJson(p));
  }
  Json roles = Json::array();
  // The rows follow the built-in list, so the page gets them in that order, and a configured role
  // that is not built in does not appear.
  for (const auto& builtin : builtinRoles()) {
    auto it = config->Roles.find(std::string(builtin.Name));
    Json row = Json::object();
    row["name"] = builtin.Name;
    row["label"] = builtin.Label;
    row["used_for"] = builtin.UsedFor;
    row["in_use"] = builtin.InUse;
    // A built-in role missing from the configuration is shown with the values of an empty Role, so
    // its row still has the basic keys.
    Json fields = roleJson(it != config->Roles.end() ? it->second : Role{});
    for (auto f = fields.begin(); f != fields.end(); ++f) row[f.key()] = f.value();
    row["default"] = toJson(builtin.Default);
    row["usable"] = ai::roleUsable(builtin.Name);
    roles.push_back(std::move(row));
  }
  // A setting of blanks counts as empty and shows the default model's name.
  std::string gemini(trimSpace(config->GeminiTTSModel));
  if (gemini.empty()) gemini = kDefaultGeminiSpeechModel;
  // Under has_key the page learns only whether a key exists, not the key. The Gemini entry is
  // looked up under the provider id "gemini_tts", though its key in the reply is "gemini".
  Json tts = {{"engine", config->TTSEngine},
              {"provider", config->TTSProvider},
              {"model", config->TTSModel},
              {"inworld_model", config->InworldModel},
              {"elevenlabs_model", config->ElevenlabsModel},
              {"gemini_model", gemini},
              {"cloning", config->VoiceCloning},
              {"qwen3tts_language", config->Qwen3ttsLanguage},
              {"qwen3tts_model", config->Qwen3ttsModel},
              {"has_key",
               {{"inworld", !speechKey(*config, "inworld").empty()},
                {"elevenlabs", !speechKey(*config, "elevenlabs").empty()},
                {"openai", !speechKey(*config, "openai").empty()},
                {"gemini", !speechKey(*config, "gemini_tts").empty()}}}};
  Json out = Json::object();
  out["providers"] = providers;
  out["used"] = usedJson;
  out["stats"] = toJson(ai::providerStats());
  out["roles"] = roles;
  out["stt"] = {{"provider", config->STTProvider}, {"model", config->STTModel}, {"language", config->STTLanguage}};
  out["tts"] = tts;
  out["elevenlabs_key"] = mask(config->ElevenlabsKey);
  writeJSON(reply, out);
}

// Optional fields tell "not sent" from "sent empty". A field that is not sent leaves the stored
// value as it is.
struct ProviderBody {
  std::optional<std::string> BaseURL;
  std::optional<std::string> APIKey;
  static constexpr auto jsonFields() {
    return std::tuple{field("base_url", &ProviderBody::BaseURL), field("api_key", &ProviderBody::APIKey)};
  }
};

// A stored key goes only to the host it was saved for: moving a provider to another host keeps its key
// only when the request brings that key again (a masked key, or none, is refused).
void providerSaveRoute(Request& request, Reply& reply) {
  ProviderBody body;
  if (auto read = readJSON(request, body); !read) return badBody(reply, read.error());
  std::string id = request.pathValue("id");
  // Set inside the update and read after it, because the reply has to be chosen once updateConfig
  // has returned.
  bool found = false, refused = false;
  auto saved = updateConfig([&](Config& c) {
    for (auto& p : c.Providers) {
      if (p.ID != id) continue;
      found = true;
      // A base URL that is missing, empty or blank means "keep the present one".
      std::string base = body.BaseURL ? std::string(trimSpace(*body.BaseURL)) : std::string();
      // The provider list hands out masked keys, so a page that sends its form back returns the
      // mask. That must not overwrite the real key.
      bool freshKey = body.APIKey && !isMasked(*body.APIKey);
      // Only the host is compared. Another path on the same host is not a move and keeps the
      // stored key.
      bool movesHost = !base.empty() && ai::hostOf(base) != ai::hostOf(p.BaseURL);
      if (movesHost && !p.APIKey.empty() && !freshKey) {
        // Decided before either field is written, so a refused request changes neither the URL nor
        // the key.
        refused = true;
        continue;
      }
      if (!base.empty()) p.BaseURL = base;
      if (freshKey) p.APIKey = ai::cleanKey(*body.APIKey);
    }
  });
  // These two answers come before the check of the save, as they explain why the provider was left
  // unchanged.
  if (!found) return fail(reply, 404, "unknown provider");
  if (refused) return fail(reply, 400, "enter the API key again to use it with a new base URL");
  if (answeredUnsaved(reply, saved)) return;
  // Announced only after a successful save. The message carries the provider's id and no key.
  publish("system", "", "Provider settings saved: " + id);
  ok(reply);
}

struct ModelBody {
  std::string Model;
  static constexpr auto jsonFields() { return std::tuple{field("model", &ModelBody::Model)}; }
};

// The first chat row of the provider decides. If that row has no tiers the result is empty, the
// same as for a provider without a chat row.
std::string firstChatTierModel(std::string_view id) {
  for (const auto& row : ai::tierTable())
    if (row.Provider == id && row.Kind == "chat") return row.Tiers.empty() ? std::string() : row.Tiers.front().Model;
  return {};
}

// Puts a small fixed question with two possible choices. The callers accept either choice as
// success, because the test is whether a decision comes back at all.
Result<ai::Decision> sampleDecision() {
  ai::DecisionQuestion question;
  question.Type = "choice";
  question.Criteria = {{"cop", "the speaker is talking to a police officer"},
                       {"friend", "the speaker is talking to a friend"}};
  return ai::decide("test", Json{{"line", "Officer, I swear I didn't see the red light."}}, question, "test");
}

std::vector<ai::Msg> testMessages() {
  ai::Msg msg;
  msg.Role = "user";
  msg.Content = ai::Content(std::string(kTestLine));
  return {msg};
}

void providerTestRoute(Request& request, Reply& reply) {
  // The read error is ignored: without a usable body the model stays empty and the steps below
  // look for one.
  ModelBody body;
  (void)readJSON(request, body);
  std::string id = request.pathValue("id");
  std::string model = std::string(trimSpace(body.Model));
  ConfigRef config = C();
  // The model named in the request comes first, then the first model of a role that uses this
  // provider, in the order of the role map, and last the tier table. The test for an empty model
  // makes the first hit final.
  for (const auto& [name, role] : config->Roles)
    if (model.empty() && role.Provider == id && !role.Models.empty()) model = role.Models.front().Name;
  if (model.empty()) {
    std::string tier = firstChatTierModel(id);
    // kPerRoleDefaults is not accepted as a model. If nothing else was found, the user is asked to
    // pick one.
    if (tier != ai::kPerRoleDefaults) model = tier;
  }
  if (model.empty()) return fail(reply, 400, "pick a model first");

  auto provider = providerByID(id);
  // A provider that offers decisions but no chat cannot answer the chat line, so it is tested with
  // the sample question.
  if (provider && provider->Decisions && !provider->Chat) {
    auto decision = sampleDecision();
    if (!decision) return fail(reply, 502, decision.error().message);
    return writeJSON(reply, Json{{"reply", "Decisions API OK (choice: " + decision->choice + ")"}});
  }
  // Provider and model are given outright, so the test does not depend on how the roles are set.
  // The 20 tokens are enough for the short answer, and the 30 s limit bounds the wait.
  ai::ChatParams params;
  params.role = "test";
  params.provider = id;
  params.model = model;
  params.maxTokens = 20;
  params.timeoutS = 30;
  params.temperature = 0;
  auto answer = ai::chatWith(params, testMessages(), "test", request.cancelled);
  // 502 marks a failure on the provider's side. Input the user has to correct, such as a missing
  // model, gets 400.
  if (!answer) return fail(reply, 502, answer.error().message);
  writeJSON(reply, Json{{"reply", *answer}});
}

void providerModelsRoute(Request& request, Reply& reply) {
  auto models = ai::listModels(request.pathValue("id"), request.cancelled);
  if (!models) return fail(reply, 502, models.error().message);
  // Sorted here, so the page's list does not depend on the order in which the provider names its
  // models.
  std::sort(models->begin(), models->end());
  writeJSON(reply, Json(*models));
}

void rolesResetRoute(Request&, Reply& reply) {
  auto saved = updateConfig([](Config& c) {
    // Replaces the whole map, so a role that is not built in disappears as well. The new map is
    // filled first and then moved in as one piece.
    std::map<std::string, Role> roles;
    for (const auto& builtin : builtinRoles()) roles[std::string(builtin.Name)] = builtin.Default;
    c.Roles = std::move(roles);
  });
  if (answeredUnsaved(reply, saved)) return;
  ok(reply);
}

void roleTestRoute(Request& request, Reply& reply) {
  std::string role = request.pathValue("role");
  // This role is tested through the decision call instead of a chat. Any other name goes to
  // chatMin, which gets the role and no explicit provider or model.
  if (role == "decisions") {
    auto decision = sampleDecision();
    if (!decision) return fail(reply, 502, decision.error().message);
    return writeJSON(reply, Json{{"reply", "choice: " + decision->choice}});
  }
  auto answer = ai::chatMin(role, testMessages(), "test", 0, request.cancelled);
  if (!answer) return fail(reply, 502, answer.error().message);
  writeJSON(reply, Json{{"reply", *answer}});
}

// An optional part that is not sent leaves its settings alone. Roles needs no such mark, because
// an empty map changes nothing.
struct RolesBody {
  std::map<std::string, Role> Roles;
  std::optional<std::map<std::string, std::string>> STT;
  std::optional<std::map<std::string, std::string>> TTS;
  std::optional<std::string> ElevenlabsKey;
  static constexpr auto jsonFields() {
    return std::tuple{field("roles", &RolesBody::Roles), field("stt", &RolesBody::STT), field("tts", &RolesBody::TTS),
                      field("elevenlabs_key", &RolesBody::ElevenlabsKey)};
  }
};

// A missing key and an empty value look the same to the caller, which matters for the settings
// that are overwritten without a check.
std::string valueOf(const std::map<std::string, std::string>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

void rolesSaveRoute(Request& request, Reply& reply) {
  RolesBody body;
  if (auto read = readJSON(request, body); !read) return badBody(reply, read.error());
  auto saved = updateConfig([&](Config& c) {
    for (const auto& [name, role] : body.Roles) {
      auto it = c.Roles.find(name);
      // Skips unknown roles and rows without a provider or models. The skipping is silent: with
      // one incomplete row among five, the other four are saved and that one keeps its old
      // setting.
      if (it == c.Roles.end() || role.Provider.empty() || role.Models.empty()) continue;
      it->second = role;
      // The role is taken over whole, then these two fields are reset, so values for them in the
      // request have no effect. roleJson leaves both out afterwards.
      it->second.Model.clear();
      it->second.Temperature = 0;
    }
    if (body.STT) {
      // The three values belong together and are all overwritten: a request with "stt" but no
      // "language" clears the language.
      c.STTProvider = valueOf(*body.STT, "provider");
      c.STTModel = valueOf(*body.STT, "model");
      c.STTLanguage = valueOf(*body.STT, "language");
    }
    if (body.TTS) {
      // An empty or missing engine keeps the present one, so it cannot be blanked from here. Model
      // and provider are overwritten even when they are not sent.
      if (std::string engine = valueOf(*body.TTS, "engine"); !engine.empty()) c.TTSEngine = engine;
      c.TTSModel = valueOf(*body.TTS, "model");
      c.TTSProvider = valueOf(*body.TTS, "provider");
    }
    // A masked key is the one providersRoute handed out, sent back unchanged, and must not replace
    // the stored key.
    if (body.ElevenlabsKey && !isMasked(*body.ElevenlabsKey))
      c.ElevenlabsKey = std::string(trimSpace(*body.ElevenlabsKey));
  });
  if (answeredUnsaved(reply, saved)) return;
  ok(reply);
}

void settingsRoute(Request&, Reply& reply) {
  // A full copy, so clearing and masking below do not touch the configuration in use.
  Config copy = *C();
  // Emptied before encoding, so that no provider key gets into the text. The reply then carries
  // null for "providers"; the page gets them, masked, from the providers route.
  copy.Providers.clear();
  copy.ElevenlabsKey = mask(copy.ElevenlabsKey);
  copy.HFToken = mask(copy.HFToken);
  // Goes through the configuration's own encoder and back to JSON, so the page sees the key names
  // of the stored form, which the settings save also expects.
  auto text = encodeConfig(copy);
  auto json = text ? parseJsonText(*text) : Result<Json>(std::unexpected(text.error()));
  if (!json) return fail(reply, 500, json.error().message);
  (*json)["providers"] = nullptr;
  writeJSON(reply, *json);
}

// Keys the settings save passes over. A page may send back all it got from settingsRoute, with its
// null providers and masked keys, and these entries stay as stored.
constexpr std::string_view kNeverSaved[] = {"providers",       "roles",          "actions",  "script_labels",
                                            "voice_overrides", "elevenlabs_key", "hf_token", "disabled_natives",
                                            "plugins"};
// Any of these in a request makes the save send the formation again.
constexpr std::string_view kFormationKeys[] = {"formation",        "formation_spacing",   "companion_pace",
                                               "companions_fight", "keep_passenger_seat", "companion_catch_up_m"};

// Far above the few keys the page sends at once.
constexpr std::size_t kSettingsBodyLimit = 256 * 1024;

// Keys are named as the configuration's decoder matches them: exactly, or in any mix of ASCII case.
bool named(std::span<const std::string_view> names, std::string_view key) {
  // "Formation" and "FORMATION" both match "formation". An exact comparison would miss a spelling
  // that the decoder accepts, and a key from kNeverSaved could then be stored.
  return std::ranges::any_of(names, [&](std::string_view name) { return jsondetail::equalFoldAscii(name, key); });
}

void settingsSaveRoute(Request& request, Reply& reply) {
  auto body = readJSONValue(request);
  if (!body) return badBody(reply, body.error());
  if (!body->is_object()) return fail(reply, 400, "bad request");
  // Holds only the keys that may be saved. The filter runs before the update, so the decoder never
  // sees the others.
  Json keys = Json::object();
  bool formation = false;
  for (auto it = body->begin(); it != body->end(); ++it) {
    std::string_view key = it.key();
    if (named(kNeverSaved, key)) continue;
    // Depends on the key being present, not on its value having changed.
    if (named(kFormationKeys, key)) formation = true;
    keys[it.key()] = it.value();
  }
  Result<void> decoded;
  std::size_t grown = 0;
  auto saved = updateConfig([&](Config& c) {
    // The decoder writes straight into c, so this copy is what makes the step back possible if the
    // result turns out too large.
    Config before = c;
    decoded = decodeConfigKeys(keys, c);
    // Measured on the encoded text of the whole configuration, because a small request can still
    // push a nearly full file over the limit. The check is made inside the update, so the old
    // values are back before it ends.
    if (auto text = encodeConfig(c); text && text->size() > kConfigFileLimit) {
      grown = text->size();
      c = std::move(before);
    }
  });
  // Zero means that the limit was kept. Checked first, because after the step back there is no new
  // formation to send and nothing else to report.
  if (grown > 0)
    return fail(reply, 413,
                fmt::format("the settings would make config.json {} KB, more than the {} KB it may take; "
                            "nothing was changed",
                            grown / 1024, kConfigFileLimit / 1024));
  // Placed after the update, when the new values are in force, and before the check of the save,
  // since they count for the running program even if writing the file failed.
  if (formation) actions::sendFormation();
  if (!decoded) return fail(reply, 400, decoded.error().message);
  // In force until the program stops, but lost then: the user has to know.
  if (!saved) return fail(reply, 500, "the settings were not saved: " + saved.error().message);
  ok(reply);
}

// An empty list of items that is sent clears them, while a missing one leaves them as they are.
// The same holds for the name.
struct PlayerBody {
  std::optional<std::vector<std::string>> Items;
  std::optional<std::string> Name;
  static constexpr auto jsonFields() {
    return std::tuple{field("items", &PlayerBody::Items), field("name", &PlayerBody::Name)};
  }
};

void playerRoute(Request& request, Reply& reply) {
  PlayerBody body;
  if (auto read = readJSON(request, body); !read) return badBody(reply, read.error());
  // Both fields change in one update, so no reader sees the new items with the old name.
  auto saved = updateConfig([&](Config& c) {
    if (body.Items) c.PlayerItems = *body.Items;
    if (body.Name) c.PlayerName = *body.Name;
  });
  if (answeredUnsaved(reply, saved)) return;
  ok(reply);
}

}  // namespace

// The names in braces are the ones the handlers pass to pathValue, so a change here has to be made
// there too.
void dashboardProviderRoutes(Routes& routes) {
  routes.handle("GET /api/providers", providersRoute);
  routes.handle("POST /api/providers/{id}", providerSaveRoute);
  routes.handle("POST /api/providers/{id}/test", providerTestRoute);
  routes.handle("GET /api/providers/{id}/models", providerModelsRoute);
  routes.handle("POST /api/roles/reset", rolesResetRoute);
  routes.handle("POST /api/roles/{role}/test", roleTestRoute);
  routes.handle("POST /api/roles", rolesSaveRoute);
  routes.handle("GET /api/settings", settingsRoute);
  // The one route here that is registered with its own body limit.
  routes.handle("POST /api/settings", settingsSaveRoute, Runs::Waiting, {.limit = kSettingsBodyLimit});
  routes.handle("POST /api/player", playerRoute);
}

}  // namespace corvane::web
