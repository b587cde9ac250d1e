// Many tasks render one parsed template with shared values at once; the template and the values must
// come out unchanged and every render must give the same text.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "program/templates/jinja_eval.h"

namespace corvane::templates {
namespace {

TEST(ConcurrentRender, SharedTemplateAndValues) {
  auto tpl = parseTemplate("shared", "{% set extra = items + ['x'] %}{% for i in extra %}{{ loop.index }}{{ i }}"
                                     "{% include 'part' %}{% endfor %}{{ data.name }}{{ data }}");
  ASSERT_TRUE(tpl);
  auto part = parseTemplate("part", "({{ loop.length }}{{ twice(loop.index) }})");
  ASSERT_TRUE(part);
  // One function map and, through the loader below, one parsed part serve all threads, so the
  // included template is shared as well as the outer one.
  auto funcs = std::make_shared<FunctionMap>();
  (*funcs)["twice"] = [](const List& a) -> Result<Value> { return Value::integer(2 * a.at(0).asInt()); };
  RenderEnvironment env{funcs, [&](std::string_view) -> Result<std::shared_ptr<const Template>> { return *part; }};
  Map vars{{"items", Value::list({Value::string("a"), Value::string("b")})},
           {"data", Value::map({{"name", Value::string("N")}, {"list", Value::list({Value::integer(1)})}})}};
  // Traced: items + ['x'] makes three passes. Pass 1 prints index 1 and "a", then part sees the
  // including loop and prints length 3 and twice(1) = 2, giving 1a(32). The map prints with its
  // keys sorted, list before name.
  const std::string want = "1a(32)2b(34)3x(36)N{\"list\":[1],\"name\":\"N\"}";
  const std::string before = jString(vars.at("data")) + jString(vars.at("items"));

  constexpr int kThreads = 8, kRenders = 300;
  // Each thread counts only in its own element, so no lock is needed.
  std::vector<int> wrong(kThreads, 0);
  {
    // The jthreads join when this vector is destroyed at the end of the block, so the counts below
    // are read after all writes.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int n = 0; n < kRenders; ++n) {
          auto r = Render(**tpl, vars, env);
          if (!r.ok() || r.text != want) ++wrong[t];
        }
      });
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EXPECT_EQ(jString(vars.at("data")) + jString(vars.at("items")), before);
}

}  // namespace
}  // namespace corvane::templates
