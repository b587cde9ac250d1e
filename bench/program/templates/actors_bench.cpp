// The actor and player objects in renders: the dialogue prompts of one person with 12 people nearby
// (promptVars builds the player and the person's objects), a prompt that asks about everyone around
// through the catalogue, and the same questions asked one call at a time outside a render, where every
// call builds the person's object anew.
#include <benchmark/benchmark.h>

#include <memory>

#include "common/joaat.h"
#include "program/config/config.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actors.h"
#include "program/templates/decorators.h"
#include "program/templates/install.h"
#include "program/templates/prompts.h"
#include "tests/support/temp_folder.h"

namespace corvane::templates {
namespace {

constexpr int kPeople = 12;

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'E') + digits;
}

// A program with its prompt folder and a world of 12 people within 25 m of the player, each with a
// record that has lived a little (history, memories, a biography).
struct Town {
  Town() {
    program.setFolder(folder.path());
    loadConfig(folder.path());
    updateConfig([](Config& c) { c.PlayerName = "Vic"; });
    install(program);
    loadPrompts();
    std::string peds;
    for (int i = 1; i <= kPeople; ++i) {
      if (!peds.empty()) peds += ',';
      peds += R"({"id":")" + entity(i) + R"(","x":)" + std::to_string(2 * i) + R"(,"y":)" + std::to_string(i % 5) +
              R"(,"z":0,"human":true,"male":)" + (i % 2 ? "true" : "false") + R"(,"hp":180,"grp":)" +
              std::to_string(joaat(i % 3 ? "CIVMALE" : "COP")) + R"(,"mv":"walk","foot":"sidewalk","rel":3})";
    }
    handleGameLine(R"({"t":"snap","player":{"x":0,"y":0,"z":0,"male":true,"hp":200,"maxhp":200},)"
                   R"("clock":{"h":21,"m":41,"dow":5,"day":14,"mon":5,"yr":2026},"peds":[)" +
                   peds + "]}");
    for (int i = 1; i <= kPeople; ++i)
      npcs::withNPC(entity(i), [i](npcs::NPC& n) {
        n.Name = "Person " + std::to_string(i);
        for (int l = 0; l < 40; ++l)
          n.History.push_back({timeNow(), "Vic", "Seen anything strange around here lately?"});
        for (int m = 0; m < 30; ++m) n.Memories.push_back("Mar 5 14:07: the player bought me a coffee on Ocean Drive");
        n.Bio = npcs::Bio{};
        n.Bio->Summary = "Runs a juice stand on Ocean Drive and hears every rumour on the strip.";
        n.Bio->DateOfBirth = "1984-03-02";
      });
  }
  Program program;
  test::TempFolder folder{"actors-bench"};
};

Map dialogueVariables() {
  auto s = [](std::string text) { return Value::string(std::move(text)); };
  std::string nearby;
  for (int i = 2; i <= kPeople; ++i)
    nearby +=
        "- [P" + std::to_string(i - 1) + "] a man, " + std::to_string(2 * i) + " m from you, walking on the sidewalk\n";
  return Map{{"NpcID", s(entity(1))},
             {"Name", s("Person 1")},
             {"Player", s("Vic")},
             {"identity", s("You are Person 1, 41, a juice-stand owner on Ocean Drive.")},
             {"bio", s("Runs a juice stand on Ocean Drive and hears every rumour on the strip.")},
             {"world", s("Place: Vice City, Leonida; at Ocean Drive\nTime: 9:41 PM (night), Friday June 14, 2026\n"
                         "The player: a man, walking on the sidewalk\n")},
             {"nearby", s(nearby)},
             {"items", s("phone, keys")},
             {"trigger", s("Vic says: seen anything strange around here lately?")},
             {"target_name", s("Vic")},
             {"target_id", s("player")},
             {"thoughts_on", Value::boolean(true)}};
}

void BM_DialoguePromptsWithTwelvePeopleNearby(benchmark::State& state) {
  Town town;
  Map vars = dialogueVariables();
  for (auto _ : state) {
    std::string system = renderPrompt("dialogue_system", vars);
    std::string user = renderPrompt("dialogue_user", vars);
    benchmark::DoNotOptimize(system);
    benchmark::DoNotOptimize(user);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DialoguePromptsWithTwelvePeopleNearby);

// What a mod's prompt asks of the people around: a dozen questions per person.
constexpr std::string_view kAskAround =
    "{% for p in get_nearby_npc_list(npc.UUID, 40) %}{% set id = p.UUID %}"
    "- {{ decnpc(id).name }} ({{ get_age(id) }}, {{ get_game_label(id) }}){% if is_police(id) %} police{% endif %}"
    "{% if is_female(id) %} woman{% endif %}{% if is_armed(id) %} armed{% endif %}{% if is_in_combat(id) %} fighting{% endif %}"
    "{% if is_follower(id) %} with you{% endif %}{% if is_in_group(id, 'COP') %} cop{% endif %}"
    " {{ get_mood(id) }} {{ distance_between(npc.UUID, id) }} m {{ get_relationship_rank(id) }}"
    "{% if is_hostile_to_player(id) %} hostile{% endif %}{% if is_persistent(id) %} known{% endif %}\n{% endfor %}";

void BM_AskingAboutEveryoneNearbyInOneRender(benchmark::State& state) {
  Town town;
  test::writeFile(town.folder / "prompts" / "ask_around.prompt", std::string(kAskAround));
  Map vars{{"NpcID", Value::string(entity(1))}};
  RenderResult first = renderPromptErr("ask_around", vars);
  if (!first.ok() || first.text.find("Person 12") == std::string::npos) {
    state.SkipWithError(("ask_around: " + first.text + (first.ok() ? "" : first.error->message)).c_str());
    return;
  }
  for (auto _ : state) {
    std::string text = renderPrompt("ask_around", vars);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * kPeople);
}
BENCHMARK(BM_AskingAboutEveryoneNearbyInOneRender);

// The same twelve questions for each person, one call each outside a render: each builds the object.
void BM_AskingAboutEveryoneNearbyCallByCall(benchmark::State& state) {
  Town town;
  static constexpr std::string_view kQuestions[] = {"decnpc",
                                                    "get_age",
                                                    "get_game_label",
                                                    "is_police",
                                                    "is_female",
                                                    "is_armed",
                                                    "is_in_combat",
                                                    "is_follower",
                                                    "get_mood",
                                                    "get_relationship_rank",
                                                    "is_hostile_to_player",
                                                    "is_persistent"};
  for (auto _ : state) {
    for (int i = 1; i <= kPeople; ++i) {
      List args{Value::string(entity(i))};
      for (std::string_view question : kQuestions) benchmark::DoNotOptimize(callDecorator(question, args));
    }
  }
  state.SetItemsProcessed(state.iterations() * kPeople);
}
BENCHMARK(BM_AskingAboutEveryoneNearbyCallByCall);

void BM_ActorObject(benchmark::State& state) {
  Town town;
  for (auto _ : state) benchmark::DoNotOptimize(actorObjectOnce(entity(5)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ActorObject);

}  // namespace
}  // namespace corvane::templates
