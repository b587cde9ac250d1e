// From a line's audio being ready to its SPEAK at the game's end of the pipe, every area installed as the
// program installs them: the engine's answer read and parsed, the synthesis worker's check, the player's
// wake and checks, the subtitle, the command and the pipe. Twenty lines after one to warm up, each timed on
// its own: min_us, median_us and max_us over them. The voice engine is the model test server, which
// answers at once with a clip; the time starts when its answer starts to go out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio_memory.h"
#include "program/areas.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/speech/playback.h"
#include "program/speech/player.h"
#include "program/speech/utterances.h"
#include "tests/program/link/link_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"

namespace corvane::speech {
namespace {

using Steady = std::chrono::steady_clock;
const std::string kSpeaker = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB1";

struct Street {
  // Every line is a 0.3 s tone at 24 kHz.
  tools::ModelServer server{tools::Json{
      {"rules", tools::Json::array({{{"api", "openai_speech"}, {"clip", {{"rate", 24000}, {"seconds", 0.3}}}}})}}};
  test::LinkHarness link;
  test::RawClient client;
  test::TempFolder folder{"speak-bench"};
  std::int64_t ms = 1000;

  Street() {
    Program& program = Program::current();
    program.setFolder(folder.path());
    loadConfig(folder.path());
    installAreas(program);
    updateConfig([this](Config& c) {
      c.TTSEngine = "openai";
      c.Subtitles = true;
      c.GameVoiceFx = false;
      for (auto& p : c.Providers)
        if (p.ID == "openai") {
          p.BaseURL = server.url("/v1");
          p.APIKey = "sk-bench-0123456789";
        }
    });
    setAudioSystem(std::make_shared<platform::MemoryAudio>([] { return Steady::now().time_since_epoch(); }));
    if (!client.connect(link.pipe())) throw std::runtime_error("no pipe");
    client.send(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})"
                "\n");
    if (!client.awaitServed()) throw std::runtime_error("pipe not served");
    snapshot();
    program.startTask("runSpeech", runSpeech);
  }

  void snapshot() {
    ms += 250;
    test::SnapshotLine snap;
    snap.ms(ms).gameTimer(ms).focused().player(test::SnapPlayer().at(0, 0, 0)).people();
    snap.person(test::SnapPerson(kSpeaker).at(0, 4, 0).heading(180).human().hp(150));
    client.send(snap.line() + "\n");
    const std::int64_t want = ms;
    test::waitUntil([want] {
      auto world = currentWorld();
      return world && world->MS == want;
    });
  }
};

// Says one line and waits for its SPEAK; the time from the engine's answer to the command's arrival, or
// nothing when no SPEAK came.
std::optional<double> speakOnce(Street& s) {
  s.snapshot();
  const auto before = s.server.answerStarted("openai_speech");
  auto line = sayTone(kSpeaker, "Ana", "Right behind you.", "neutral", npcs::npcSnapshot(kSpeaker));
  std::optional<std::string> got;
  while ((got = s.client.nextLine(std::chrono::seconds(10))))
    if (got->starts_with("SPEAK\t" + kSpeaker + "\t1")) break;
  const auto arrived = Steady::now();
  const auto ready = s.server.answerStarted("openai_speech");
  // The line plays out and the player waits for the next one before the next line is said.
  const bool finished = line->done->waitFor(std::chrono::seconds(10));
  while (s.client.nextLine(std::chrono::milliseconds(1))) {
  }
  if (!got || !ready || ready == before || !finished) return std::nullopt;
  return std::chrono::duration<double>(arrived - *ready).count();
}

void BM_AudioReadyToSpeak(benchmark::State& state) {
  Street s;
  if (!speakOnce(s)) return state.SkipWithError("no SPEAK for the first line");
  std::vector<double> took;
  for (auto _ : state) {
    auto seconds = speakOnce(s);
    if (!seconds) {
      state.SkipWithError("no SPEAK for a line");
      break;
    }
    took.push_back(*seconds);
    state.SetIterationTime(*seconds);
  }
  if (took.empty()) return;
  std::sort(took.begin(), took.end());
  state.counters["min_us"] = took.front() * 1e6;
  state.counters["median_us"] = took[took.size() / 2] * 1e6;
  state.counters["max_us"] = took.back() * 1e6;
}
BENCHMARK(BM_AudioReadyToSpeak)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::speech
