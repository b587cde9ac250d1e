// The synthesis dispatch's own cost per line beyond the engine's answer: a full synthesizeT with the
// Inworld engine (gate, request body, HTTP, base64 and WAV decoding, word timings and visemes, the call
// record) next to a bare HTTP exchange fetching the same reply. The model test server answers with a
// fixed 3 s reply, so the difference is what the program adds to every synthesised line.
#include <benchmark/benchmark.h>

#include "platform/http_client.h"
#include "program/ai/calllog.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/speech/engine_http.h"
#include "program/speech/synth.h"
#include "program/speech/wav.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::speech {
namespace {

std::string fixedReply() {
  PCM pcm;
  pcm.Rate = 24000;
  pcm.Data.assign(3 * 24000, 1000);
  Json words = Json::array(), starts = Json::array(), ends = Json::array(), details = Json::array();
  for (int i = 0; i < 10; ++i) {
    words.push_back("word" + std::to_string(i));
    starts.push_back(0.3 * i);
    ends.push_back(0.3 * i + 0.25);
    details.push_back({{"wordIndex", i}, {"phones", {{{"visemeSymbol", "aei"}}, {{"visemeSymbol", "bmp"}}}}});
  }
  return Json{{"audioContent", base64Encode(makeWAV(pcm))},
              {"timestampInfo",
               {{"wordAlignment",
                 {{"words", words},
                  {"wordStartTimeSeconds", starts},
                  {"wordEndTimeSeconds", ends},
                  {"phoneticDetails", details}}}}}}
      .dump();
}

struct Setup {
  test::TempFolder folder;
  tools::ModelServer server{tools::Json{{"record", false}, {"rules", tools::Json::array({{{"body", fixedReply()}}})}}};
  DashboardHold hold;

  Setup() {
    loadConfig(folder.path());
    ai::initCallLog(folder / "logs");
    updateConfig([&](Config& c) {
      Provider p;
      p.ID = "inworld";
      p.Name = "Inworld";
      p.BaseURL = server.url("/inworld");
      p.APIKey = "aW53b3JsZC1iZW5jaA==";
      p.NeedKey = true;
      p.TTS = true;
      c.Providers = {p};
      c.TTSEngine = "inworld";
    });
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_SynthesizeInworld(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    auto audio = synthesizeT("Meet me by the old pier at nine tonight, and come alone.", "Dennis", "angry", true);
    if (!audio) state.SkipWithError(audio.error().message.c_str());
    benchmark::DoNotOptimize(audio);
  }
}
BENCHMARK(BM_SynthesizeInworld)->UseRealTime();

void BM_BareHttpExchange(benchmark::State& state) {
  auto& s = setup();
  platform::HttpRequest request;
  request.method = "POST";
  request.url = s.server.url("/inworld/tts/v1/voice");
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Basic aW53b3JsZC1iZW5jaA=="}};
  request.body = R"({"text":"Meet me by the old pier at nine tonight, and come alone.","voiceId":"Dennis"})";
  request.maxBody = 64u << 20;
  for (auto _ : state) {
    auto answer = platform::httpSend(request);
    if (!answer) state.SkipWithError(answer.error().message.c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_BareHttpExchange)->UseRealTime();

}  // namespace
}  // namespace corvane::speech
