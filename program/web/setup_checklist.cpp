#include "program/web/setup_checklist.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "program/ai/roles.h"
#include "program/base/port.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/speech/local/piper.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/whisper_server.h"
#include "program/web/json_replies.h"
#include "program/web/voices_port.h"

namespace corvane::web {
namespace {

// id becomes the row's ID in the answer, while role is the key looked up in Config::Roles; the two
// differ for the first entry ("llm" and "default").
struct RoleRow {
  std::string_view id;
  std::string_view role;
  std::string_view label;
  std::string_view why;
  bool optional;
};

// Also the exclusion list of leftOutRoleRows: a role added here gets a fixed row and no longer
// appears among the left-out ones.
constexpr RoleRow kRoleRows[] = {
    {"llm", "default", "Dialogue LLM",
     "Without it, NPCs can't talk at all. Every other text role uses the same OpenRouter key by default.", false},
    {"decisions", "decisions", "Decisions LLM",
     "Works out who you're talking to and who answers. Without it Corvane guesses from distance and facing.", true},
    {"vision", "vision", "Vision LLM (Ruruzuvad)", "Lets NPCs know what the place looks like from a screenshot.", true},
};

constexpr std::string_view kLostKeysWhy =
    "Corvane 1.4.2 and older could save your keys in their hidden form (\"\u2022\u2022\u2022\u2022abcd\"), which is why "
    "they seemed forgotten and the AI answered HTTP 401. That's fixed: once pasted again they stay saved.";
constexpr std::string_view kVoicesWhy = "The voices NPCs speak with.";

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// The provider of that id, an empty one when there is none.
Provider providerOrEmpty(std::string_view id) { return providerByID(id).value_or(Provider{}); }

// A provider that takes its key from another, existing one is shown as that other one.
Provider keyOwner(std::string_view id) {
  Provider provider = providerOrEmpty(id);
  // One step only: the lender's own KeyFrom is not followed, so two providers that name each other
  // cannot loop. A KeyFrom that names no existing provider falls through to the provider itself.
  if (!provider.KeyFrom.empty())
    if (auto lender = providerByID(provider.KeyFrom)) return *lender;
  return provider;
}

bool hasKey(const Provider& provider) { return !provider.NeedKey || !ai::providerKey(provider).empty(); }

// Lost keys are matched to providers by Name, not by ID, and only while the stored key is still
// empty, so a provider drops out of the title as soon as its key is saved.
void lostKeysRow(const Config& config, std::vector<TodoItem>& out) {
  std::vector<std::string> names;
  for (const auto& lost : lostKeyProviders())
    for (const auto& provider : config.Providers)
      if (provider.Name == lost && provider.APIKey.empty()) names.push_back(provider.Name);
  if (names.empty()) return;
  // Done and Optional both stay false, so the row counts as still to do until the last of these
  // keys is back.
  out.push_back({.ID = "lostkeys",
                 .Title = "Paste these API keys once more: " + joined(names),
                 .Why = std::string(kLostKeysWhy),
                 .Kind = "link",
                 .Link = "#keys",
                 .Button = "API Keys"});
}

void roleRows(const Config& config, std::vector<TodoItem>& out) {
  for (const RoleRow& row : kRoleRows) {
    auto role = config.Roles.find(std::string(row.role));
    // A role missing from the configuration is looked up with an empty provider id, so its row
    // still appears. The map is searched with find because the snapshot is const and must not gain
    // an entry.
    const Provider provider = keyOwner(role == config.Roles.end() ? std::string_view() : role->second.Provider);
    // Done asks whether the role can be used at all, which is not the same question as whether its
    // provider has a key.
    TodoItem item{.ID = std::string(row.id),
                  .Why = std::string(row.why),
                  .Done = ai::roleUsable(row.role),
                  .Optional = row.optional,
                  .Kind = "key",
                  .Provider = provider.ID,
                  .KeyHint = provider.Notes};
    // With no key to paste, a key field would be pointless, so the row leads to the role settings
    // instead.
    if (!provider.NeedKey) {
      item.Kind = "link";
      item.Link = "#providers";
      item.Button = "Open LLM Roles";
    }
    // For a provider named X the first row reads "Dialogue LLM (X)" when done and "Dialogue LLM:
    // add your X key" when a key is missing.
    item.Title = item.Done ? fmt::format("{} ({})", row.label, provider.Name)
                           : fmt::format("{}: add your {} key", row.label, provider.Name);
    out.push_back(std::move(item));
  }
}

// A row for each other role that work asked for and could not use (its calls were left out), after the
// three that are always listed.
void leftOutRoleRows(const Config& config, std::vector<TodoItem>& out) {
  for (const std::string& name : ai::rolesLeftOut()) {
    // Compared with the role, not the row id: a left-out "default" is skipped here because
    // roleRows has already listed it as "llm".
    if (std::ranges::any_of(kRoleRows, [&](const RoleRow& row) { return row.role == name; })) continue;
    // A role that is not built in keeps its raw name as label and has no text about its use.
    std::string label = name, usedFor;
    for (const BuiltinRole& builtin : builtinRoles())
      if (builtin.Name == name) label = builtin.Label, usedFor = builtin.UsedFor;
    auto role = config.Roles.find(name);
    const Provider provider = keyOwner(role == config.Roles.end() ? std::string_view() : role->second.Provider);
    // The "role:" prefix keeps these ids apart from the fixed ones such as "tts" or "game". Done
    // stays false, since only roles that could not be used get here.
    TodoItem item{.ID = "role:" + name,
                  .Why = "Corvane needed this role and couldn't use it, so that work was left out. " + usedFor,
                  .Kind = "link",
                  .Link = "#providers",
                  .Button = "Open LLM Roles"};
    const std::string problem = ai::roleProblem(name);
    // The choice rests on the opening words of roleProblem's text: if that wording changes, the
    // row turns from a key field into a plain link without any error.
    if (provider.NeedKey && problem.starts_with("no API key")) {
      item.Title = fmt::format("{}: add your {} key", label, provider.Name);
      item.Kind = "key";
      item.Provider = provider.ID;
      item.KeyHint = provider.Notes;
      // Empty strings are left out of the JSON, so clearing these two removes the link and the
      // button from a key row.
      item.Link.clear();
      item.Button.clear();
    } else {
      item.Title = fmt::format("{}: {}", label, problem);
    }
    out.push_back(std::move(item));
  }
}

// Adds exactly one row. Any setting other than "whisper_local" is taken as the id of a provider
// with a key; the local engine is judged by its process and its installation instead.
void speechRecognitionRow(const Config& config, std::vector<TodoItem>& out) {
  if (config.STTProvider != "whisper_local") {
    const Provider provider = keyOwner(config.STTProvider);
    out.push_back({.ID = "stt",
                   .Title = "Speech-to-text (" + provider.Name + ")",
                   .Why = "Turns your voice (hold N in game) into text.",
                   .Done = hasKey(provider),
                   .Kind = "key",
                   .Provider = provider.ID,
                   .KeyHint = provider.Notes});
    return;
  }
  const std::string base = "Local Whisper for push-to-talk";
  const Json status = speech::whisperStatus();
  const bool running = status.value("running", false);
  // A missing state, or one that is not a string, becomes empty text, so an incomplete status
  // still gives a row.
  const std::string state =
      status.contains("state") && status["state"].is_string() ? status["state"].get<std::string>() : "";
  TodoItem item{.ID = "whisper",
                .Why = "Turns your voice (hold N in game) into text. Free and offline; about 150 MB to download.",
                .Done = running,
                .Kind = "whisper",
                .Link = "#whisper"};
  // Running is tested before installed, so a server that answers counts as done whatever the
  // installation check would say. A running row gets no button.
  if (running) {
    item.Title = base + " (running)";
  } else if (speech::whisperInstalled()) {
    item.Title = base + ": " + state;
    item.Button = "Start Whisper";
  } else {
    item.Title = base + ": not installed";
    // Any state text containing "fail" in lower case counts as a failed install, so the wording of
    // the status matters here.
    if (state.find("fail") != std::string::npos) item.Title += " (the last install failed: see the Whisper page)";
    item.Button = "Install Whisper";
  }
  out.push_back(std::move(item));
}

// Returns one row for the chosen engine. The lambdas fill the same item by reference, which starts
// as a link to the providers; keyed turns it into a key row.
TodoItem voicesRow(const Config& config) {
  const std::string& engine = config.TTSEngine;
  TodoItem item{.ID = "tts", .Why = std::string(kVoicesWhy), .Kind = "link", .Link = "#providers"};
  // A finished engine shows the bare title and no button; an unfinished one shows title plus
  // suffix, such as "Voices: Piper (free, local): not installed".
  auto local = [&](std::string title, std::string suffix, bool done, std::string button) {
    item.Done = done;
    item.Title = done ? title : title + suffix;
    if (!done) item.Button = std::move(button);
  };
  auto keyed = [&](const Provider& provider, bool done) {
    item.Kind = "key";
    item.Link.clear();
    item.Provider = provider.ID;
    item.KeyHint = provider.Notes;
    item.Done = done;
    item.Title = "Voices: " + provider.Name + (done ? "" : ": add your key");
  };
  if (engine == "off") {
    item.Title = "Voices are off (subtitles only)";
    // Silence is a valid choice: Done stays false, but Optional keeps the row out of the count of
    // things to do.
    item.Optional = true;
    item.Button = "Pick a voice engine";
  } else if (engine == "piper") {
    // Piper needs both its program and at least one voice model; with only one of them the row
    // still says not installed.
    local("Voices: Piper (free, local)", ": not installed",
          !speech::piperExe().empty() && !speech::piperModels().empty(), "Install Piper");
  } else if (engine == "pockettts") {
    local("Voices: Pocket-TTS (free, local, CPU)", ": setting up", speech::pocketInstalled(), "Show progress");
  } else if (engine == "openai") {
    const Provider provider = keyOwner(config.TTSProvider);
    // hasKey lets a provider that needs no key count as done, which matters here because the user
    // may pick the provider for this engine.
    keyed(provider, hasKey(provider));
  } else if (engine == "elevenlabs" || engine == "inworld" || engine == "gemini") {
    // The engine name is also the provider id, except for "gemini", whose provider is
    // "gemini_tts".
    const Provider provider = keyOwner(engine == "gemini" ? std::string_view("gemini_tts") : std::string_view(engine));
    // These engines must have a key, so NeedKey is not consulted. ElevenLabs also counts as ready
    // with the key in its separate ElevenlabsKey field.
    keyed(provider, !ai::providerKey(provider).empty() || (engine == "elevenlabs" && !config.ElevenlabsKey.empty()));
  } else {
    item.Title = "Voices: Windows voices (free). For cloned NPC voices add an ElevenLabs or Inworld key";
    item.Done = true;
    item.Optional = true;
    item.Link = "#keys";
    item.Button = "Voice keys";
  }
  return item;
}

// Whether some reference voice has at least one recording.
bool anyReference() {
  const Json rows = portOf<VoicesPort>()->sampleRows();
  // An answer that is not an array means no recordings, and a row without a files array is passed
  // over rather than ending the search.
  if (!rows.is_array()) return false;
  for (const auto& row : rows)
    if (row.contains("files") && row["files"].is_array() && !row["files"].empty()) return true;
  return false;
}

}  // namespace

std::vector<TodoItem> todoList() {
  const ConfigRef config = C();
  std::vector<TodoItem> out;
  lostKeysRow(*config, out);
  roleRows(*config, out);
  leftOutRoleRows(*config, out);
  speechRecognitionRow(*config, out);
  out.push_back(voicesRow(*config));
  // Only these two engines get a row about references, and only while cloning is on. It is
  // optional, so missing recordings do not count as unfinished setup.
  if (config->VoiceCloning && (config->TTSEngine == "elevenlabs" || config->TTSEngine == "inworld"))
    out.push_back({.ID = "refs",
                   .Title = "Voice references for cloning",
                   .Why = "Each game voice needs about 5 s of the real NPC to clone. Corvane has NPCs you look at or "
                          "talk to say a few of their own lines and records them (Voice sampling); you can also add "
                          "WAVs yourself.",
                   .Done = anyReference(),
                   .Optional = true,
                   .Kind = "link",
                   .Link = "#voices",
                   .Button = "Voices & Cloning"});
  // Has neither link nor button, since nothing on the page can connect the game. It counts as to
  // do until the link is up.
  out.push_back({.ID = "game",
                 .Title = "Game connected",
                 .Why = "Start GTA VI the way you always do (your VIctory-based build with DOVU: larp, Ignition...); "
                        "Corvane.asi connects by itself when you're in the world.",
                 .Done = isConnected(),
                 .Kind = "info"});
  // Done and optional from the start: it shows the current chain and offers a way to change it.
  out.push_back({.ID = "chain",
                 .Title = "Save chain: " + config->SaveChain,
                 .Why = "Persistent NPCs, memories and relationships belong to this chain. Start a new one for a new "
                        "playthrough.",
                 .Done = true,
                 .Optional = true,
                 .Kind = "link",
                 .Link = "#persistent",
                 .Button = "Change"});
  if (!config->DisabledNatives.empty())
    out.push_back({.ID = "natives",
                   .Title = "Game functions switched off: " + joined(config->DisabledNatives),
                   .Why = "These crashed in your game build, so Corvane stopped calling them (that keeps the game from "
                          "black-screening). The features that used them do less.",
                   .Done = true,
                   .Optional = true,
                   .Kind = "link",
                   .Link = "#settings",
                   .Button = "Game safety"});
  return out;
}

void webTodo(Routes& routes) {
  routes.handle("GET /api/fw/todo", [](Request&, Reply& reply) {
    Json rows = Json::array();
    // The items keep their order in the array, and toJson leaves out a provider, key hint, link or
    // button that is empty.
    for (const auto& item : todoList()) rows.push_back(toJson(item));
    writeJSON(reply, rows);
  });
  routes.handle("POST /api/fw/natives/clear", [](Request&, Reply& reply) {
    // The list is empty in force either way; a failed save is answered, since the game would get the old list.
    if (answeredUnsaved(reply, updateConfig([](Config& c) { c.DisabledNatives.clear(); }))) return;
    writeJSON(reply, Json{{"ok", true}, {"note", "takes effect the next time the game starts"}});
  });
}

}  // namespace corvane::web
