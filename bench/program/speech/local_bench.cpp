// The local engines' own cost beyond their servers: a Pocket TTS line and a transcription by the local
// Whisper server, each next to a bare HTTP exchange fetching the same fixed answer from the same loopback
// server; and a 64 MiB download through downloadP (streamed to disk with its SHA-256) next to curl's.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/http_client.h"
#include "program/ai/calllog.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/speech/local/digest.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/stt.h"
#include "program/speech/local/transfer.h"
#include "program/speech/wav.h"
#include "tests/support/temp_folder.h"
#include "tools/speech-standins/file_server.h"

namespace corvane::speech {
namespace {

constexpr std::size_t kBig = 64u << 20;

PCM seconds(double s, int rate) {
  PCM pcm;
  pcm.Rate = rate;
  pcm.Data.assign(static_cast<std::size_t>(s * rate), 1000);
  return pcm;
}

struct Setup {
  test::TempFolder folder{"local-bench"};
  test::TempFolder served{"local-bench-served"};
  tools::FileServer files{served.path()};
  std::string bigDigest;
  DashboardHold hold;

  Setup() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    ai::initCallLog(folder / "logs");
    files.answer("/speak", 200, makeWAV(seconds(3, 24000)), "audio/wav");
    files.answer("/v1/audio/transcriptions", 200, R"({"text": " meet me by the old pier at nine"})");
    std::string big(kBig, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 13));
    test::writeFile(served.path() / "big.bin", big);
    bigDigest = sha256Hex(big);
    updateConfig([&](Config& c) {
      c.PocketttsPort = files.port();
      c.WhisperPort = files.port();
      c.STTProvider = "whisper_local";
    });
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_PocketLine(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    auto audio = pocketSpeak("Meet me by the old pier at nine tonight, and come alone.", "alba");
    if (!audio) state.SkipWithError(audio.error().message.c_str());
    benchmark::DoNotOptimize(audio);
  }
}
BENCHMARK(BM_PocketLine)->UseRealTime();

void BM_PocketBareExchange(benchmark::State& state) {
  auto& s = setup();
  platform::HttpRequest request;
  request.method = "POST";
  request.url = s.files.url("/speak");
  request.headers = {{"Content-Type", "application/json"}};
  request.body = R"({"text":"Meet me by the old pier at nine tonight, and come alone.","voice":"alba"})";
  request.maxBody = 64u << 20;
  for (auto _ : state) {
    auto answer = platform::httpSend(request);
    if (!answer) state.SkipWithError(answer.error().message.c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_PocketBareExchange)->UseRealTime();

void BM_Transcription(benchmark::State& state) {
  setup();
  const PCM audio = seconds(3, 16000);
  for (auto _ : state) {
    auto text = transcribeHint(audio, "Jason, Marco");
    if (!text) state.SkipWithError(text.error().message.c_str());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Transcription)->UseRealTime();

void BM_TranscriptionBareExchange(benchmark::State& state) {
  auto& s = setup();
  MultipartForm form("benchboundary");
  form.field("model", "whisper-1");
  form.field("language", "en");
  form.field("response_format", "json");
  form.file("file", "speech.wav", "audio/wav", makeWAV(seconds(3, 16000)));
  platform::HttpRequest request;
  request.method = "POST";
  request.url = s.files.url("/v1/audio/transcriptions");
  request.headers = {{"Content-Type", form.contentType()}};
  request.body = form.body();
  for (auto _ : state) {
    auto answer = platform::httpSend(request);
    if (!answer) state.SkipWithError(answer.error().message.c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_TranscriptionBareExchange)->UseRealTime();

void BM_DownloadP(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto got = downloadP(s.files.url("/big.bin"), s.folder / "big.bin", "bench", s.bigDigest, {});
    if (!got) state.SkipWithError(got.error().message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_DownloadP)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Curl(benchmark::State& state) {
  auto& s = setup();
  const std::string line =
      "curl -s --noproxy '*' -o '" + (s.folder / "curl.bin").string() + "' '" + s.files.url("/big.bin") + "'";
  for (auto _ : state)
    if (std::system(line.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_Curl)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::speech
