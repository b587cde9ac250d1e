// Our share of a reply at the prompt's real size, every area installed as the program installs them: a
// crowded street (thirty-two people, the world-knowledge pack, the places around, twenty lines with the
// speaker) and the model test server answering at once. Each repetition is one player line, so that the
// aggregates are the min, median and max over twenty lines:
//   BM_CrowdedLineToRequest  the choice of addressee, the action rules, the variables and the messages
//   BM_CrowdedWholeReply     a whole reply through the local server, up to the line on the utterance queue
//   BM_CrowdedModelExchange  the same request's bytes posted to the server alone: the model's side and the
//                            HTTP exchange, to take from the whole reply
// prompt_bytes is the text of the request's messages.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bench/program/npcs/npc_fill.h"
#include "program/areas.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/dialogue/companions_port.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/points.h"
#include "program/dialogue/prompt_layout.h"
#include "program/dialogue/reply.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/speech/utterances.h"
#include "program/templates/actions_port.h"
#include "program/templates/prompts.h"
#include "tests/program/config/test_models.h"
#include "tests/program/dialogue/crowded_scene.h"
#include "tests/program/web/http_client.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::dialogue {
namespace {

// CORVANE_BENCH_PEOPLE=N: the store also holds N full people nobody in the street knows, to see how the
// prompt's building grows with the store.
int storePeople() {
  const char* n = std::getenv("CORVANE_BENCH_PEOPLE");
  return n ? std::max(0, std::atoi(n)) : 0;
}

struct Street {
  test::TempFolder folder{"crowded-bench"};
  tools::ModelServer server{tools::Json{{"record", false}}};
  DashboardHold hold;
  std::string lastRequest;

  Street() {
    Program& program = Program::current();
    program.setFolder(folder.path());
    loadConfig(folder.path());
    installAreas(program);
    templates::loadPrompts();
    updateConfig([&](Config& c) {
      c.PlayerName = "Jason";
      c.SpeakerFollowUps = 0;
      c.DecisionMoods = false;
      c.UseDecisions = false;
      c.TTSEngine = "off";
      c.Providers = {corvane::test::chatProvider("bench", "Bench", server.url("/v1"), "sk-bench-0123456789")};
      c.Roles = {{"default", corvane::test::modelRole("bench", "bench-model")}};
    });
    server.addRule({{"api", "chat"}, {"reply", "THOUGHT: Fine.\nIt's open till late, come on.\nTONE: happy"}});
    npcs::bench::fillStore(storePeople(), true);
    crowd::fill();
  }

  // Takes the lines handed to the utterance queue, so that it never fills and drops the next ones.
  void drain() {
    while (speech::takeNextLine(Duration::zero(), {})) {
    }
  }

  // One request as the program sent it, kept from a recording server of its own.
  std::string requestBody() {
    tools::ModelServer recording;
    server.addRule({{"api", "chat"}, {"reply", "Sure.\nTONE: happy"}});
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("bench", "Bench", recording.url("/v1"), "sk-bench-0123456789")};
    });
    npcRespond(crowd::speaker(), "player", trigger(0), 0);
    drain();
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("bench", "Bench", server.url("/v1"), "sk-bench-0123456789")};
    });
    for (const auto& r : recording.requests())
      if (r.api == "chat") return r.body;
    return {};
  }

  // Each line differs, so that no repeat check sends it back.
  static std::string trigger(long n) {
    return fmt::format("Jason says to you: \"{} (that's the {}th time I ask)\"", crowd::kLine, n);
  }

  // The model's answer to line n: made-up words drawn by n, so that no two answers look alike to the
  // repeat guard, which would otherwise ask the model again and drop the line.
  void answerFor(long n) {
    static constexpr std::string_view kSyllables[] = {"ba", "ko", "mi", "ru", "se", "ta", "lo", "ne",
                                                      "pi", "du", "ga", "fo", "ve", "zi", "ha", "jo"};
    std::string line = "Well";
    std::uint64_t x = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull + 1;
    for (int i = 0; i < 7; ++i) {
      x ^= x >> 31;
      x *= 0xBF58476D1CE4E5B9ull;
      line += ' ';
      for (int k = 0; k < 3; ++k) line += kSyllables[(x >> (20 + 4 * k)) & 15];
    }
    server.setScript(tools::Json{
        {"record", false},
        {"rules", tools::Json::array({{{"api", "chat"}, {"reply", "THOUGHT: Fine.\n" + line + ".\nTONE: happy"}}})}});
  }
};

Street& street() {
  static Street s;
  return s;
}

double promptBytes(const tools::Json& body) {
  return body.contains("messages") ? static_cast<double>(crowd::promptText(body["messages"]).size()) : 0;
}

void lineStatistics(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void BM_CrowdedLineToRequest(benchmark::State& state) {
  auto& s = street();
  static long n = 0;
  for (auto _ : state) {
    auto chosen = selectTarget(crowd::kLine);
    ReplyContext c;
    c.speaker = crowd::speaker();
    c.target = "player";
    c.trigger = Street::trigger(++n);
    c.world = currentWorld();
    c.ped = *c.world->ped(c.speaker);
    c.npc = npcs::npcSnapshot(c.speaker);
    c.config = C();
    c.targetName = "Jason";
    c.role = "default";
    c.actions = portOf<CompanionsPort>()->actionsForTarget(portOf<templates::ActionsPort>()->eligibleActions(c.speaker),
                                                           c.speaker, c.target);
    c.embeddedActions = c.config->EmbeddedActions && !c.actions.empty();
    c.vars = replyVariables(c, "");
    auto messages = dialogueMessages(c.vars, c.npc);
    benchmark::DoNotOptimize(chosen);
    benchmark::DoNotOptimize(messages);
  }
  state.counters["store_people"] = storePeople();
  (void)s;
}
BENCHMARK(BM_CrowdedLineToRequest)->Apply(lineStatistics);
BENCHMARK(BM_CrowdedLineToRequest)->Name("BM_CrowdedLineToRequest_loop")->Unit(benchmark::kMillisecond)->MinTime(5);

void BM_CrowdedWholeReply(benchmark::State& state) {
  auto& s = street();
  static long n = 1000;
  static const double bytes = promptBytes(tools::Json::parse(s.requestBody(), nullptr, false));
  benchmark::IterationCount spoken = 0;
  s.answerFor(n + 1);
  for (auto _ : state) {
    npcRespond(crowd::speaker(), "player", Street::trigger(++n), 0);
    state.PauseTiming();
    while (speech::takeNextLine(Duration::zero(), {})) ++spoken;
    s.answerFor(n + 1);
    state.ResumeTiming();
  }
  // A line the guards dropped would make this a cheaper path than a reply.
  if (spoken < state.iterations())
    state.SkipWithError(
        fmt::format("{} of {} lines never reached the utterance queue", state.iterations() - spoken, state.iterations())
            .c_str());
  state.counters["prompt_bytes"] = bytes;
}
BENCHMARK(BM_CrowdedWholeReply)->Apply(lineStatistics);
// The same for as long as the library likes, to run under a profiler.
BENCHMARK(BM_CrowdedWholeReply)->Name("BM_CrowdedWholeReply_loop")->Unit(benchmark::kMillisecond)->MinTime(5);

void BM_CrowdedModelExchange(benchmark::State& state) {
  auto& s = street();
  static const std::string body = s.requestBody();
  test::HttpSession http;
  for (auto _ : state) {
    auto answer = http.call("POST", s.server.url("/v1/chat/completions"), body,
                            {"Content-Type: application/json", "Authorization: Bearer sk-bench-0123456789"});
    if (answer.status != 200) state.SkipWithError("the model server refused the request");
  }
}
BENCHMARK(BM_CrowdedModelExchange)->Apply(lineStatistics);

}  // namespace
}  // namespace corvane::dialogue
