// The template-render tool, run as a program: output, partial output with the error, includes.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// What one run of the tool left behind. A status of -1000 means that wait() gave no exit status;
// the tests expect only 0, 1 or 2, so such a run fails its check.
struct Run {
  int status;
  std::string output;  // standard output and standard error together
};

// Starts the tool with its output sent to capture.txt in the test's folder and reads that text
// back after the wait. Runs in one folder share that file name, so each text is copied into the
// result before the next run starts.
Run runTool(const test::TempFolder& folder, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment = {}) {
  auto capture = (folder / "capture.txt").string();
  test::ChildProcess child(corvane::test::builtFile("template-render"), arguments, environment, capture);
  auto status = child.wait(std::chrono::seconds(60));
  return {status.value_or(-1000), test::readFile(capture)};
}

// The line break straight after the "for" tag does not reach the output, while the one after {{ x
// }} does. 'part' finds part.txt beside the main template, and 3 / 1 comes out as 3.0 because
// division gives a fraction.
TEST(TemplateRender, RendersWithVariablesAndIncludes) {
  test::TempFolder folder("template-render");
  test::writeFile(folder / "main.txt",
                  "{% for x in items %}\n{{ loop.index }}={{ x }}\n{% endfor %}{% include 'part' %}");
  test::writeFile(folder / "part.txt", "[{{ name }} {{ 3 / 1 }}]");
  test::writeFile(folder / "vars.json", R"({"items": ["a", "b"], "name": "Ann"})");
  auto run = runTool(folder, {(folder / "main.txt").string(), (folder / "vars.json").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "1=a\n2=b\n[Ann 3.0]");
}

TEST(TemplateRender, CallsTheProgramsStringAndUtilityFunctions) {
  test::TempFolder folder("template-render");
  test::writeFile(
      folder / "main.txt",
      "{{ name|upper }} {{ \"a-b\".replace(\"-\", \"+\") }} {{ names|join }} {{ join(names, \"/\") }}\n"
      "{{ \"  x \"|trim|title }} {{ [3, 1, 2]|sort }} {{ first(names) }} {{ nobody|default(\"someone\") }}\n"
      "{{ length(\"h\u00e9\") }} {{ 2.5|round }} {{ at(names, -1) }} {{ x is defined }} {{ exists(\"split\") }}");
  test::writeFile(folder / "vars.json", R"({"name": "ann", "names": ["Bo", "Cy"]})");
  auto run = runTool(folder, {(folder / "main.txt").string(), (folder / "vars.json").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "ANN a+b Bo, Cy Bo/Cy\nX [1,2,3] Bo someone\n2 3 Cy false true");
}

TEST(TemplateRender, TheClockFunctionsAtAFixedTime) {
  test::TempFolder folder("template-render");
  test::writeFile(
      folder / "main.txt",
      "{{ short_time() }} {{ currentTime() }} {{ gameTimeJson().dayOfWeek }} {{ gameTimeJson().timeOfDay }} "
      "{{ gameTimeJson().month|upper }} {{ get_country() }} {{ mood_description(\"Tired\") }} "
      "{{ decnpc(\"x\").name }} {{ player.name }}");
  // The time is taken as local, so both zones must show the same text: 21:41 gives 9:41 PM and
  // night, and 14 June 2026 is a Sunday.
  const std::vector<std::string> arguments{"--time", "2026-06-14T21:41", (folder / "main.txt").string()};
  for (const char* zone : {"UTC", "America/New_York"}) {
    auto run = runTool(folder, arguments, {{"TZ", zone}});
    EXPECT_EQ(run.status, 0) << zone;
    EXPECT_EQ(run.output, "9:41 PM 21:41 Sunday night JUNE United States (Leonida) feeling tired someone the player")
        << zone;
  }
  // Without a fixed time there is no game clock, as before the game has sent anything.
  auto run = runTool(folder, {(folder / "main.txt").string()});
  EXPECT_EQ(run.status, 0);
  // The clock call at the start renders as nothing, so the first character is the space that
  // follows it in the template.
  EXPECT_EQ(run.output.substr(0, 1), " ");
  EXPECT_NE(run.output.find("United States (Leonida) feeling tired someone the player"), std::string::npos);
}

// Status 1 is a template that fails while it renders, with the text made so far ahead of the
// message; status 2 is input refused before rendering. 2026-02-30 has the right shape but is no
// real day, so it is refused like a missing time.
TEST(TemplateRender, FailuresAndBadInput) {
  test::TempFolder folder("template-render");
  test::writeFile(folder / "main.txt", "before {{ nope() }} after");
  test::writeFile(folder / "escape.txt", "x{% include '../secret' %}");
  test::writeFile(folder / "bad.txt", "{% if %}");
  test::writeFile(folder / "vars.json", "[1, 2]");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  } cases[] = {
      {{(folder / "main.txt").string()}, 1, "before main.txt: unknown function or decorator \"nope\"\n"},
      {{(folder / "escape.txt").string()}, 1, "xescape.txt: bad prompt name \"../secret\"\n"},
      {{(folder / "bad.txt").string()}, 1, "bad.txt: line 1: if : unexpected end\n"},
      {{(folder / "main.txt").string(), (folder / "vars.json").string()},
       2,
       (folder / "vars.json").string() + ": not a JSON object\n"},
      {{(folder / "missing.txt").string()}, 2, "cannot read " + (folder / "missing.txt").string() + "\n"},
      {{}, 2, "usage: template-render [--time YYYY-MM-DDTHH:MM] TEMPLATE [VARIABLES.json]\n"},
      {{"--time", "2026-02-30T10:00", (folder / "main.txt").string()},
       2,
       "--time takes a local date and time as YYYY-MM-DDTHH:MM\n"},
      {{"--time"}, 2, "--time takes a local date and time as YYYY-MM-DDTHH:MM\n"},
  };
  for (const auto& c : cases) {
    auto run = runTool(folder, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.output;
    EXPECT_EQ(run.output, c.output);
  }
}

}  // namespace
}  // namespace corvane
