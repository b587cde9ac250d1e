// The dashboard's mods view lists the template functions each mod registered, through the lister the
// web area installs over the registry.
#include <gtest/gtest.h>

#include <algorithm>

#include "program/templates/decorators.h"
#include "program/web/install.h"
#include "program/web/modapi/mods.h"
#include "tests/support/temp_folder.h"

namespace corvane::templates {
namespace {

TEST(ModsView, ShowsEachModsTemplateFunctions) {
  Program program;
  test::TempFolder folder("mods-view");
  program.setFolder(folder.path());
  web::install(program);
  for (const char* name : {"b_fn", "a_fn"}) {
    Decorator d;
    d.Name = name;
    d.Source = "Weather Mod";
    ASSERT_TRUE(registerExternalDecorator(d));
  }
  auto items = web::decoratorItems();
  EXPECT_TRUE(
      std::ranges::any_of(items, [](const web::ModItem& i) { return i.Name == "upper" && i.Source == "builtin"; }));

  auto views = web::apiModsList();
  ASSERT_EQ(views.size(), 1u);  // built-in functions belong to no mod
  EXPECT_EQ(views[0].Name, "Weather Mod");
  EXPECT_EQ(views[0].Decorators, (std::vector<std::string>{"a_fn", "b_fn"}));
}

}  // namespace
}  // namespace corvane::templates
