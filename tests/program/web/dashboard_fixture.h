#pragma once
// A program of its own per test with the web area installed (and every area it uses), a configuration
// whose chat providers point at a model test server, an empty call log, the built-in prompts, and the
// program's own route table to send requests through (handlers, no sockets).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "program/ai/calllog.h"
#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/messages.h"
#include "program/templates/prompts.h"
#include "program/web/install.h"
#include "program/web/json_replies.h"
#include "program/web/server.h"
#include "tests/program/config/test_models.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::web::test {

// A chat provider named after its id.
inline Provider chatProvider(const std::string& id, std::string base, std::string key) {
  return corvane::test::chatProvider(id, id + " service", std::move(base), std::move(key));
}

struct Answer {
  int status = 0;
  Json json;
  std::string body;
  std::string header(std::string_view name) const { return headers.get(name); }
  Headers headers;
};

class DashboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::make_unique<Program>();
    program_->setFolder(folder_.path());
    setProgramFolder(folder_.path());
    loadConfig(folder_.path());
    ai::initCallLog(folder_ / "logs");
    loadChain();
    install(*program_);
    templates::loadPrompts();
    updateConfig([&](Config& c) {
      c.Providers = {chatProvider("openai", server_.url("/v1"), "sk-openai-0123456789"),
                     chatProvider("short", server_.url("/short/v1"), "abc12345"),
                     chatProvider("spare", server_.url("/spare/v1"), "")};
      c.Providers.back().NeedKey = false;
      Provider decisions = chatProvider("decider", server_.url("/alpha"), "");
      decisions.Chat = false;
      decisions.Decisions = true;
      decisions.NeedKey = false;
      c.Providers.push_back(decisions);
      for (auto& [name, role] : c.Roles) role = Role{"openai", {{"gpt-" + name, 0.5}}, 0, 0, "", 0};
      c.Roles["decisions"] = Role{"decider", {{"decider-1", 0}}, 0, 0, "", 0};
    });
    routes_ = buildRouteTable();
  }
  void TearDown() override { program_.reset(); }

  Answer call(std::string_view method, std::string_view target, std::string body = {}, Headers headers = {}) {
    Request request = Request::make(method, target, std::move(body), std::move(headers));
    Reply reply;
    routes_.dispatch(request, reply);
    Answer answer;
    answer.status = reply.status();
    answer.body = reply.body();
    answer.headers = reply.headers();
    auto parsed = parseJsonText(answer.body);
    if (parsed) answer.json = std::move(*parsed);
    return answer;
  }

  // Feeds one snapshot line through the snapshot reader.
  static void snap(const corvane::test::SnapshotLine& line) { handleGameLine(line.line()); }

  corvane::test::TempFolder folder_{"dashboard"};
  tools::ModelServer server_;
  std::unique_ptr<Program> program_;
  Routes routes_;
};

}  // namespace corvane::web::test
