#include "program/ai/warmup.h"

#include <gtest/gtest.h>

#include <thread>

#include "program/ai/install.h"
#include "program/ai/llm.h"
#include "program/base/background.h"
#include "program/base/program.h"
#include "program/link/messages.h"
#include "tests/program/ai/ai_fixture.h"
#include "tests/support/wait.h"

namespace corvane::ai {
namespace {

using test::AIFixture;
using test::role;

constexpr std::string_view kHello = R"({"t":"hello","v":"2.1.26","pid":77,"game":1,"hook":2})";

class ModelWarmUp : public AIFixture {
 protected:
  Program program;  // in force before the fixture loads the configuration

  void SetUp() override {
    AIFixture::SetUp();
    updateConfig([](Config& c) {
      c.Roles = {{"combat", role("nokey", {{"c", 0}})},  // not usable: no key
                 {"default", role("openai", {{"m", 0}})},
                 {"dialogue", role("ollama", {{"d", 0}})},
                 {"summaries", role("openai", {{"s", 0}})}};
    });
  }
};

TEST_F(ModelWarmUp, TheGameConnectingOpensTheConnectionTheFirstReplyUses) {
  install(program);
  EXPECT_EQ(modelWarmURLs(),
            (std::vector<std::string>{server.url("/v1/chat/completions"), server.url("/ollama/v1/chat/completions")}));
  handleGameLine(kHello);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return server.headCount() == 2; })) << server.headCount();
  // The warm-up's task gives its connection back once the answer is read, a little after the server saw it.
  ASSERT_TRUE(corvane::test::waitUntil([] { return backgroundIdle(); }));
  EXPECT_EQ(server.connectionCount(), 1) << "one server: the second warm-up found the first's connection";
  EXPECT_EQ(server.requestCount(), 0u);

  DashboardHold hold;  // of this program: the call passes the gate without a game
  std::jthread([] {    // the reply runs on a task of its own, as a dialogue turn does
    const std::vector<Msg> messages = {Msg{"user", "Hello?", false}};
    auto reply = chatMin("default", messages, "Ann");
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(*reply, "Hello from the model test server.");
  })
      .join();
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].api, "chat");
  EXPECT_EQ(server.connectionCount(), 1) << "the first reply paid no connect";
}

TEST_F(ModelWarmUp, NothingIsOpenedWhileTheAIIsOff) {
  updateConfig([](Config& c) { c.AIOn = false; });
  install(program);
  EXPECT_TRUE(modelWarmURLs().empty());
  handleGameLine(kHello);
  ASSERT_TRUE(corvane::test::waitUntil([] { return backgroundIdle(); }));
  EXPECT_EQ(server.headCount(), 0);
  EXPECT_EQ(server.connectionCount(), 0);
}

}  // namespace
}  // namespace corvane::ai
