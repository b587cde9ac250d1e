// Rendering a realistic dialogue prompt: about 4 KB of template text, 30 variables and a loop over 20
// memories, the shape of the prompts the program sends most. The peer in the same run: Python's jinja2
// (Debian's python3-jinja2) rendering the same template with the same variables.
#include <benchmark/benchmark.h>

#include <fstream>

#include "bench/program/templates/jinja2_peer.h"
#include "program/templates/jinja_eval.h"
#include "tests/support/temp_folder.h"

namespace corvane::templates {
namespace {

// Measures one template in the program's own engine, parse and render apart, with jinja2 as the
// yardstick. kPrompt and variablesJson() are the shared input: BM_RenderPrompt turns the JSON into
// engine values and renders in process, while the peer writes both to files for a Python script.
// Set-up stays outside the timed loops, so the render figures hold neither parsing nor conversion.
// A new variable in the prompt belongs in the JSON, where both engines get it. The join filter is
// supplied by BM_RenderPrompt itself, whereas the Python side uses the one built into jinja2.
const char* kPrompt =
    R"(You are {{ npc_name }}, a {{ npc_age }}-year-old {{ npc_occupation }} living in {{ district }}, {{ region }}.
{% if npc_bio %}
About you: {{ npc_bio }}
{% endif %}
Your personality: {{ traits|join(", ") }}. You speak in a {{ speech_style }} manner{% if dialect %} with a {{ dialect }} accent{% endif %}.
Your current mood is {{ mood }}{% if mood_reason %} because {{ mood_reason }}{% endif %}.

## The situation
It is {{ hour }}:{{ minute }} on a {{ weekday }}, the weather is {{ weather }} and it is {{ temperature }} degrees.
You are {{ location }}{% if indoors %}, indoors{% else %}, outdoors{% endif %}.
{% if player_in_vehicle %}
{{ player_name }} is sitting in a {{ vehicle_color }} {{ vehicle_model }}.
{% else %}
{{ player_name }} is on foot, {{ distance }} metres away from you.
{% endif %}
{% if wanted_level > 0 %}
The police are looking for {{ player_name }} ({{ wanted_level }} stars). You find this {{ "alarming" if wanted_level > 2 else "interesting" }}.
{% endif %}
{% if companion %}
You are {{ player_name }}'s companion and follow them around.
{% endif %}

## What you remember about {{ player_name }}
{% for m in memories %}
{{ loop.index }}. {{ m.text }} ({{ m.when }}{% if m.important %}, this mattered to you{% endif %})
{% else %}
You have never met {{ player_name }} before.
{% endfor %}

## Your relationship
{% set familiarity = relationship.familiarity %}
{% if familiarity > 70 %}
You know {{ player_name }} very well and trust them{% if relationship.romance %}, and you have feelings for them{% endif %}.
{% elif familiarity > 30 %}
You have met {{ player_name }} a few times.
{% else %}
{{ player_name }} is mostly a stranger to you.
{% endif %}
Trust: {{ relationship.trust }}/100. Respect: {{ relationship.respect }}/100. Debt: ${{ relationship.debt }}.

## People nearby
{% for p in nearby %}
- {{ p.name }}, {{ p.description }}{{ "," if not loop.last else "." }}
{% endfor %}

## Recent events
{% for e in events %}
* {{ e }}
{% endfor %}

## How to answer
Answer as {{ npc_name }} in one to three short sentences, in the first person, without narration or
stage directions. Never mention that you are an AI or a character in a game. Stay in character even if
{{ player_name }} asks strange questions; you may refuse, change the subject or get annoyed. Use the
mood and the relationship above to colour what you say: a {{ mood }} person who trusts {{ player_name }}
{{ relationship.trust }}% speaks accordingly. If something in the recent events concerns you, you may
mention it. Keep money amounts in dollars and times in the 24-hour clock.

If you want to act, add a line "ACTION: name" with one of: {{ actions|join(", ") }}.
If you want to show an emotion, add a line "EMOTE: name" with one of: {{ emotes|join(", ") }}.
Add a line "TONE: word" describing how you say it ({{ tones|join(" / ") }}).
If you would rather say nothing, answer exactly [QUIET].

## Rules of the world
- Prices in {{ region }} are high: a coffee costs about $4, a meal $15, a night in a motel $80.
- {{ district }} is busy at night; the market closes at 23:00 and opens again at 05:00.
- People in {{ region }} are proud of their neighbourhoods and quick to notice strangers.
- You do not know anything that happened far away unless it was in the news or someone told you.
- You never give out phone numbers of other people, and you never invent numbers for yourself.
- If {{ player_name }} threatens you, you may call for help, run away or fight back, as fits your mood.
- If {{ player_name }} is kind to you, you remember it; if they are rude, you remember that too.
- Short answers are better than long ones. One question back at most.
- When it rains, you would rather be indoors; when it is late, you are tired and less patient.
- Your own plans for tonight matter to you: you were about to close the stall and go home.
- {{ npc_name }} does not swear in front of children, but otherwise speaks freely.

{{ player_name }} says: "{{ player_line }}"
)";

// The variables as JSON, which both engines are given.
const Json& variablesJson() {
  // Built on the first call and kept until the process ends, so later callers get the same object
  // and pay nothing for its construction.
  static const Json vars = [] {
    Json memories = Json::array();
    // k % 3 == 0 marks memories 0, 3, 6 and so on up to 18, seven of the twenty, so the loop in
    // the template takes both sides of its m.important test.
    for (int k = 0; k < 20; ++k)
      memories.push_back({{"text", "We talked about the harbour and the price of fish at the market"},
                          {"when", "three days ago"},
                          {"important", k % 3 == 0}});
    Json nearby = Json::array();
    // Four entries let the template's loop.last test go both ways: Ana, Bo and Cy end with a
    // comma, Dee with a full stop.
    for (const char* name : {"Ana", "Bo", "Cy", "Dee"})
      nearby.push_back({{"name", name}, {"description", "a dock worker in a yellow vest"}});
    // The values decide which branches get rendered. A wanted_level of 2 passes the "> 0" test but
    // not "> 2", so the text says "interesting"; a familiarity of 55 falls into the elif between
    // 30 and 70; player_in_vehicle leaves distance unprinted. Changing one of them changes the
    // work measured and the output size. The minute is a string because the number 5 would lose
    // its leading zero in "22:05".
    return Json{
        {"npc_name", "Marisol Vega"},
        {"npc_age", 34},
        {"npc_occupation", "fish seller"},
        {"district", "Harbor Point"},
        {"region", "Leonida"},
        {"npc_bio", "Grew up by the docks, sharp-tongued and loyal, saves every dollar for her brother's boat."},
        {"traits", {"stubborn", "warm", "sarcastic", "curious"}},
        {"speech_style", "quick, direct"},
        {"dialect", "coastal"},
        {"mood", "wary"},
        {"mood_reason", "a car nearly hit her stall"},
        {"hour", 22},
        {"minute", "05"},
        {"weekday", "Friday"},
        {"weather", "light rain"},
        {"temperature", 24.5},
        {"location", "near the fish market on Shore Road"},
        {"indoors", false},
        {"player_in_vehicle", true},
        {"vehicle_color", "red"},
        {"vehicle_model", "roadster"},
        {"distance", 6},
        {"player_name", "Jay"},
        {"wanted_level", 2},
        {"companion", false},
        {"memories", memories},
        {"relationship", {{"familiarity", 55}, {"trust", 60}, {"respect", 40}, {"debt", 120}, {"romance", false}}},
        {"nearby", nearby},
        {"events", {"A car crashed into a lamp post nearby.", "Gunshots were heard two streets away."}},
        {"actions", {"follow", "wait", "give_item", "leave", "call_police"}},
        {"emotes", {"wave", "shrug", "point", "laugh"}},
        {"tones", {"calm", "angry", "happy"}},
        {"player_line", "Hey Marisol, got any fresh snapper tonight?"},
    };
  }();
  return vars;
}

// Converts each top-level entry with jValue and keeps its key as the variable name. Callers do
// this before timing starts, just as the Python script loads its JSON before its clock does.
Map variables() {
  Map out;
  // Both iterators must come from one container; they do, because variablesJson() returns a
  // reference to a single static object and not a fresh copy.
  for (auto it = variablesJson().begin(); it != variablesJson().end(); ++it) out.emplace(it.key(), jValue(it.value()));
  return out;
}

// Parses and converts once, then renders the same template with the same variables on each pass.
// The library may call this function several times with growing iteration counts, so the set-up
// must be repeatable.
void BM_RenderPrompt(benchmark::State& state) {
  auto tpl = parseTemplate("dialogue", kPrompt);
  // The result has to be checked before the loop dereferences it. On a parse error the benchmark
  // is reported as failed with the parser's message, and no pass runs.
  if (!tpl) {
    state.SkipWithError(tpl.error().message.c_str());
    return;
  }
  Map vars = variables();
  RenderEnvironment env;
  // The piped value arrives as a[0] and the separator as a[1], so traits|join(", ") is called with
  // the list of traits and ", ".
  env.functions = std::make_shared<FunctionMap>(FunctionMap{{"join", [](const List& a) -> Result<Value> {
                                                               std::string out;
                                                               // The size is tested first, so a[0] is not read from
                                                               // an empty argument list. Too few arguments or a
                                                               // first argument that is no list give empty text,
                                                               // not an error.
                                                               if (a.size() < 2 || a[0].kind() != Value::Kind::List)
                                                                 return Value::string("");
                                                               for (std::size_t k = 0; k < a[0].asList().size(); ++k) {
                                                                 // The separator goes in front of every item but the
                                                                 // first: four traits become "stubborn, warm,
                                                                 // sarcastic, curious", a single item gets no
                                                                 // separator, and an empty list stays empty text.
                                                                 if (k) out += a[1].asString();
                                                                 appendString(out, a[0].asList()[k]);
                                                               }
                                                               return Value::string(std::move(out));
                                                             }}});
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto r = Render(**tpl, vars, env);
    // Google Benchmark accepts leaving the loop early only after the run was marked as skipped, so
    // SkipWithError must come before the return.
    if (!r.ok()) {
      state.SkipWithError(r.error->message.c_str());
      return;
    }
    bytes = r.text.size();
    // Passing the pointer on keeps the compiler from treating the rendered text as unused.
    benchmark::DoNotOptimize(r.text.data());
  }
  // kIsRate divides the count by the measured time: 5,000 passes in half a second are shown as
  // 10,000 per second.
  state.counters["renders_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // This is the size from the last pass, which stands for all of them because the input does not
  // change.
  state.counters["output_bytes"] = static_cast<double>(bytes);
  state.counters["template_bytes"] = static_cast<double>(std::string_view(kPrompt).size());
}
BENCHMARK(BM_RenderPrompt);

// The peer: jinja2 renders the same template with the same variables, timed inside Python (the start of
// the interpreter and the parse are left out, as BM_RenderPrompt leaves out the parse).
void BM_PeerJinja2RenderPrompt(benchmark::State& state) {
  // The folder must live until the Python process is done with its files; as a local it lasts to
  // the end of the function.
  test::TempFolder folder{"jinja2peer"};
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the script is started. Binary mode keeps the newlines as they are in kPrompt.
  std::ofstream(folder / "prompt.txt", std::ios::binary) << kPrompt;
  std::ofstream(folder / "vars.json", std::ios::binary) << variablesJson().dump();
  // The first render happens before the clock starts and supplies the text whose size is printed.
  // The loop then renders until a second has passed, and the rate uses the time read after the
  // last render, so 2,000 renders in 1.25 s print 1600. Encoding the text first makes the length a
  // count of UTF-8 bytes, not of characters.
  std::ofstream(folder / "peer.py") << "import jinja2, json, sys, time\n"
                                       "source = open(sys.argv[1]).read()\n"
                                       "variables = json.load(open(sys.argv[2]))\n"
                                       "template = jinja2.Environment().from_string(source)\n"
                                       "text = template.render(**variables)\n"
                                       "n, start = 0, time.perf_counter()\n"
                                       "while time.perf_counter() - start < 1.0:\n"
                                       "    template.render(**variables)\n"
                                       "    n += 1\n"
                                       "print(n / (time.perf_counter() - start), len(text.encode()))\n";
  // The argument order must match the script: argv[1] is the template and argv[2] the variables.
  // The quotes keep a path with spaces in one argument.
  const std::string command = "python3 '" + (folder / "peer.py").string() + "' '" + (folder / "prompt.txt").string() +
                              "' '" + (folder / "vars.json").string() + "'";
  bench::runJinja2Peer(state, command);
}
// One iteration is enough because the script repeats the render itself for a second; more would
// only start the interpreter again.
BENCHMARK(BM_PeerJinja2RenderPrompt)->Iterations(1)->Unit(benchmark::kMillisecond);

// Each pass parses from the raw text, and the result is destroyed within the pass, so the figure
// includes freeing the parsed template.
void BM_ParsePrompt(benchmark::State& state) {
  for (auto _ : state) {
    auto tpl = parseTemplate("dialogue", kPrompt);
    benchmark::DoNotOptimize(tpl);
  }
  state.counters["parses_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParsePrompt);

}  // namespace
}  // namespace corvane::templates
