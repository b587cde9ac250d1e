#include "program/base/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <source_location>
#include <string>
#include <vector>

#include "program/base/hook.h"
#include "program/base/program.h"

namespace corvane {
namespace {

enum class Stage { First = 1, Second, Third };

struct SampleSteps {
  Hook<int()> point{Fill::Senses, "SampleSteps.point"};
  Registry<Stage, std::function<int()>> staged{"SampleSteps.staged"};
  Registry<InOrderAdded, std::function<int()>> added{"SampleSteps.added"};
  Registry<Fill, std::function<int()>> byArea{"SampleSteps.byArea"};
  Registry<Stage, std::function<int()>> unused{"SampleSteps.unused"};
};

// A helper that adds for its callers, as the areas' shorthands do: the entry names the helper's caller.
void addStaged(Stage stage, std::string_view name, std::source_location where = std::source_location::current()) {
  Program::current().part<SampleSteps>().staged.add(
      stage, name, [] { return 0; }, where);
}

std::string at(int line) { return "tests/program/base/registry_test.cpp:" + std::to_string(line); }

// Entries keep the key's order (and, within a key, the order of adding), and each keeps the line that added
// it; the program lists the registries after the points, the empty one as such.
TEST(Registry, EachEntryKeepsWhereItWasAddedAndTheProgramListsThemInOrder) {
  Program program;
  auto& steps = program.part<SampleSteps>();
  const int third = __LINE__ + 1;
  steps.staged.add(Stage::Third, "third", [] { return 3; });
  const int firstA = __LINE__ + 1;
  addStaged(Stage::First, "firstA");
  const int firstB = __LINE__ + 1;
  addStaged(Stage::First, "firstB");
  const int added = __LINE__ + 1;
  steps.added.add("only", [] { return 1; });
  const int byArea = __LINE__ + 1;
  steps.byArea.add(Fill::Vehicles, "cars", [] { return 2; });

  std::vector<std::string> order;
  for (const auto& e : steps.staged.entries()) order.push_back(e.name + "@" + std::to_string(e.where.line()));
  EXPECT_EQ(order, (std::vector<std::string>{"firstA@" + std::to_string(firstA), "firstB@" + std::to_string(firstB),
                                             "third@" + std::to_string(third)}));

  const auto registries = program.registries();
  ASSERT_EQ(registries.size(), 4u);
  EXPECT_EQ(registries[2].name, "SampleSteps.byArea");
  ASSERT_EQ(registries[2].entries.size(), 1u);
  EXPECT_EQ(registries[2].entries[0].keyArea, Fill::Vehicles);
  ASSERT_EQ(registries[1].entries.size(), 1u);
  EXPECT_EQ(registries[1].entries[0].keyArea, std::nullopt) << "only a registry keyed by the areas names one";

  const std::string expected = "SampleSteps.point \u2190 empty (it waits for the senses; answers zero)\n"
                               "registry SampleSteps.staged\n"
                               "  firstA \u2190 " +
                               at(firstA) +
                               "\n"
                               "  firstB \u2190 " +
                               at(firstB) +
                               "\n"
                               "  third \u2190 " +
                               at(third) +
                               "\n"
                               "registry SampleSteps.added\n"
                               "  only \u2190 " +
                               at(added) +
                               "\n"
                               "registry SampleSteps.byArea\n"
                               "  cars \u2190 " +
                               at(byArea) +
                               "\n"
                               "registry SampleSteps.unused (no entries)\n";
  EXPECT_EQ(program.pointList(), expected);
}

// A registry belongs to the program it was made for: one made outside a part is nobody's, one made later
// for a part is listed with that program's, and a later program lists none of an earlier one's.
TEST(Registry, AProgramListsOnlyItsOwnRegistries) {
  Program program;
  Registry<Stage, std::function<int()>> loose{"Loose.steps"};
  loose.add(Stage::First, "loose", [] { return 0; });
  EXPECT_TRUE(program.registries().empty());
  {
    Registry<Stage, std::function<int()>> later{"Later.steps", program};
    ASSERT_EQ(program.registries().size(), 1u);
    EXPECT_EQ(program.registries()[0].name, "Later.steps");
  }
  EXPECT_TRUE(program.registries().empty()) << "a registry that ends leaves the list";
  program.part<SampleSteps>().staged.add(Stage::Second, "mine", [] { return 0; });
  {
    Program inner;
    EXPECT_TRUE(inner.registries().empty());
  }
  EXPECT_EQ(program.registries().size(), 4u);
}

}  // namespace
}  // namespace corvane
