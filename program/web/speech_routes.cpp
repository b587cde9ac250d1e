/*
 * Lets the dashboard choose a voice engine, store its key, model and voices, hear a test line, and
 * look after the local engines. Handlers that change settings decode a body and write through
 * updateConfig; postTTS does so through saveTTS, which can also be called from outside. Keys go
 * through cleanKey and storable before setProviderKey, so the masked form sent back by the page
 * does not overwrite a real key. Test routes make the audio inside manually and hand it to
 * answerTest, which checks it and plays it in the background.
 */
#include "program/web/speech_routes.h"

#include <algorithm>

#include "program/ai/roles.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/speech/engines.h"
#include "program/speech/local/piper.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/qwen.h"
#include "program/speech/playback.h"
#include "program/speech/synth.h"
#include "program/speech/utterances.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

// Passed both to the engine and to answerTest, so the audio is checked against the words that were
// actually requested.
constexpr std::string_view kTestLine = "Yo. You lost or somethin'?";
constexpr std::string_view kGeminiTestLine = "Yo. You lost or somethin'? This ain't the tourist part of town.";

// Shared by postTTS and postProvider; the second ignores Engine.
struct TTSRequest {
  std::string Engine, Provider, Model, Key;
  // Absent means leave the cloning setting alone, which a plain bool could not tell from false.
  std::optional<bool> Cloning;
  static constexpr auto jsonFields() {
    return std::tuple{field("engine", &TTSRequest::Engine), field("provider", &TTSRequest::Provider),
                      field("model", &TTSRequest::Model), field("key", &TTSRequest::Key),
                      field("cloning", &TTSRequest::Cloning)};
  }
};

// The optional fields tell absent from empty: without "style" the stored style stays, while an
// empty one clears it. Lang has no such difference and is stored on each save, so a client sends
// it each time.
struct GeminiRequest {
  std::string Key, Model, Lang;
  std::optional<std::string> Style;
  std::optional<std::vector<std::string>> Male, Female;
  bool Use = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("key", &GeminiRequest::Key),   field("model", &GeminiRequest::Model),
                      field("lang", &GeminiRequest::Lang), field("style", &GeminiRequest::Style),
                      field("male", &GeminiRequest::Male), field("female", &GeminiRequest::Female),
                      field("use", &GeminiRequest::Use)};
  }
};

// testProvider reads only Provider and speaks a fixed line; testGemini reads only Voice and Text.
struct VoiceTest {
  std::string Provider, Voice, Text;
  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &VoiceTest::Provider), field("voice", &VoiceTest::Voice),
                      field("text", &VoiceTest::Text)};
  }
};

// A key worth storing: not empty and not the masked form the dashboard shows.
bool storable(const std::string& key) { return !key.empty() && key.find(kMaskedKeyMark) == std::string::npos; }

// Runs inside an updateConfig change. An id that matches no provider changes no entry in the list.
// The ElevenLabs key is held in two places, and both are written here so that they stay equal.
void setProviderKey(Config& c, const std::string& id, const std::string& key) {
  for (auto& p : c.Providers)
    if (p.ID == id) p.APIKey = key;
  if (id == "elevenlabs") c.ElevenlabsKey = key;
}

// Engines for which postTTS reports has_key as true without looking at a provider. A new engine
// that needs no key belongs in this list.
bool keyless(std::string_view engine) {
  return engine == "windows" || engine == "off" || engine == "piper" || engine == "qwen3tts" || engine == "pockettts";
}

void postTTS(Request& request, Reply& reply) {
  TTSRequest body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad request");
  // Saved first: an unknown engine or a failed save ends here with 400, and the status below is
  // gathered only after a successful save.
  if (auto saved = saveTTS(body.Engine, body.Provider, body.Model, body.Key, body.Cloning); !saved)
    return fail(reply, 400, saved.error().message);
  // Read again after the save, so the answer shows the engine and provider in force rather than
  // what the body asked for.
  auto config = C();
  // Turns false only when the provider exists, needs a key and has none; an engine whose provider
  // is not found reports true.
  bool hasKey = true;
  if (!keyless(config->TTSEngine)) {
    auto provider = providerByID(config->TTSProvider);
    hasKey = !(provider && provider->NeedKey && speech::ttsKey(provider->ID).empty());
  }
  writeJSON(reply, Json{{"ok", true},
                        {"engine", config->TTSEngine},
                        {"provider", config->TTSProvider},
                        {"has_key", hasKey},
                        {"piper_ready", speech::piperReady()},
                        {"qwen_ready", speech::qwenInstalled()},
                        {"pocket_ready", speech::pocketInstalled()}});
}

// Stores key, model and cloning for one of two providers without switching the engine; that is
// left to postTTS.
void postProvider(Request& request, Reply& reply) {
  TTSRequest body;
  // Refusing other names here is what lets the model line below treat "not inworld" as ElevenLabs.
  if (!readJSON(request, body) || (body.Provider != "inworld" && body.Provider != "elevenlabs"))
    return fail(reply, 400, "provider: inworld or elevenlabs");
  std::string key = ai::cleanKey(body.Key);
  std::string model(trimSpace(body.Model));
  auto saved = updateConfig([&](Config& c) {
    // An empty or masked key leaves the stored one as it is, so the page can save a model without
    // the key being typed again.
    if (storable(key)) setProviderKey(c, body.Provider, key);
    if (!model.empty()) (body.Provider == "inworld" ? c.InworldModel : c.ElevenlabsModel) = model;
    if (body.Cloning) c.VoiceCloning = *body.Cloning;
  });
  if (answeredUnsaved(reply, saved)) return;
  writeJSON(reply, Json{{"ok", true}});
}

// Plays a test line of text beside the handler and answers its length; an engine error, or audio that
// cannot be that line, is a bad gateway.
void answerTest(Reply& reply, const Result<speech::PCM>& audio, std::string_view text) {
  // Engine errors answer 502 rather than 400, because the request was fine and the speech source
  // behind it was not.
  if (!audio) return fail(reply, 502, audio.error().message);
  if (auto fit = speech::checkLineAudio(*audio, text); !fit) return fail(reply, 502, fit.error().message);
  // The background job outlives this handler and the audio it refers to, so the job shares
  // ownership of its own copy.
  auto pcm = std::make_shared<const speech::PCM>(*audio);
  // The volume is read now and travels with the job; a later change does not affect this playback.
  double gain = C()->Volume;
  (void)Program::current().background().submit(
      "playTest", [pcm, gain](std::stop_token stop) { speech::playTest(*pcm, gain, stop); });
  // Sent without waiting for the playback, so the page learns the length while the line may still
  // be sounding.
  writeJSON(reply, Json{{"seconds", pcm->duration()}});
}

// An unreadable body leaves Provider empty and so ends in the same error as an unknown name, sent
// as 502 through answerTest.
void testProvider(Request& request, Reply& reply) {
  VoiceTest body;
  (void)readJSON(request, body);
  auto config = C();
  // The return type is spelled out so that the speech results and the plain error at the end
  // convert to one type.
  auto audio = manually([&]() -> Result<speech::PCM> {
    if (body.Provider == "inworld")
      return speech::inworldSpeech(std::string(kTestLine), speech::inworldVoices(true).front(), nullptr, *config);
    if (body.Provider == "elevenlabs")
      return speech::elevenLabsSpeech(std::string(kTestLine), speech::elevenLabsVoices(true).front(), nullptr, *config);
    // Qualified, because the unqualified fail in this namespace is the one that writes a reply.
    return corvane::fail("provider: inworld or elevenlabs");
  });
  answerTest(reply, audio, kTestLine);
}

// Tells only whether a key exists, not the key itself. The settings are sent whether or not Gemini
// is the engine in use; "active" tells the two cases apart.
void getGemini(Request&, Reply& reply) {
  auto config = C();
  Json voices = Json::array();
  for (const auto& v : speech::geminiVoices())
    voices.push_back({{"name", std::string(v.name)}, {"desc", std::string(v.desc)}, {"male", v.male}});
  writeJSON(reply, Json{{"has_key", !speech::ttsKey("gemini_tts").empty()},
                        {"model", speech::geminiModel(*config)},
                        {"models", speech::geminiModels()},
                        {"lang", config->GeminiTTSLang},
                        {"style", config->GeminiTTSStyle},
                        {"male", speech::geminiPool(true, *config)},
                        {"female", speech::geminiPool(false, *config)},
                        {"voices", voices},
                        {"active", config->TTSEngine == "gemini"}});
}

// Trims each name and drops those geminiVoiceOK refuses, keeping order and duplicates. If none
// passes the result is empty, and postGemini stores that empty list.
std::vector<std::string> validVoices(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const auto& n : names)
    if (std::string name(trimSpace(n)); speech::geminiVoiceOK(name)) kept.push_back(name);
  return kept;
}

void postGemini(Request& request, Reply& reply) {
  GeminiRequest body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad request");
  // Cleaned once up front, so the missing-key check and the save below judge the same text.
  std::string key = ai::cleanKey(body.Key);
  std::string model(trimSpace(body.Model));
  // Speaking with Gemini without a key would leave every person silent.
  if (body.Use && !storable(key) && speech::ttsKey("gemini_tts").empty())
    return fail(reply, 400, "Gemini needs its API key first: paste it in the Key field");
  auto saved = updateConfig([&](Config& c) {
    if (storable(key)) setProviderKey(c, "gemini_tts", key);
    if (!model.empty()) c.GeminiTTSModel = model;
    c.GeminiTTSLang = std::string(trimSpace(body.Lang));
    if (body.Style) c.GeminiTTSStyle = std::string(trimSpace(*body.Style));
    if (body.Male) c.GeminiMaleVoices = validVoices(*body.Male);
    if (body.Female) c.GeminiFemaleVoices = validVoices(*body.Female);
    // Without "use" the settings are saved but the current engine goes on speaking. Engine and
    // provider change together, as in saveTTS, so that key lookups by provider fit the engine.
    if (body.Use) {
      c.TTSEngine = "gemini";
      c.TTSProvider = "gemini_tts";
    }
  });
  if (answeredUnsaved(reply, saved)) return;
  writeJSON(reply, Json{{"ok", true}});
}

void testGemini(Request& request, Reply& reply) {
  VoiceTest body;
  (void)readJSON(request, body);
  std::string text = speech::lineText(trimSpace(body.Text));
  // Tested after lineText, so a text that lineText reduces to nothing also gets the built-in line.
  if (text.empty()) text = kGeminiTestLine;
  auto config = C();
  auto audio = manually([&] { return speech::geminiSpeech(text, body.Voice, nullptr, *config); });
  // Passes the text that was spoken, not the one in the body, since the length check must fit the
  // actual words.
  answerTest(reply, audio, text);
}

// An empty field means keep the current value, so either setting can be sent alone.
struct QwenSettings {
  std::string Model, Language;
  static constexpr auto jsonFields() {
    return std::tuple{field("model", &QwenSettings::Model), field("language", &QwenSettings::Language)};
  }
};

struct PiperVoices {
  std::vector<std::string> Voices;
  static constexpr auto jsonFields() { return std::tuple{field("voices", &PiperVoices::Voices)}; }
};

void qwenStatusRoute(Request&, Reply& reply) { writeJSON(reply, speech::qwenStatus()); }

void qwenInstallRoute(Request& request, Reply& reply) {
  // An install that cannot start answers 409. Otherwise the current status is returned, so the
  // page reads the same form as from the GET route.
  if (auto started = speech::installQwen(); !started) return fail(reply, 409, started.error().message);
  qwenStatusRoute(request, reply);
}

// A model name with "1.7" in it is the larger model; any other name the smaller one.
std::string qwenModelOf(std::string_view model) {
  // "qwen-1.7B" gives "1.7B"; "large" gives "0.6B", because only the digits are looked for.
  return model.find("1.7") != std::string_view::npos ? "1.7B" : "0.6B";
}

void qwenSettingsRoute(Request& request, Reply& reply) {
  QwenSettings body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad request");
  // A copy of the old model, compared after the update with the value in force. Sending the same
  // model again, or only a language, therefore leaves the server running.
  std::string before = C()->Qwen3ttsModel;
  std::string model(trimSpace(body.Model));
  std::string language(trimSpace(body.Language));
  auto saved = updateConfig([&](Config& c) {
    if (!model.empty()) c.Qwen3ttsModel = qwenModelOf(model);
    if (!language.empty()) c.Qwen3ttsLanguage = language;
  });
  // The supervisor starts the server again with the new model.
  if (C()->Qwen3ttsModel != before) {
    speech::stopQwen();
    speech::qwenResetExits(false);
  }
  // Comes after the restart step because a change is in force even when writing the file failed,
  // so the server has to follow it either way.
  if (answeredUnsaved(reply, saved)) return;
  qwenStatusRoute(request, reply);
}

// Only stops the server and resets its exit record; starting it again is the supervisor's work, so
// the status returned here may still show it down.
void qwenRestartRoute(Request& request, Reply& reply) {
  speech::stopQwen();
  speech::qwenResetExits(true);
  qwenStatusRoute(request, reply);
}

void piperStatusRoute(Request&, Reply& reply) { writeJSON(reply, speech::piperStatus()); }

void piperInstallRoute(Request& request, Reply& reply) {
  PiperVoices body;
  (void)readJSON(request, body);  // an unreadable body installs the starter voices
  // "ok" means the install was started, not that the voices are ready; the GET route reports how
  // things stand.
  if (auto started = speech::installPiper(body.Voices); !started) return fail(reply, 409, started.error().message);
  writeJSON(reply, Json{{"ok", true}});
}

}  // namespace

Result<void> saveTTS(const std::string& engine, const std::string& provider, const std::string& model,
                     const std::string& key, std::optional<bool> cloning) {
  // Checked before anything is written, so an unknown name changes nothing. "off" is accepted
  // beside the listed engines.
  bool known = engine == "off" || std::find(std::begin(speech::kTTSEngines), std::end(speech::kTTSEngines), engine) !=
                                      std::end(speech::kTTSEngines);
  if (!known) return corvane::fail("unknown voice engine " + quote(engine));
  std::string trimmedModel(trimSpace(model));
  std::string cleaned = ai::cleanKey(key);
  auto saved = updateConfig([&](Config& c) {
    c.TTSEngine = engine;
    // An empty model keeps the engine's stored one, so switching engines back and forth does not
    // lose earlier choices.
    auto setModel = [&](std::string& target) {
      if (!trimmedModel.empty()) target = trimmedModel;
    };
    // Each engine stores its model in its own field. An accepted engine without a branch here,
    // such as "off", leaves the provider and the models as they were.
    if (engine == "gemini") {
      c.TTSProvider = "gemini_tts";
      setModel(c.GeminiTTSModel);
    } else if (engine == "openai") {
      // The one engine for which the caller names the provider; an empty name keeps the current
      // one.
      if (!provider.empty()) c.TTSProvider = provider;
      setModel(c.TTSModel);
    } else if (engine == "inworld") {
      c.TTSProvider = "inworld";
      setModel(c.InworldModel);
    } else if (engine == "qwen3tts") {
      c.TTSProvider = "qwen3tts";
      if (!trimmedModel.empty()) c.Qwen3ttsModel = qwenModelOf(trimmedModel);
    } else if (engine == "pockettts") {
      c.TTSProvider = "pockettts";
    } else if (engine == "elevenlabs") {
      c.TTSProvider = "elevenlabs";
      setModel(c.ElevenlabsModel);
    }
    if (cloning) c.VoiceCloning = *cloning;
    // Has to follow the branches, because TTSProvider now names the provider just chosen: engine
    // "gemini" with a new key stores that key under "gemini_tts".
    if (storable(cleaned)) setProviderKey(c, c.TTSProvider, cleaned);
  });
  if (!saved) return corvane::fail("the change was not saved to config.json: " + saved.error().message);
  return {};
}

// None of these paths lies under /api/v1/, so behind siteHandler the POST routes run with the
// dashboard's audio hold raised and are closed to pages from kModOrigin.
void speechRoutes(Routes& routes) {
  routes.handle("POST /api/tts", postTTS);
  routes.handle("POST /api/voices/provider", postProvider);
  routes.handle("POST /api/voices/provider/test", testProvider);
  routes.handle("GET /api/voices/gemini", getGemini);
  routes.handle("POST /api/voices/gemini", postGemini);
  routes.handle("POST /api/voices/gemini/test", testGemini);
  routes.handle("GET /api/fw/qwen3tts", qwenStatusRoute);
  routes.handle("POST /api/fw/qwen3tts/install", qwenInstallRoute);
  routes.handle("POST /api/fw/qwen3tts/settings", qwenSettingsRoute);
  routes.handle("POST /api/fw/qwen3tts/restart", qwenRestartRoute);
  routes.handle("GET /api/fw/piper", piperStatusRoute);
  routes.handle("POST /api/fw/piper/install", piperInstallRoute);
}

}  // namespace corvane::web
