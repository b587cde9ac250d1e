// Renders on many tasks while mods register functions and set values and the editor saves prompts: every
// render sees a whole registry and a whole prompt, old or new.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "program/templates/decorators.h"
#include "program/templates/install.h"
#include "program/templates/prompts.h"
#include "tests/support/temp_folder.h"

namespace corvane::templates {
namespace {

// Four threads render while this one registers functions, sets values and saves the prompt. The
// prompt must exist before the readers start, or their first renders would count as bad.
TEST(PromptsConcurrent, RendersWhileTheRegistryAndTheFilesChange) {
  Program program;
  test::TempFolder folder("prompts-concurrent");
  program.setFolder(folder.path());
  install(program);
  loadPrompts();
  Decorator counter;
  counter.Name = "counter";
  counter.Source = "modA";
  counter.Value = 0;
  ASSERT_TRUE(registerExternalDecorator(counter));
  ASSERT_TRUE(savePrompt("shared", "A{{ counter() }}"));

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, renders{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) {
        auto r = renderPromptErr("shared", Map{});
        // Both versions of the prompt are one letter followed by the counter, so a whole render
        // has at least two characters.
        bool whole = r.ok() && (r.text.starts_with("A") || r.text.starts_with("B")) && r.text.size() >= 2;
        auto listed = renderString("t", "{{ upper(join(split('a b', ' '), '-')) }}{{ exists('fn_7') is defined }}", {});
        if (!whole || !listed.ok() || !listed.text.starts_with("A-B")) ++bad;
        ++renders;
      }
    });
  for (int i = 0; i < 200; ++i) {
    Decorator d;
    // The 200 rounds reuse 20 names, so each is registered ten times, mostly replacing an entry in
    // use.
    d.Name = "fn_" + std::to_string(i % 20);
    d.Source = "modA";
    d.Mode = i % 2 ? "template" : "value";
    d.Template = "{{ args }}";
    d.Value = i;
    // A fatal assertion would return with the threads still joinable, which ends the process.
    EXPECT_TRUE(registerExternalDecorator(d));
    setDecoratorValue("counter", i);
    if (i % 10 == 0) {
      EXPECT_TRUE(savePrompt("shared", i % 20 ? "A{{ counter() }}" : "B{{ counter() }}"));
    }
    (void)decoratorList();
  }
  stop = true;
  // The readers use locals by reference, so they must finish before the counts are read and the
  // test returns.
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  // Without a single render, a zero count of bad results would prove nothing.
  EXPECT_GT(renders.load(), 0);
}

}  // namespace
}  // namespace corvane::templates
