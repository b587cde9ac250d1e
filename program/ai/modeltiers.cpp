/*
 * Offers ready model choices per provider, lists them beside what the configuration uses now, and
 * writes a chosen one into it. makeTable builds the rows, tierTable hands out the one shared copy,
 * and both tierViews and applyTier walk that copy. A row is found by provider and kind together,
 * since openai has a chat row and a tts row. Chat tiers replace the model lists of roles while
 * speech tiers set a single setting, so reading and writing both branch on the kind.
 */
#include "program/ai/modeltiers.h"

#include <algorithm>

#include "program/base/text.h"
#include "program/config/config.h"

namespace corvane::ai {
namespace {

// The first model of the Gemini speech model list, shown when no Gemini speech model is set.
constexpr std::string_view kFirstGeminiSpeechModel = "gemini-3.8-flash-tts";

// The provider and kind texts are lookup keys: they have to equal the provider ids of the
// configuration and the names compared in currentSpeech and applyTier. A new tts row needs a
// branch in both of those functions, or its current model shows as empty and applying it changes
// nothing.
std::vector<ProviderTiers> makeTable() {
  auto row = [](std::string provider, std::string kind, std::vector<ModelTier> tiers, std::string note = {}) {
    return ProviderTiers{std::move(provider), std::move(kind), std::move(tiers), std::move(note)};
  };
  return {
      row("openrouter", "chat",
          {{"budget", std::string(kPerRoleDefaults),
            "Each role keeps its own tuned rotation (Gemma 4, DeepSeek, Qwen, Gemini 3 Flash...)."},
           {"high", "openai/gpt-6.2-sol",
            "OpenAI's GPT-6.2 Sol (released Nov 17, 2026): about $2 in / $10 out per 1M tokens."},
           {"low", "meta-llama/llama-3.1-8b-instruct",
            "Small and fast: about $0.02 in / $0.04 out per 1M tokens. Plainer writing."}}),
      row("nvidia", "chat",
          {{"budget", "meta/llama-3.3-70b-instruct", "Llama 3.3 70B: no thinking step, so replies come quickly."},
           {"high", "deepseek-ai/deepseek-v4-pro-0813",
            "DeepSeek V4 Pro (Aug 2026 release). A thinking model: slower replies."},
           {"low", "meta/llama-3.1-8b-instruct", "Llama 3.1 8B: the fastest, plainest."}},
          "NVIDIA's hosted API is a free trial with rate limits (build.nvidia.com)."),
      row("openai", "chat",
          {{"budget", "gpt-4o-mini",
            "$0.15 in / $0.60 out per 1M. OpenAI shuts it down on Jan 14, 2027 (their replacement: gpt-6-luna)."},
           {"high", "gpt-6.2-sol",
            "$2 in / $10 out per 1M. Sent with reasoning effort \"none\" so NPCs answer quickly."},
           {"low", "gpt-6-luna", "$0.10 in / $0.50 out per 1M: cheaper than gpt-4o-mini. Reasoning effort \"none\"."}}),
      row("groq", "chat",
          {{"budget", "llama-3.3-70b-versatile", "Groq production model, ~280 tokens/s."},
           {"high", "openai/gpt-oss-120b", "Groq production model, ~500 tokens/s, $0.33 in / $0.71 out per 1M."},
           {"low", "llama-3.1-8b-instant", "Groq production model, ~560 tokens/s."}}),
      row("deepseek", "chat",
          {{"budget", "deepseek-flash",
            "DeepSeek V4.1 Flash, the successor of deepseek-chat: $0.15-0.30 in / $0.60-1.20 out per 1M."},
           {"high", "deepseek-v4-pro", "DeepSeek V4 Pro: $0.66-1.32 in / $1.98-3.96 out per 1M."},
           {"low", "deepseek-flash", "The same as budget: DeepSeek has nothing smaller."}},
          "DeepSeek offers only two models. deepseek-chat and deepseek-reasoner were retired on Jul 24, 2026. "
          "Corvane turns DeepSeek's thinking mode off (NPCs answer faster)."),
      row("nanogpt", "chat",
          {{"budget", "deepseek/deepseek-v3.2", "What Corvane's setup wizard picks for NanoGPT."},
           {"high", "z-ai/glm-5.3", "GLM 5.3."},
           {"low", "z-ai/glm-5.3-flash", "GLM 5.3 Flash."}}),
      row("ollama", "chat",
          {{"budget", "llama3.1", "What Corvane's setup wizard picks for Ollama (8B, ~5 GB)."},
           {"high", "gemma4:31b", "Gemma 4 31B (~20 GB)."},
           {"low", "gemma4:e2b", "Gemma 4 E2B (~7 GB)."}},
          "Runs on your PC: pull the model first (ollama pull <name>). Bigger needs more VRAM."),
      row("openai", "tts",
          {{"budget", "gpt-4o-mini-tts",
            "Follows each line's tone. $0.60 per 1M text tokens + $12 per 1M audio tokens."},
           {"high", "tts-1-hd", "$30 per 1M characters. Doesn't follow tone instructions."},
           {"low", "tts-1", "$15 per 1M characters. Doesn't follow tone instructions."}},
          "OpenAI shuts down all three of its speech models (gpt-4o-mini-tts, tts-1, tts-1-hd) on Jan 6, 2027. "
          "Its suggested replacement is a Realtime API model, which Corvane doesn't use."),
      row("elevenlabs", "tts",
          {{"budget", "eleven_flash_v2_5", "~100 ms, 32 languages."},
           {"high", "eleven_v4_turbo", "ElevenLabs' most expressive real-time model, ~100 ms, 90+ languages."},
           {"low", "eleven_flash_v2", "~135 ms, English only."}}),
      row("inworld", "tts",
          {{"budget", "inworld-tts-2-flash", "Inworld's fastest and cheapest: $15 per 1M characters."},
           {"high", "inworld-tts-2", "Inworld's most expressive: $25 per 1M characters, about 5x slower to start."},
           {"low", "inworld-tts-2-flash", "The same as budget: nothing smaller is current."}},
          "Inworld has two current models. TTS-1 and 1-Max were discontinued on Jun 15, 2026; TTS-1.5 is deprecated."),
      row("gemini_tts", "tts",
          {{"budget", "gemini-3.8-flash-tts", "Google's current Gemini TTS model."},
           {"high", "gemini-2.5-pro-preview-tts",
            "The older Pro preview model; 3.8 Flash is newer and may sound as good."},
           {"low", "gemini-3.8-flash-lite-tts", "The fast, high-throughput 3.8 model."}}),
  };
}

// Joins the distinct model names of this provider's roles, in the order they are first met. Two
// roles with the lists A, B and B, C give "A, B, C"; a provider that no role uses gives an empty
// text.
std::string currentChat(const Config& config, std::string_view provider) {
  std::vector<std::string> names;
  for (const auto& [name, role] : config.Roles) {
    // applyTier skips the same role, so the listing covers just the roles that a tier would
    // change.
    if (role.Provider != provider || name == "decisions") continue;
    for (const auto& model : role.Models)
      if (std::find(names.begin(), names.end(), model.Name) == names.end()) names.push_back(model.Name);
  }
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

std::string currentSpeech(const Config& config, std::string_view provider) {
  if (provider == "openai") return config.TTSModel;
  if (provider == "inworld") return config.InworldModel;
  if (provider == "elevenlabs") return config.ElevenlabsModel;
  if (provider == "gemini_tts") {
    // A setting of nothing but blanks counts as unset and shows the default name.
    std::string model(trimSpace(config.GeminiTTSModel));
    return model.empty() ? std::string(kFirstGeminiSpeechModel) : model;
  }
  return {};
}

// Sets a speech model setting; true when it differed.
bool setTo(std::string& setting, const std::string& model) {
  if (setting == model) return false;
  setting = model;
  return true;
}

}  // namespace

// The static is built on the first call, and C++ runs that initialisation once even when several
// threads arrive together. The table is not changed afterwards, so the span, and the tier pointer
// that applyTier keeps, stay valid.
std::span<const ProviderTiers> tierTable() {
  static const std::vector<ProviderTiers> table = makeTable();
  return table;
}

// Each view holds its own copy of the row. A configured openai provider gives two views, one for
// chat and one for tts.
std::vector<TierView> tierViews(const Config& config) {
  std::vector<TierView> views;
  for (const auto& row : tierTable()) {
    auto provider = std::find_if(config.Providers.begin(), config.Providers.end(),
                                 [&](const Provider& p) { return p.ID == row.Provider; });
    if (provider == config.Providers.end()) continue;
    std::string current = row.Kind == "chat" ? currentChat(config, row.Provider) : currentSpeech(config, row.Provider);
    views.push_back({row, provider->Name, std::move(current)});
  }
  return views;
}

// The name and the current model go in beside the row's own fields, so a new field of
// ProviderTiers must not be called "name" or "current".
Json tierViewJson(const TierView& view) {
  Json out = corvane::toJson(view.Row);
  out["name"] = view.Name;
  out["current"] = view.Current;
  return out;
}

// Looks the tier up before touching the configuration, so an unknown name fails without a save.
// The change then records its outcome in the captured locals, from which the message is chosen at
// the end.
Result<TierApplied> applyTier(std::string_view providerID, std::string_view kind, std::string_view tierName) {
  const ModelTier* tier = nullptr;
  for (const auto& row : tierTable()) {
    if (row.Provider != providerID || row.Kind != kind) continue;
    for (const auto& t : row.Tiers)
      if (t.Tier == tierName) tier = &t;
  }
  if (!tier || tier->Model.empty()) return fail("no such provider / tier");

  const std::string provider(providerID);
  const std::string model = tier->Model;
  TierApplied applied;
  // Changed counts the settings gone through, differed those whose value moved. With three roles
  // on the provider, one of them already as the tier wants it, Changed is 3 and differed is 2.
  int differed = 0;
  bool speechElsewhere = false;
  // The change reads only the copy it is given (the configuration lock is not re-entrant).
  updateConfig([&](Config& c) {
    if (kind == "tts") {
      applied.Changed = 1;
      // inworld, elevenlabs and gemini_tts have a setting of their own, which is written whether
      // or not that provider speaks now. For openai, TTSModel is written only while it is the
      // chosen speech provider; otherwise speechElsewhere keeps the reason for the message.
      if (provider == "inworld") differed += setTo(c.InworldModel, model);
      else if (provider == "elevenlabs") differed += setTo(c.ElevenlabsModel, model);
      else if (provider == "gemini_tts") differed += setTo(c.GeminiTTSModel, model);
      else if (provider == "openai" && c.TTSProvider == "openai") differed += setTo(c.TTSModel, model);
      else speechElsewhere = provider == "openai";
      // Without this return a speech tier would go on and put its speech model into the chat roles
      // of the same provider.
      return;
    }
    for (auto& [name, role] : c.Roles) {
      if (role.Provider != provider || name == "decisions") continue;
      ++applied.Changed;
      // Starting from the present list means a role keeps its models when no built-in role matches
      // below.
      std::vector<ModelParam> next = role.Models;
      // The marker itself is never stored as a model. A role gets its default list back only if
      // the built-in role of that name has the same provider, because the default names of another
      // provider would mean nothing here.
      if (model == kPerRoleDefaults) {
        for (const auto& builtin : builtinRoles())
          if (builtin.Name == name && builtin.Default.Provider == provider) next = builtin.Default.Models;
      } else {
        // The new model takes over the temperature of the first old one: A at 0.7 and B at 0.9
        // become the tier's model at 0.7. A role without models gets 0.8.
        next = {ModelParam{model, role.Models.empty() ? 0.8 : role.Models.front().Temperature}};
      }
      // The comparison has to come before the move, which overwrites the old list.
      if (next != role.Models) ++differed;
      role.Models = std::move(next);
    }
  });
  // speechElsewhere is tested first because Changed is 1 for a speech tier, which would otherwise
  // end in the message that the settings already use it.
  if (differed == 0) {
    if (speechElsewhere) applied.Unchanged = "nothing changed: speech uses another provider than OpenAI";
    else if (applied.Changed == 0) applied.Unchanged = "nothing changed: no role uses this provider";
    else applied.Unchanged = "nothing changed: the settings already use this tier";
  }
  return applied;
}

}  // namespace corvane::ai
