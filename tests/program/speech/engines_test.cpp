// The hosted speech engines against the model test server: real audio back in each wire format, the
// requests they send, and their failures (4xx, 5xx, not JSON, bad base64, time-out, dropped connection).
#include "program/speech/engines.h"
#include "program/speech/tone.h"

#include "program/speech/engine_http.h"

#include "program/speech/synth.h"
#include "program/speech/wav.h"
#include "program/speech/voices_port.h"
#include "program/base/port.h"
#include "program/ai/calllog.h"

#include <atomic>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include "tests/program/speech/synth_fixture.h"
#include "tests/support/wait.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

class Engines : public test::SynthFixture {
 protected:
  Result<PCM> speak(const std::string& engine, const std::string& text, const std::string& voice = "",
                    const toneDef* tone = nullptr) {
    auto config = C();
    if (engine == "openai") return openAISpeech(text, voice, tone, *config);
    if (engine == "elevenlabs") return elevenLabsSpeech(text, voice, tone, *config);
    if (engine == "elevenlabs timed")
      return elevenLabsTimed("el-key-0123456789", "v1", elevenLabsBody(text, tone, "eleven_flash_v2_5"));
    if (engine == "elevenlabs plain") {
      Config plain = *config;
      plain.Visemes = false;
      return elevenLabsSpeech(text, voice, tone, plain);
    }
    if (engine == "inworld") return inworldSpeech(text, voice, tone, *config);
    return geminiSpeech(text, voice, tone, *config);
  }
};

constexpr const char* kEngines[] = {"openai", "elevenlabs timed", "elevenlabs plain", "inworld", "gemini"};

TEST_F(Engines, EachEngineReturnsTheSpokenLineAsAudio) {
  struct Case {
    const char* engine;
    const char* path;
    int rate;
    bool words;
  } cases[] = {{"openai", "/v1/audio/speech", 22050, false},
               {"elevenlabs", "/eleven/v1/text-to-speech/pNInz6obpgDQGcFmaJgB/with-timestamps", 22050, true},
               {"inworld", "/inworld/tts/v1/voice", 22050, true},  // a WAV reply keeps its own rate
               {"gemini", "/gemini/v1beta/models/gemini-3.8-flash-tts:generateContent", 22050, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    auto audio = speak(c.engine, "Meet me by the old pier at nine");
    ASSERT_TRUE(audio) << audio.error().message;
    EXPECT_EQ(audio->Rate, c.rate);
    // Eight words of espeak-ng speech last well over a second.
    EXPECT_GT(audio->duration(), 1.0);
    EXPECT_EQ(lastRequest().path, c.path);
    if (c.words) {
      ASSERT_EQ(audio->Words.size(), 8u);
      EXPECT_EQ(audio->Words.front().Text, "Meet");
      EXPECT_EQ(audio->Words.back().Text, "nine");
      EXPECT_LT(audio->Words.front().End, audio->Words.back().Start);
    } else {
      EXPECT_TRUE(audio->Words.empty());
    }
  }
}

TEST_F(Engines, FailuresComeBackInTheEnginesWords) {
  // Long enough that a loaded machine answers the other cases in time; the time-out case waits 3 s.
  engineLimits().timeout = 1200ms;
  struct Case {
    const char* name;
    Json rule;
    // Per engine, in kEngines order, the start of the expected error; nullptr where the reply is audio
    // to that engine (raw samples can be any bytes) or the rule does not apply.
    std::array<const char*, 5> error;
  } cases[] = {
      {"4xx",
       {{"status", 401}, {"reply", "invalid key"}},
       {"HTTP 401: ", "HTTP 401: ", "HTTP 401: ", "HTTP 401: ", "HTTP 401: "}},
      {"4xx echoing the keys",
       {{"status", 403},
        {"reply", "bad key sk-openai-0123456789 el-key-0123456789 aW53b3JsZC1rZXk= gm-key-0123456789"}},
       {"HTTP 403: ", "HTTP 403: ", "HTTP 403: ", "HTTP 403: ", "HTTP 403: "}},
      {"5xx",
       {{"status", 503}, {"reply", "overloaded"}},
       {"HTTP 503: ", "HTTP 503: ", "HTTP 503: ", "HTTP 503: ", "HTTP 503: "}},
      {"not JSON",
       {{"body", "<html>busy</html>"}},
       {"not a WAV file", "ElevenLabs returned no timed audio", nullptr, "Inworld returned no audio",
        "Gemini returned something that isn't JSON"}},
      {"bad base64",
       {{"bad_base64", true}},
       {nullptr, "illegal base64 data at input byte", nullptr, "illegal base64 data at input byte",
        "illegal base64 data at input byte"}},
      {"no audio",
       {{"no_audio", true}},
       {nullptr, "ElevenLabs returned no timed audio", nullptr, "Inworld returned no audio",
        "Gemini returned no audio"}},
      {"time-out", {{"delay_ms", 3000}}, {"POST ", "POST ", "POST ", "POST ", "POST "}},
      {"dropped", {{"drop", true}}, {"POST ", "POST ", "POST ", "POST ", "POST "}},
  };
  for (const auto& c : cases) {
    for (std::size_t e = 0; e < std::size(kEngines); ++e) {
      if (!c.error[e]) continue;
      SCOPED_TRACE(std::string(c.name) + " " + kEngines[e]);
      server.setScript({{"rules", Json::array({c.rule})}});
      auto audio = speak(kEngines[e], "Hello there");
      ASSERT_FALSE(audio);
      EXPECT_TRUE(audio.error().message.starts_with(c.error[e])) << audio.error().message;
      // The engine's key never shows in an error, even when the service echoes it.
      const char* keys[] = {"sk-openai-0123456789", "el-key-0123456789", "el-key-0123456789",
                            "aW53b3JsZC1rZXk=", "gm-key-0123456789"};
      EXPECT_EQ(audio.error().message.find(keys[e]), std::string::npos) << audio.error().message;
    }
  }
}

// An answer longer than the limit is refused whole, never handed on cut (its cut end would play as a
// line of its own length); one within the limit is the body.
TEST_F(Engines, AnAnswerPastTheLimitIsRefusedNotCut) {
  server.setScript({{"rules", Json::array({{{"path", "/limit"}, {"body", std::string(5000, 'w')}}})}});
  struct Case {
    std::size_t limit;
    const char* error;
  } cases[] = {{1000, "the speech service's answer is larger than 1000 bytes"}, {5000, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    platform::HttpRequest request;
    request.method = "POST";
    request.url = server.url("/limit/v1/audio/speech");
    request.body = "{}";
    auto answer = engineRequest(request, "", c.limit);
    if (c.error) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().message, c.error);
    } else {
      ASSERT_TRUE(answer) << answer.error().message;
      EXPECT_EQ(answer->size(), 5000u);
    }
  }
}

// A voice for a program that stops is never heard: a speech service that does not answer holds up
// neither the line nor the end of the program.
TEST_F(Engines, ARequestEndsWhenTheProgramStops) {
  server.setScript({{"rules", Json::array({{{"path", "/slow"}, {"delay_ms", 600'000}}})}});
  std::atomic<bool> done{false};
  Result<std::string> answer;
  std::jthread call([&] {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = server.url("/slow/v1/audio/speech");
    request.body = "{}";
    answer = engineRequest(request, "");
    done = true;
  });
  ASSERT_TRUE(corvane::test::waitUntil([&] { return server.requestCount() > 0; }));
  EXPECT_FALSE(done);
  program.requestStop();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return done.load(); })) << "the request outlived the program's stop";
  call.join();
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().message.find(platform::kHttpCancelled), std::string::npos) << answer.error().message;
}

TEST_F(Engines, ElevenLabsFallsBackToThePlainRequestOnlyAfterAFaultThatIsNotA4xx) {
  struct Case {
    Json timedRule;
    bool succeeds;
  } cases[] = {{{{"status", 500}}, true},  {{{"drop", true}}, true},       {{{"status", 429}}, false},
               {{{"status", 400}}, false}, {{{"body", "not json"}}, true}, {{{"bad_base64", true}}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timedRule.dump());
    server.clearRequests();
    Json rule = c.timedRule;
    rule["api"] = "elevenlabs_timed";
    server.setScript({{"rules", Json::array({rule})}});
    auto audio = speak("elevenlabs", "Hold on a second");
    EXPECT_EQ(bool(audio), c.succeeds);
    std::size_t plain = 0;
    for (const auto& r : server.requests()) plain += r.api == "elevenlabs_speech";
    EXPECT_EQ(plain, c.succeeds ? 1u : 0u);
    if (c.succeeds) {
      EXPECT_EQ(server.requests().back().api, "elevenlabs_speech");
      EXPECT_EQ(server.requests().back().target,
                "/eleven/v1/text-to-speech/pNInz6obpgDQGcFmaJgB?output_format=pcm_22050");
      EXPECT_GT(audio->duration(), 0.5);
      EXPECT_TRUE(audio->Words.empty());
    }
  }
}

TEST_F(Engines, RequestBodiesCarryTheToneByEngineAndModel) {
  toneDef fast = toneOf("angry");
  fast.Rate = 1.5;
  fast.Stability = 0.2;
  fast.Style = 0.7;
  fast.Direction = "hard and clipped, barely holding back";
  fast.Inworld = "[angry]";

  // OpenAI: instructions only for gpt-4o models.
  Config config = *C();
  config.TTSModel = "gpt-4o-mini-tts";
  Json body = openAISpeechBody("Hi", "", &fast, config);
  EXPECT_EQ(body["voice"], "alloy");
  EXPECT_EQ(body["response_format"], "wav");
  EXPECT_EQ(body["instructions"].get<std::string>(),
            "A street-level Vice City local in GTA VI, talking, not performing. Delivery: hard and clipped, barely "
            "holding back. Never bright, chirpy or customer-service cheerful unless that is the delivery.");
  config.TTSModel = "tts-1";
  EXPECT_FALSE(openAISpeechBody("Hi", "onyx", &fast, config).contains("instructions"));

  // ElevenLabs: voice settings by model family; the rate kept to 0.7 ... 1.2.
  Json flash = elevenLabsBody("Hi", &fast, "eleven_flash_v2_5");
  EXPECT_EQ(flash["voice_settings"], Json({{"stability", 0.2},
                                           {"similarity_boost", 0.8},
                                           {"style", 0.7},
                                           {"use_speaker_boost", true},
                                           {"speed", 1.2}}));
  fast.Rate = 0.5;
  EXPECT_EQ(elevenLabsBody("Hi", &fast, "eleven_flash_v2_5")["voice_settings"]["speed"], 0.7);
  Json v3 = elevenLabsBody("Hi", &fast, "eleven_v3");
  EXPECT_EQ(v3["text"], "[hard and clipped] Hi");
  EXPECT_EQ(v3["voice_settings"], Json({{"stability", 0.0}, {"similarity_boost", 0.8}}));
  fast.Direction = "whispered";
  EXPECT_EQ(elevenLabsBody("Hi", &fast, "eleven_v3")["text"], "[whispered] Hi");
  EXPECT_FALSE(elevenLabsBody("Hi", nullptr, "eleven_v3").contains("voice_settings"));

  // Inworld: the tag before the text; a rate of exactly 1 sends no speaking rate.
  Json inworld = inworldBody("Hi", "", &fast, *C());
  EXPECT_EQ(inworld["text"], "[angry] Hi");
  EXPECT_EQ(inworld["voiceId"], "Dennis");
  EXPECT_EQ(inworld["audioConfig"]["speakingRate"], 0.5);
  EXPECT_EQ(inworld["timestampType"], "WORD");
  fast.Rate = 1;
  EXPECT_FALSE(inworldBody("Hi", "Sarah", &fast, *C())["audioConfig"].contains("speakingRate"));
}

TEST_F(Engines, KeysTravelInEachServicesHeader) {
  updateConfig([](Config& c) {
    for (auto& p : c.Providers)
      if (p.ID == "inworld") p.APIKey = "Basic already-prefixed";
  });
  struct Case {
    const char* engine;
    const char* header;
    const char* value;
  } cases[] = {{"openai", "authorization", "Bearer sk-openai-0123456789"},
               {"elevenlabs", "xi-api-key", "el-key-0123456789"},
               {"inworld", "authorization", "Basic already-prefixed"},
               {"gemini", "x-goog-api-key", "gm-key-0123456789"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(speak(c.engine, "Hey"));
    EXPECT_EQ(lastRequest().header(c.header), c.value) << c.engine;
  }
  EXPECT_EQ(inworldAuthorization("abc"), "Basic abc");
}

TEST_F(Engines, MissingKeysAndProvidersAreNamed) {
  updateConfig([](Config& c) {
    for (auto& p : c.Providers) p.APIKey.clear();
    c.ElevenlabsKey.clear();
  });
  struct Case {
    const char* engine;
    const char* error;
  } cases[] = {{"openai", "no API key for openai speech"},
               {"elevenlabs", "no ElevenLabs API key (API Keys page)"},
               {"inworld", "no Inworld API key (API Keys page)"},
               {"gemini", "no Gemini API key (Voices & Cloning > Gemini, or API Keys)"}};
  for (const auto& c : cases) {
    auto audio = speak(c.engine, "Hey");
    ASSERT_FALSE(audio);
    EXPECT_EQ(audio.error().message, c.error);
  }
  EXPECT_EQ(server.requestCount(), 0u);
  updateConfig([](Config& c) { c.TTSProvider = "nowhere"; });
  EXPECT_EQ(speak("openai", "Hey").error().message, "unknown TTS provider nowhere");
  // The ElevenLabs key of the configuration stands in for an empty provider key.
  updateConfig([](Config& c) { c.ElevenlabsKey = "el-config-key-0001"; });
  ASSERT_TRUE(speak("elevenlabs", "Hey"));
  EXPECT_EQ(lastRequest().header("xi-api-key"), "el-config-key-0001");
}

TEST_F(Engines, InworldWordsAndVisemesIgnoreIndexesOutsideTheWords) {
  PCM wav;
  wav.Rate = 16000;
  wav.Data.assign(1600, 100);
  Json reply = {{"audioContent", base64Encode(makeWAV(wav))},
                {"timestampInfo",
                 {{"wordAlignment",
                   {{"words", {"one", "two", "three"}},
                    {"wordStartTimeSeconds", {0.0, 0.2}},
                    {"wordEndTimeSeconds", {0.1, 0.3, 0.5}},
                    {"phoneticDetails",
                     {{{"wordIndex", 0},
                       {"phones", {{{"visemeSymbol", "aei"}}, {{"visemeSymbol", ""}}, {{"visemeSymbol", "o"}}}}},
                      {{"wordIndex", -1}, {"phones", {{{"visemeSymbol", "x"}}}}},
                      {{"wordIndex", 2}, {"phones", {{{"visemeSymbol", "x"}}}}},
                      {{"wordIndex", 1}, {"phones", {{{"visemeSymbol", "bmp"}}}}}}}}}}}};
  auto pcm = inworldAudio(reply.dump());
  ASSERT_TRUE(pcm) << pcm.error().message;
  EXPECT_EQ(pcm->Rate, 16000);       // a WAV keeps its own rate
  ASSERT_EQ(pcm->Words.size(), 2u);  // the shortest list bounds the words
  EXPECT_EQ(pcm->Words[0].Visemes, (std::vector<std::string>{"aei", "o"}));
  EXPECT_EQ(pcm->Words[1].Visemes, (std::vector<std::string>{"bmp"}));
  // Raw bytes are 24,000 Hz samples; an odd trailing byte is dropped.
  auto raw = inworldAudio(Json{{"audioContent", base64Encode(std::string("\x01\x00\x02\x00\x03", 5))}}.dump());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->Rate, 24000);
  EXPECT_EQ(raw->Data, (std::vector<std::int16_t>{1, 2}));
}

TEST_F(Engines, ElevenLabsWordsFromCharacters) {
  Json alignment = {{"characters", {"H", "i", " ", " ", "y", "o", "u", "!", "x"}},
                    {"character_start_times_seconds", {0.0, 0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6}},
                    {"character_end_times_seconds", {0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7}}};
  auto words = wordsFromCharacters(alignment);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].Text, "Hi");
  EXPECT_DOUBLE_EQ(words[0].Start, 0.0);
  EXPECT_DOUBLE_EQ(words[0].End, 0.2);
  EXPECT_EQ(words[1].Text, "you!");  // the ninth character has no times and is ignored
  EXPECT_DOUBLE_EQ(words[1].Start, 0.3);
  EXPECT_DOUBLE_EQ(words[1].End, 0.7);
}

TEST_F(Engines, GeminiRetriesA400InThePlainFormAndNamesAFinishReason) {
  updateConfig([](Config& c) { c.GeminiTTSStyle = "calm"; });
  server.setScript({{"rules", Json::array({{{"match", "speech_metadata"}, {"status", 400}}})}});
  auto audio = speak("gemini", "  Over here  ", "kore");
  ASSERT_TRUE(audio) << audio.error().message;
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  Json styled = requests[0].json(), plain = requests[1].json();
  EXPECT_EQ(styled["contents"][0]["parts"][0], Json({{"text", "Over here"}, {"speech_metadata", {{"style", "calm"}}}}));
  EXPECT_EQ(styled["generationConfig"]["speechConfig"]["voiceConfig"], Json({{"voice", "kore"}}));
  EXPECT_EQ(plain["contents"][0]["parts"][0], Json({{"text", "Say it like this (calm): Over here"}}));
  EXPECT_EQ(plain["generationConfig"]["speechConfig"],
            Json({{"voiceConfig", {{"prebuiltVoiceConfig", {{"voiceName", "kore"}}}}}, {"languageCode", "en-US"}}));

  // An unknown voice becomes Puck; no style and no direction send no metadata.
  updateConfig([](Config& c) { c.GeminiTTSStyle = ""; });
  server.setScript({{"rules", Json::array({{{"finish_reason", "SAFETY"}}})}});
  auto refused = speak("gemini", "Hey", "Nobody");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Gemini made no audio (SAFETY)");
  Json sent = lastRequest().json();
  EXPECT_FALSE(sent["contents"][0]["parts"][0].contains("speech_metadata"));
  EXPECT_EQ(sent["generationConfig"]["speechConfig"]["voiceConfig"]["voice"], "Puck");
  server.setScript({{"rules", Json::array({{{"finish_reason", "STOP"}}})}});
  EXPECT_EQ(speak("gemini", "Hey").error().message, "Gemini returned no audio");
  EXPECT_EQ(speak("gemini", "   ").error().message, "nothing to say");
}

TEST_F(Engines, GeminiAudioRatesAndVoiceTable) {
  struct Case {
    const char* mime;
    int rate;
  } cases[] = {{"audio/L16;codec=pcm;rate=16000", 16000}, {"audio/L16;rate=0", 24000}, {"audio/L16", 24000}};
  for (const auto& c : cases) {
    auto pcm = geminiAudio(std::string(4, '\0'), c.mime);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->Rate, c.rate) << c.mime;
  }
  EXPECT_EQ(geminiVoices().size(), 30u);
  for (auto name : {"puck", "KORE", "voice_123abc", " Charon "}) EXPECT_TRUE(geminiVoiceOK(name)) << name;
  for (auto name : {"Nobody", "", "voice"}) EXPECT_FALSE(geminiVoiceOK(name)) << name;
  Config config = *C();
  config.GeminiMaleVoices = {"Nobody", "Elvis"};
  EXPECT_EQ(geminiPool(true, config).size(), 16u);
  config.GeminiFemaleVoices = {"kore", "Nobody", "voice_x"};
  EXPECT_EQ(geminiPool(false, config), (std::vector<std::string>{"kore", "voice_x"}));
}

}  // namespace
}  // namespace corvane::speech

namespace corvane::speech {
namespace {

TEST_F(Engines, ElevenLabsClonesFromAtMostEightReadableFiles) {
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) {
    auto path = folder / fmt::format("ref{}.wav", i);
    if (i != 3) std::ofstream(path, std::ios::binary) << "RIFF-bytes-" << i;  // ref3 cannot be read
    files.push_back(path.string());
  }
  server.setScript({{"rules", Json::array({{{"api", "elevenlabs_clone"}, {"voice_id", "el-clone-7"}}})}});
  auto id = elevenClone("Rosa (pc:rosa)", files);
  ASSERT_TRUE(id) << id.error().message;
  EXPECT_EQ(*id, "el-clone-7");
  auto r = lastRequest();
  EXPECT_EQ(r.path, "/eleven/v1/voices/add");
  EXPECT_EQ(r.header("xi-api-key"), "el-key-0123456789");
  EXPECT_TRUE(r.header("content-type").starts_with("multipart/form-data; boundary="));
  for (int i : {0, 1, 2, 4, 5, 6, 7, 8})
    EXPECT_NE(r.body.find(fmt::format("filename=\"ref{}.wav\"", i)), std::string::npos) << i;
  EXPECT_EQ(r.body.find("filename=\"ref9.wav\""), std::string::npos);
  EXPECT_NE(r.body.find("Cloned by Corvane from GTA VI reference audio"), std::string::npos);
  auto record = ai::listCalls().back();
  EXPECT_EQ(record->Role, "voice_clone");
  EXPECT_EQ(record->Input, "8 files");
  EXPECT_EQ(record->Response, "el-clone-7");

  EXPECT_EQ(elevenClone("Nobody", {(folder / "missing.wav").string()}).error().message, "no reference files");
  server.setScript({{"rules", Json::array({{{"status", 422}, {"reply", "too short"}}})}});
  auto refused = elevenClone("Rosa", {files[0]});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("HTTP 422: "));
  EXPECT_EQ(ai::listCalls().back()->Error, refused.error().message);
}

// Voices whose reference recordings join into a WAV of the length the case sets.
class JoinedReference final : public VoicesPort {
 public:
  Result<std::pair<std::string, double>> referenceWAV(const std::vector<std::string>&, double most) override {
    EXPECT_EQ(most, 15.0);
    return std::pair<std::string, double>{"RIFFWAVE", seconds};
  }
  double seconds = 0;  // set between the calls, on the test's thread
};

TEST_F(Engines, InworldClonesAndFindsVoices) {
  auto reference = std::make_shared<JoinedReference>();
  portOf<VoicesPort>().replace(reference);
  struct Case {
    double seconds;
    Json rule;
    const char* id;
    const char* error;
  } cases[] = {
      {2.9, Json::object(), nullptr, "only 2.9 s of reference audio (Inworld needs 5-15 s)"},
      {3.0, {{"voice_id", "iw-clone-1"}}, "iw-clone-1", nullptr},
      {6.0,
       {{"status", 403}, {"reply", "permission denied"}},
       nullptr,
       "your Inworld API key can't create voices (it needs Write access to voices: make a key with read/write "
       "access in the Inworld Portal, API Keys). HTTP 403: "},
      {6.0, {{"body", "{}"}}, nullptr, "Inworld didn't return a voice id: {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    reference->seconds = c.seconds;
    server.setScript({{"rules", Json::array({c.rule})}});
    server.clearRequests();
    auto id = inworldClone("Rosa", {"a.wav"});
    if (c.id) {
      ASSERT_TRUE(id) << id.error().message;
      EXPECT_EQ(*id, c.id);
      Json body = lastRequest().json();
      EXPECT_EQ(body["voiceSamples"][0]["audioData"], base64Encode("RIFFWAVE"));
      EXPECT_EQ(body["langCode"], "EN_US");
      EXPECT_EQ(ai::listCalls().back()->Input, "3.0 s reference");
    } else {
      ASSERT_FALSE(id);
      EXPECT_TRUE(id.error().message.starts_with(c.error)) << id.error().message;
    }
    if (c.seconds < 3) {
      EXPECT_EQ(server.requestCount(), 0u);
    }
  }

  server.setScript({{"rules", Json::array({{{"api", "inworld_voices"},
                                            {"voices",
                                             {{{"voiceId", ""}, {"displayName", "Rosa"}},
                                              {{"voiceId", "iw-9"}, {"displayName", "Rosa"}},
                                              {{"voiceId", "iw-10"}, {"displayName", "Rosa"}}}}}})}});
  EXPECT_EQ(inworldFindVoice("Rosa").value_or("?"), "iw-9");
  EXPECT_EQ(inworldFindVoice("rosa").value_or("?"), "");
  EXPECT_EQ(lastRequest().method, "GET");
}

}  // namespace
}  // namespace corvane::speech
