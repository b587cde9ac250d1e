// renderPrompt of the dialogue system prompt with a full set of variables, from an installed prompt
// folder: the file check, the variable conversion, the cached templates and the evaluation. The peer in
// the same run: Python's jinja2 rendering the same installed files with the same variables through its
// file loader, which notices changed files as ours does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

#include "bench/program/templates/jinja2_peer.h"
#include "program/templates/install.h"
#include "program/templates/prompts.h"
#include "tests/support/temp_folder.h"

namespace corvane::templates {
namespace {

Map fullVariables() {
  auto s = [](std::string text) { return Value::string(std::move(text)); };
  std::string bio;
  for (int i = 0; i < 12; ++i)
    bio += "Grew up in Little Haiti, drove a cab for ten years, now runs a juice stand on Ocean Drive. ";
  List lines;
  for (int i = 0; i < 8; ++i) lines.push_back(s("Man, you think I got time for that? Move along, hermano."));
  return Map{
      {"Name", s("Rosa Delgado")},
      {"Player", s("Jason")},
      {"police", Value::boolean(false)},
      {"identity", s("A juice-stand owner on Ocean Drive, 41, sharp-tongued and nosy.")},
      {"bio", s(bio)},
      {"group", s("AMBIENT_GANG_CUBAN")},
      {"group_meaning", s("the Cuban crews of Little Havana")},
      {"persistent_memories", Value::list({s("Jason paid her rent once."), s("Her cousin got shot on 8th street.")})},
      {"street_reputation", s("Known as the woman who sees everything on the strip.")},
      {"street_rumors", s("People say Jason works for the cartel.")},
      {"active_nemeses", s("The health inspector.")},
      {"active_obligations", s("Owes Marco $200.")},
      {"npc_mood_history", s("Annoyed this morning, calmer after lunch.")},
      {"player_voice_tone", s("Jason spoke calmly.")},
      {"thoughts_on", Value::boolean(true)},
      {"emotes", Value::boolean(true)},
      {"embedded_actions", Value::boolean(true)},
      {"talk_style", s("Short, fast, a little mean.")},
      {"manner", s("Talks with her hands, interrupts, laughs at her own jokes.")},
      {"is_woman", Value::boolean(true)},
      {"job", s("juice-stand owner")},
      {"traits_lens", s("Nosy (80), warm (40), impatient (70): she notices gossip and money first.")},
      {"speech_style", s("Miami Spanglish, drops g's, says 'oye' rarely, swears in Spanish when angry.")},
      {"voice_lines", Value::list(std::move(lines))},
      {"player_items", s("phone, wallet, sunglasses, car keys")},
  };
}

void BM_RenderDialogueSystemPrompt(benchmark::State& state) {
  Program program;
  test::TempFolder folder("prompt-bench");
  program.setFolder(folder.path());
  install(program);
  loadPrompts();
  Map vars = fullVariables();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = renderPrompt("dialogue_system", vars);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["renders_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["output_bytes"] = static_cast<double>(bytes / std::max<std::size_t>(1, state.iterations()));
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RenderDialogueSystemPrompt);

// The peer: jinja2 renders the installed dialogue_system.prompt and its includes with the same variables,
// timed inside Python (the start of the interpreter and the first load are left out, as the bench above
// leaves out the first parse). With the argument 1 its file loader checks each template's modification
// time whenever it is used (jinja2's default); with 0 it keeps what it loaded and checks nothing.
void BM_PeerJinja2DialogueSystemPrompt(benchmark::State& state) {
  Program program;
  test::TempFolder folder("prompt-bench-peer");
  program.setFolder(folder.path());
  install(program);
  loadPrompts();
  std::string vars;
  if (!appendJson(vars, Value::map(fullVariables()))) {
    state.SkipWithError("the variables have no JSON form");
    return;
  }
  std::ofstream(folder / "vars.json", std::ios::binary) << vars;
  std::ofstream(folder / "peer.py")
      << "import jinja2, json, sys, time\n"
         "class Prompts(jinja2.FileSystemLoader):\n"
         "    def get_source(self, environment, name):\n"
         "        return super().get_source(environment, name + '.prompt')\n"
         "variables = json.load(open(sys.argv[2]))\n"
         "environment = jinja2.Environment(loader=Prompts(sys.argv[1]), auto_reload=sys.argv[3] == '1')\n"
         "text = environment.get_template('dialogue_system').render(**variables)\n"
         "n, start = 0, time.perf_counter()\n"
         "while time.perf_counter() - start < 1.0:\n"
         "    environment.get_template('dialogue_system').render(**variables)\n"
         "    n += 1\n"
         "print(n / (time.perf_counter() - start), len(text.encode()))\n";
  const std::string command = "python3 '" + (folder / "peer.py").string() + "' '" + (folder / "prompts").string() +
                              "' '" + (folder / "vars.json").string() + "' " + std::to_string(state.range(0));
  bench::runJinja2Peer(state, command);
}
BENCHMARK(BM_PeerJinja2DialogueSystemPrompt)
    ->ArgName("checks_files")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::templates
