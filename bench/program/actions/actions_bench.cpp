// The two costs of the action road that every reply pays: the actions one person may take now (71
// actions with the built-ins' rules, 100 people in the snapshot, each rule asking the template
// functions about the person), and the spoken part of a 2 KB reply with an action line (splitAction,
// then cleanSpeech).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "common/joaat.h"
#include "platform/files.h"
#include "program/actions/action_files.h"
#include "program/actions/action_registry.h"
#include "program/actions/builtins.h"
#include "program/actions/install.h"
#include "program/actions/rules.h"
#include "program/actions/spoken.h"
#include "program/base/program.h"
#include "program/events/yaml.h"
#include "program/config/config.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "tests/support/temp_folder.h"

namespace corvane::actions {
namespace {

constexpr int kPeople = 100;

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'E') + digits;
}

// A program whose actions folder holds one game action for each of the 71 built-ins, with its rule
// text, and a snapshot of 100 people within 60 m of the player, each with a record that has lived a
// little.
struct Town {
  Town() {
    Program& program = Program::current();  // the benchmark program's, as Corvane.exe has one
    program.setFolder(folder.path());
    loadConfig(folder.path());
    (void)updateConfig([](Config& c) { c.PlayerName = "Vic"; });
    install(program);
    std::filesystem::create_directories(actionsFolder());
    for (std::size_t i = 0; i < kBuiltinPlaces; ++i) {
      const auto place = static_cast<BuiltinAction>(i);
      ActionFile file;
      file.Name = std::string(builtinName(place)) + "Like";
      file.Description = "Do what " + std::string(builtinName(place)) + " does, for {{ player.name }}.";
      file.Executor.Type = "game";
      file.Executor.Command = "wave";
      file.EligibilityRules = parseRuleDSL(actionRuleText(place));
      file.Enabled = true;
      file.DefaultPriority = static_cast<std::int64_t>(i % 3);
      (void)platform::writeFileAtomic(actionsFolder() / (file.Name + ".yaml"), events::yamlEncode(file));
    }
    reloadActions();  // these 71 alone, without the built-ins' own files
    for (const auto& [file, error] : actionFileErrors()) std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
    std::string peds;
    for (int i = 1; i <= kPeople; ++i) {
      if (!peds.empty()) peds += ',';
      peds += fmt::format(
          R"({{"id":"{}","x":{},"y":{},"z":0,"human":true,"male":{},"hp":180,"grp":{},"mv":"walk","veh":{},"scen":{},"rel":3}})",
          entity(i), (i * 7) % 60, (i * 13) % 40, i % 2 ? "true" : "false", joaat(i % 3 ? "CIVMALE" : "COP"),
          i % 5 == 0 ? "true" : "false", i % 4 == 0 ? "true" : "false");
    }
    handleGameLine(R"({"t":"snap","player":{"x":0,"y":0,"z":0,"male":true,"hp":200,"maxhp":200},)"
                   R"("clock":{"h":21,"m":41,"dow":5,"day":14,"mon":5,"yr":2026},"peds":[)" +
                   peds + "]}");
    for (int i = 1; i <= kPeople; ++i)
      npcs::withNPC(entity(i), [i](npcs::NPC& n) {
        n.Name = "Person " + std::to_string(i);
        n.Items = {"phone", "gum"};
        for (int l = 0; l < 40; ++l)
          n.History.push_back({timeNow(), "Vic", "Seen anything strange around here lately?"});
        for (int m = 0; m < 30; ++m) n.Memories.push_back("Mar 5 14:07: the player bought me a coffee on Ocean Drive");
      });
  }
  test::TempFolder folder{"actions-bench"};
};

Town& town() {
  static Town t;
  return t;
}

void BM_EligibleFor71Actions100People(benchmark::State& state) {
  Town& t = town();
  (void)t;
  std::size_t offered = 0;
  for (auto _ : state) {
    auto actions = eligibleFor(entity(7));
    offered = actions.size();
    benchmark::DoNotOptimize(actions);
  }
  state.counters["registered"] = static_cast<double>(registeredActions().size());
  state.counters["offered"] = static_cast<double>(offered);
}
BENCHMARK(BM_EligibleFor71Actions100People)->Unit(benchmark::kMicrosecond);

std::string longReply() {
  std::string reply = "THOUGHT: They look tired.\n";
  const std::string sentences[] = {
      "Marco: Look, I told you already (sighs), the pier is closed after dark.",
      "We could walk down to the boardwalk instead [shrugs] and grab a bite on the way.",
      "\"Honestly, the food trucks there are better anyway, and the view is free.\"",
      "If you want, I'll come along and show you the shortcut past the arcade.",
  };
  for (int i = 0; reply.size() < 1900; ++i) reply += sentences[i % 4] + "\n";
  reply += "TONE: calm\nACTION: FollowPlayer PARAMS: {\"pace\": \"walk\", \"via\": [\"arcade\", \"boardwalk\"]}\n";
  return reply;
}

void BM_SplitActionAndCleanSpeech2KB(benchmark::State& state) {
  const std::string reply = longReply();
  for (auto _ : state) {
    ChosenAction chosen = splitAction(reply);
    benchmark::DoNotOptimize(chosen);
  }
  state.counters["bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_SplitActionAndCleanSpeech2KB)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::actions
