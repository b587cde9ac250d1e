// The dashboard's mods view lists the event schemas each mod registered, through the lister the web
// area installs over the schema registry.
#include <gtest/gtest.h>

#include "program/events/schema.h"
#include "program/web/install.h"
#include "program/web/modapi/mods.h"
#include "tests/support/temp_folder.h"

namespace corvane::events {
namespace {

TEST(ModsView, ShowsEachModsEventSchemas) {
  Program program;
  test::TempFolder folder("mods-view");
  program.setFolder(folder.path());
  web::install(program);
  EventSchema schema;
  schema.Type = "hailstorm";
  schema.DisplayName = "Hailstorm";
  schema.Source = "Weather Mod";
  ASSERT_TRUE(registerEventSchema(schema));

  auto views = web::apiModsList();
  ASSERT_EQ(views.size(), 1u);  // built-in schemas belong to no mod
  EXPECT_EQ(views[0].Name, "Weather Mod");
  EXPECT_EQ(views[0].Schemas, (std::vector<std::string>{"hailstorm"}));
}

}  // namespace
}  // namespace corvane::events
