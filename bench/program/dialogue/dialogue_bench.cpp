// The dialogue engine's own time around a model call, with the model test server answering at once:
// from a player's line to the model request (the choice of addressee, the sixty prompt variables and
// the rendered messages), from the model's reply to the line handed to the utterance queue (parsing,
// guardrails, log, feed, event), and a whole reply through the local server for reference.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/dialogue/install.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/points.h"
#include "program/dialogue/prompt_layout.h"
#include "program/dialogue/reply.h"
#include "program/link/game_state.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/utterances.h"
#include "program/templates/prompts.h"
#include "tests/program/config/test_models.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::dialogue {
namespace {

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'C') + digits;
}

struct Setup {
  test::TempFolder folder;
  tools::ModelServer server{tools::Json{{"record", false}}};
  DashboardHold hold;
  std::atomic<int> spoken{0};

  Setup() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    install(Program::current());
    // As the program's start does: the prompt files in place, so that renders find them parsed.
    templates::loadPrompts();
    updateConfig([&](Config& c) {
      c.PlayerName = "Jason";
      c.SpeakerFollowUps = 0;
      c.DecisionMoods = false;
      c.UseDecisions = false;
      c.Providers = {corvane::test::chatProvider("bench", "Bench", server.url("/v1"), "sk-bench-0123456789")};
      c.Roles = {{"default", corvane::test::modelRole("bench", "bench-model")}};
    });
    server.addRule({{"api", "chat"}, {"reply", "THOUGHT: Fine.\nSure, let's go somewhere quieter.\nTONE: happy"}});
    std::string peds;
    for (int i = 1; i <= 12; ++i)
      peds += fmt::format(R"({}{{"id":"{}","x":{},"y":{},"z":0,"human":true,"hp":150}})", i > 1 ? "," : "", entity(i),
                          i * 1.5, i % 3);
    std::string line = fmt::format(
        R"({{"t":"snap","ms":1,"gt":1,"fg":true,"player":{{"x":0,"y":0,"z":0}},"clock":{{"h":15,"m":7,"dow":5,"day":14,"mon":5,"yr":2026}},"peds":[{}]}})",
        peds);
    acceptSnapshot(parseJsonLine(line));
    for (int i = 0; i < 20; ++i)
      npcs::addHistory(entity(1), i % 2 ? "Jason" : npcs::npcName(entity(1)),
                       fmt::format("Line number {} of an ordinary chat about the docks.", i));
  }

  // Takes the lines handed to the utterance queue, so that it never fills and drops the next ones.
  void drain() {
    while (speech::takeNextLine(Duration::zero(), {})) ++spoken;
  }

  ReplyContext context() {
    ReplyContext c;
    c.speaker = entity(1);
    c.target = "player";
    c.trigger = "Jason says to you: \"Want to come along?\"";
    c.world = currentWorld();
    c.ped = *c.world->ped(c.speaker);
    c.npc = npcs::npcSnapshot(c.speaker);
    c.config = C();
    c.targetName = "Jason";
    c.role = "default";
    return c;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// Everything before the request leaves: the choice among twelve people, the variables, the messages.
void BM_PlayerLineToRequest(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto chosen = selectTarget("Want to come along?");
    ReplyContext c = s.context();
    c.vars = replyVariables(c, "");
    auto messages = dialogueMessages(c.vars, c.npc);
    benchmark::DoNotOptimize(chosen);
    benchmark::DoNotOptimize(messages);
  }
}
BENCHMARK(BM_PlayerLineToRequest)->Unit(benchmark::kMicrosecond);

// Everything after the reply arrives until the line is handed to the utterance queue. Each round uses
// a different line, so the repeat check does not send it back to the model.
void BM_ReplyToSpeechTurn(benchmark::State& state) {
  auto& s = setup();
  ReplyContext base = s.context();
  base.vars = replyVariables(base, "");
  long n = 0;
  for (auto _ : state) {
    ReplyContext c = base;
    handleReply(c,
                fmt::format("THOUGHT: Fine.\nRound {} ends at pier {} tonight, {} sharp.\nTONE: happy", n, n * 7, n));
    ++n;
    s.drain();
  }
}
BENCHMARK(BM_ReplyToSpeechTurn)->Unit(benchmark::kMicrosecond);

// A whole reply through the local model server (one HTTP exchange included).
void BM_WholeReply(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    npcRespond(entity(2), "player", "Jason says to you: \"Hey\"", 0);
    s.drain();
  }
  benchmark::DoNotOptimize(s.spoken.load());
}
BENCHMARK(BM_WholeReply)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace corvane::dialogue
