// Hostile templates end with a clear error, never a crash, a hang or unbounded memory.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "program/templates/decorators.h"
#include "program/templates/install.h"
#include "tests/program/templates/fuzz_harness.h"
#include "tests/support/build_paths.h"

namespace corvane::templates {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

RenderResult render(const std::string& text) {
  installTemplateFunctions(Program::current());
  return fuzz::renderFuzzInput(text, 200'000, decoratorFunctions().get());
}

TEST(Robustness, DeepNestingFailsCleanly) {
  struct Case {
    std::string text;
    const char* error;  // empty: renders
  } cases[] = {
      {"{{ " + repeat("(", 40) + "1" + repeat(")", 40) + " }}", ""},
      {"{{ " + repeat("(", 100000) + "1" + repeat(")", 100000) + " }}", "expression nested too deeply"},
      {"{{ " + repeat("[", 100000) + " }}", "expression nested too deeply"},
      {"{{ " + repeat("{", 100000) + " }}", "expression nested too deeply"},
      {"{{ " + repeat("echo(", 100000) + " }}", "expression nested too deeply"},
      {"{{ " + repeat("not ", 100000) + "1 }}", "expression nested too deeply"},
      {"{{ " + repeat("-", 100000) + "1 }}", "expression nested too deeply"},
      {"{{ 1" + repeat(" + 1", 100000) + " }}", "expression nested too deeply"},
      {"{{ 1" + repeat(" + 1", 150) + " }}", ""},
      {"{{ s" + repeat(".a", 100000) + " }}", "expression nested too deeply"},
      {"{{ s" + repeat("|echo", 100000) + " }}", "expression nested too deeply"},
      {"{{ 1" + repeat(" if 1 else 1", 100000) + " }}", "expression nested too deeply"},
      {repeat("{% if 1 %}", 100000) + repeat("{% endif %}", 100000), "statements nested too deeply"},
      {repeat("{% for x in l %}", 100000), "statements nested too deeply"},
      {repeat("{% if 1 %}", 50) + "ok" + repeat("{% endif %}", 50), ""},
  };
  for (const auto& c : cases) {
    auto r = render(c.text);
    if (*c.error == 0) {
      EXPECT_TRUE(r.ok()) << c.text.substr(0, 60) << ": " << r.error->message;
    } else {
      ASSERT_FALSE(r.ok()) << c.text.substr(0, 60);
      EXPECT_NE(r.error->message.find(c.error), std::string::npos) << r.error->message;
    }
  }
}

TEST(Robustness, GrowthAndWorkAreBounded) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      // Doubling a text, or a list through nesting, stops at the size bound.
      {"{% set t = 'xxxxxxxx' %}{% for i in '" + repeat("x", 40) + "' %}{% set t = t ~ t %}{% endfor %}",
       "grows too large"},
      {"{% set t = [s] %}{% for i in '" + repeat("x", 40) + "' %}{% set t = [t, t] %}{% endfor %}{{ t }}",
       "grows too large"},
      {"{% set t = [s] %}{% for i in '" + repeat("x", 40) + "' %}{% set t = t + t %}{% endfor %}", "grows too large"},
      // Loops inside self-inclusion multiply: the step bound ends them.
      {"{% for i in '0123456789' %}{% include 'main' %}{% endfor %}", "too deeply"},
      {std::string("{% include 'sub' %}\0", 20) +
           "{% for i in '0123456789012345678' %}{% for j in '0123456789012345678' %}{% include 'sub' %}{% endfor %}{% endfor %}",
       "too deeply"},
      // Output growth ends at the output bound.
      {"{% set t = '" + repeat("y", 1000) + "' %}{% for a in '" + repeat("a", 200) + "' %}{% for b in '" +
           repeat("b", 200) + "' %}{{ t }}{% endfor %}{% endfor %}",
       "output is too long"},
  };
  for (const auto& c : cases) {
    auto r = render(c.text);
    if (*c.error == 0) {
      EXPECT_TRUE(r.ok()) << r.error->message;
    } else {
      ASSERT_FALSE(r.ok()) << c.text.substr(0, 80);
      EXPECT_NE(r.error->message.find(c.error), std::string::npos) << r.error->message;
    }
  }
}

TEST(Robustness, StepBound) {
  // 300^3 passes through a nested loop exceed the step bound (200,000 in the harness) long before
  // they would finish.
  std::string loop = "{% for a in t %}{% for b in t %}{% for c in t %}{% endfor %}{% endfor %}{% endfor %}";
  auto r = render("{% set t = '" + repeat("z", 300) + "' %}" + loop);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error->message.find("runs too long"), std::string::npos) << r.error->message;
}

// Inputs the fuzzer found; each once crashed or hung the renderer.
TEST(Robustness, FuzzRegressions) {
  std::filesystem::path folder = corvane::test::sourceRoot() / "tests/program/templates/fuzz_regressions";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    auto r = render(data.str());
    (void)r;  // any result is fine; reaching here without a crash is the test
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace corvane::templates
