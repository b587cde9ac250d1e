/*
 * Posts names to the save chain route, over a real config and chain in a temporary folder, and
 * checks that an unusable name gets a 400 while a good one becomes the current chain with a file
 * on disk.
 */
#include "program/web/modapi/savechain_routes.h"

#include <gtest/gtest.h>

#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "tests/support/temp_folder.h"

namespace corvane::web {
namespace {

class SaveChainRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    // Takes no folder as an argument, so the program folder and config are set up first.
    loadChain();
    saveChainRoutes(routes);
  }
  Reply post(std::string body) {
    auto request = Request::make("POST", "/api/v1/savechain", std::move(body));
    Reply reply;
    routes.dispatch(request, reply);
    return reply;
  }
  Program program;
  test::TempFolder folder{"savechain"};
  Routes routes;
};

TEST_F(SaveChainRoutes, NamesThatCannotBeAFolderAreRefusedWith400) {
  struct Case {
    std::string name;
    int status;
  };
  // "CON" is a reserved device name on Windows. The accepted name comes last, so the checks after
  // the loop see its result.
  const Case cases[] = {{std::string(300, 'a'), 400}, {"CON", 400}, {"", 400}, {"run 2", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    Reply reply = post(R"({"name":")" + c.name + R"("})");
    EXPECT_EQ(reply.status(), c.status) << reply.body();
    if (c.status != 200) {
      EXPECT_NE(reply.body().find("\"error\""), std::string::npos);
    }
  }
  EXPECT_EQ(C()->SaveChain, "run 2");
  EXPECT_TRUE(std::filesystem::exists(folder / "saves/run 2/chain.json"));
}

}  // namespace
}  // namespace corvane::web
