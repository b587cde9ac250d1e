// The built-in tables and the defaults of the configuration record.
#include <array>
#include <mutex>

#include "program/base/port.h"
#include "program/config/actions_port.h"
#include "program/config/config.h"
#include "program/config/config_internal.h"
#include "common/version.h"

namespace corvane {
namespace {

// Sets the four values that differ between the built-in roles; other members of Role keep their
// initial values.
Role role(std::string_view provider, std::vector<ModelParam> models, std::int64_t maxTokens, std::int64_t timeoutS) {
  Role r;
  r.Provider = provider;
  r.Models = std::move(models);
  r.MaxTokens = maxTokens;
  r.TimeoutS = timeoutS;
  return r;
}

// The names are the keys of the roles map in the user's file. Renaming one here needs a matching
// entry in migrateRoles, or the user's settings under the old name are dropped as unknown. The
// array size must follow the number of rows: too many rows don't compile, but too few leave blank
// rows at the end, which would be taken for roles.
const std::array<BuiltinRole, 12>& roleTable() {
  // Built once at the first call and kept until the program ends, which is what lets builtinRoles
  // and builtinDefault hand out views and references instead of copies.
  static const std::array<BuiltinRole, 12> table{{
      {"default", "Dialogue (default)",
       "What NPCs say to you and to each other, Game Master scenes, narration, witness reactions.",
       role("openrouter", {{"google/gemma-4-31b-it", 1.0}, {"deepseek/deepseek-v3.2", 0.7}}, 4096, 0)},
      {"combat", "Combat",
       "Dialogue while the speaker or the player is fighting, shooting or wanted: short and urgent.",
       role("openrouter",
            {{"google/gemma-4-26b-a4b-it", 1.0}, {"google/gemma-4-31b-it", 1.0}, {"deepseek/deepseek-v4.1-flash", 1.0}},
            2000, 0)},
      {"meta", "Meta", "Small helper calls: picking the best emote from the search results, mood.",
       role("openrouter", {{"deepseek/deepseek-v4.1-flash", 0.8}, {"deepseek/deepseek-v4-flash", 0.7}}, 100, 0)},
      {"action_evaluation", "Action evaluation", "Picks an NPC's action after its line when Embedded actions is off.",
       role("openrouter", {{"google/gemma-4-31b-it", 1.0}, {"deepseek/deepseek-v3.2", 0.7}}, 500, 0)},
      {"gamemaster_evaluation", "Game Master",
       "Decides whether a scene starts between people nearby and what it's about.",
       role("openrouter", {{"meta-llama/llama-3.3-70b-instruct", 0.8}}, 256, 30)},
      {"memory", "Memory", "Turns finished conversations into lasting first-person memories.",
       role("openrouter", {{"qwen/qwen3-235b-a22b-2507", 0.7}}, 4000, 60)},
      {"CharacterProfileGeneration", "Character profiles",
       "Writes each NPC's bio (summary, personality, background, speech style...).",
       role("openrouter", {{"qwen/qwen3-235b-a22b-2507", 0.7}}, 10000, 300)},
      {"vision", "Vision (Ruruzuvad)", "Describes the game screenshot so NPCs know what the place looks like.",
       role("openrouter", {{"google/gemma-4-26b-a4b-it", 0.7}}, 4000, 0)},
      {"listening", "Listening (voice import)",
       "Listens to a voice from your Inworld / ElevenLabs account when you import it and says what it sounds "
       "like (sex, age, accent, character). Needs a model that takes audio: Gemini on OpenRouter does.",
       role("openrouter", {{"google/gemini-3-flash-preview", 0.3}}, 400, 45)},
      {"decisions", "Decisions",
       "Who you're talking to and who speaks next (TypeSafe Jev on the Decisions API: fast, returns a choice, "
       "not text).",
       role("openrouter_decisions", {{"typesafe/jev-1.13", 0}}, 0, 10)},
      {"DiaryGeneration", "Diaries",
       "Writes NPCs' diary entries (like Glenmoor): what their day was, in their own words, from what they lived "
       "through.",
       role("openrouter", {{"qwen/qwen3-235b-a22b-2507", 0.8}}, 12000, 120)},
      {"UniversalTranslator", "Universal translator",
       "The speech-style translator: every line is re-said in the speaker's own speech style (accent, slang, "
       "languages). A precise, fast model keeps latency low; Gemini handles many languages well and is cheap.",
       role("openrouter", {{"google/gemini-3-flash-preview", 0.7}}, 512, 0)},
  }};
  return table;
}

// Holds only plain pointers and flags so that the table can be a compile-time constant;
// defaultProviders turns each row into a full Provider record.
struct ProviderRow {
  const char* id;
  const char* name;
  const char* baseURL;
  // Rows fill these by position, so two swapped flags still compile. The openai row reads true,
  // false, true, false, true, true: it needs a key, is not local, and offers chat, speech-to-text
  // and text-to-speech but no decisions.
  bool needKey, local, chat, decisions, stt, tts;
  // The id of another row whose key this provider uses, or empty. The decisions row of OpenRouter
  // names openrouter here, so the user enters that key once.
  const char* keyFrom;
  const char* notes;
};

// The ids must stay stable: loadConfig compares a file's providers with these rows by id alone,
// and the version steps look for openai and elevenlabs by name. A row is added only when its id is
// absent, so a changed address or note here does not reach a provider already in the user's file.
// The row order is the order of a fresh list and of the providers appended to an older one.
constexpr ProviderRow kProviders[] = {
    {"openrouter", "OpenRouter", "https://openrouter.ai/api/v1", true, false, true, false, false, false, "",
     "One key, hundreds of models. Get a key at https://openrouter.ai/keys"},
    {"openrouter_decisions", "OpenRouter Decisions API", "https://openrouter.ai/api/alpha", true, false, false, true,
     false, false, "openrouter",
     "TypeSafe Jev structured decisions (who speaks, who you talk to). Uses your OpenRouter key."},
    {"custom_decisions", "Custom Decisions API (local)", "http://localhost:5000/alpha", false, true, false, true, false,
     false, "",
     "Your own server that speaks the Decisions API (POST {base}/decisions, like OpenRouter's). For a plain chat "
     "model, pick that model's provider for the Decisions role instead."},
    {"openai", "OpenAI", "https://api.openai.com/v1", true, false, true, false, true, true, "",
     "Chat, speech-to-text (whisper-1, gpt-4o-mini-transcribe) and text-to-speech (gpt-4o-mini-tts, tts-1)."},
    {"groq", "Groq", "https://api.groq.com/openai/v1", true, false, true, false, true, false, "",
     "Very fast chat and Whisper speech-to-text (whisper-large-v3-turbo)."},
    {"deepseek", "DeepSeek", "https://api.deepseek.com/v1", true, false, true, false, false, false, "", ""},
    {"nvidia", "NVIDIA NIM", "https://integrate.api.nvidia.com/v1", true, false, true, false, false, false, "",
     "NVIDIA's hosted models (OpenAI-compatible). Free key: https://build.nvidia.com/settings/api-keys. Free trial "
     "with rate limits."},
    {"nanogpt", "NanoGPT", "https://nano-gpt.com/api/v1", true, false, true, false, false, false, "",
     "Pay-as-you-go access to many models through one OpenAI-compatible key. Get a key at https://nano-gpt.com/api"},
    {"lmstudio", "LM Studio (local)", "http://localhost:1234/v1", false, true, true, false, false, false, "",
     "Start LM Studio's local server (Developer tab)."},
    {"ollama", "Ollama (local)", "http://localhost:11434/v1", false, true, true, false, false, false, "", ""},
    {"koboldcpp", "KoboldCpp (local)", "http://localhost:5001/v1", false, true, true, false, false, false, "", ""},
    {"llamacpp", "llama.cpp server (local)", "http://localhost:8082/v1", false, true, true, false, false, false, "",
     "Start llama-server with --port 8082 (the dashboard uses 8080)."},
    {"kokoro", "Kokoro-FastAPI (local TTS)", "http://localhost:8880/v1", false, true, false, false, false, true, "",
     "Local OpenAI-compatible text-to-speech with many voices."},
    {"whisper_local", "Corvane Whisper (bundled, local)", "http://127.0.0.1:8178/v1", false, true, false, false, true,
     false, "",
     "whisper.cpp, installed with one click on the Whisper page and started together with Corvane. Free, offline."},
    {"whisper", "Other local Whisper server", "http://localhost:8000/v1", false, true, false, false, true, false, "",
     "Any OpenAI-compatible transcription server, e.g. speaches / faster-whisper-server."},
    {"elevenlabs", "ElevenLabs", "https://api.elevenlabs.io/v1", true, false, false, false, false, true, "",
     "Voice cloning from each NPC's reference WAV (Instant Voice Clone), very natural speech."},
    {"inworld", "Inworld TTS", "https://api.inworld.ai", true, false, false, false, false, true, "",
     "Paste the Base64 API key from https://platform.inworld.ai (API Keys). Instant voice cloning from 5-15 s of an "
     "NPC's voice."},
    {"gemini_tts", "Gemini TTS (Google)", "https://generativelanguage.googleapis.com/v1beta", true, false, false, false,
     false, true, "",
     "Uses a Gemini API key from https://aistudio.google.com/apikey. 30 voices; each line's tone becomes how it's "
     "spoken."},
    {"custom", "Custom (OpenAI-compatible)", "http://localhost:5000/v1", false, false, true, false, true, true, "", ""},
};

}  // namespace

// A view of the static table without a copy. It stays valid for the whole run, and callers copy a
// row's Default before changing it.
std::span<const BuiltinRole> builtinRoles() { return roleTable(); }

// Returns a new list at each call, so loadConfig can move entries out of it without harm to the
// table.
std::vector<Provider> defaultProviders() {
  std::vector<Provider> out;
  out.reserve(std::size(kProviders));
  for (const auto& row : kProviders) {
    // The table has no column for the API key, so it keeps the initial value of the record and has
    // to come from the user.
    Provider p;
    p.ID = row.id;
    p.Name = row.name;
    p.BaseURL = row.baseURL;
    p.NeedKey = row.needKey;
    p.Local = row.local;
    p.Notes = row.notes;
    p.Chat = row.chat;
    p.Decisions = row.decisions;
    p.KeyFrom = row.keyFrom;
    p.STT = row.stt;
    p.TTS = row.tts;
    out.push_back(std::move(p));
  }
  return out;
}

// Used for a fresh configuration and again by applyVersionSteps when a file's map is empty, so
// both get the same moods.
StringMap defaultFaceMoods() {
  return {
      {"neutral", "mood_normal_1@facials@gen_male@base"},  {"angry", "mood_angry_1@facials@gen_male@base"},
      {"happy", "mood_happy_1@facials@gen_male@base"},     {"sad", "mood_sulk_1@facials@gen_male@base"},
      {"scared", "mood_stressed_1@facials@gen_male@base"}, {"flirty", "mood_smug_1@facials@gen_male@base"},
      {"drunk", "mood_drunk_1@facials@gen_male@base"},     {"tired", "mood_sleeping_1@facials@gen_male@base"},
  };
}

// Serves both as the configuration of a fresh install and as the base a file is decoded onto,
// where decodeText first clears the providers and the version. It asks the actions port for the
// catalogue and the actions, so that port must be available before the first call.
Config defaultConfig() {
  Config c;
  c.Providers = defaultProviders();
  // Each role is copied, so later changes to a configuration never reach the static table.
  for (const auto& row : builtinRoles()) c.Roles[std::string(row.Name)] = row.Default;
  // A fresh install runs no version steps, so the plug-ins that the 2.0.21 step switches on must
  // be on here as well. They start without a settings map, which setSettings creates when needed.
  c.Plugins["kidnap"] = PluginState{true, std::nullopt};
  c.Plugins["syndicate"] = PluginState{true, std::nullopt};
  c.FaceMoods = defaultFaceMoods();
  c.PlayerItems = {"phone", "wallet", "sunglasses", "car keys"};
  // May be empty when the port knows no catalogue yet; migratePairedCatalog leaves the text alone
  // in that case too.
  c.PairedAnims = configdetail::builtinPairedCatalog();
  c.ConfigVersion = kVersion;
  configdetail::addMissingActions(c);
  return c;
}

namespace configdetail {

// Asks the port at each call and keeps nothing here, so the answer follows the registry as it is
// at that moment.
std::vector<ActionDefault> registeredActions() { return portOf<config::ActionsPort>()->actionRegistry(); }

std::string builtinPairedCatalog() { return portOf<config::ActionsPort>()->builtinPairedCatalog(); }

// An empty result means there is nothing to take over, and migratePairedCatalog then keeps the
// user's text.
std::optional<std::string> mergePairedCatalog(std::string_view userText) {
  return portOf<config::ActionsPort>()->mergePairedCatalog(userText);
}

// Only absent names are added, so an action the user switched off stays off even when its default
// is on. Entries that are no longer registered are not removed. A load runs this for the defaults
// and again after decoding, and the second run changes nothing when every action already has an
// entry.
void addMissingActions(Config& config) {
  for (const auto& action : registeredActions())
    if (!config.Actions.contains(action.Name)) config.Actions[action.Name] = ActionSetting{action.DefaultOn};
}

}  // namespace configdetail
}  // namespace corvane
