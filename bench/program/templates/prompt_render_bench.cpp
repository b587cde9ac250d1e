// renderPrompt of the dialogue system prompt with a full set of variables, from an installed prompt
// folder: the file check, the variable conversion, the cached templates and the evaluation.
#include <benchmark/benchmark.h>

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
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RenderDialogueSystemPrompt);

}  // namespace
}  // namespace corvane::templates
