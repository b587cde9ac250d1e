#pragma once
// The mod API tests' set-up: the web area installed (and every area below it) in a program of its own
// on the real game link, a raw client playing the plug-in's side of the pipe (hello, bus lines, reading
// commands), the site on an ephemeral loopback port, a manual clock and a program folder of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/messages.h"
#include "program/web/install.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"

namespace corvane::web::test {

using namespace std::chrono_literals;

using corvane::test::testClock;

class ModApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    install(Program::current());
    site = std::make_unique<Site>();
    ASSERT_TRUE(client.connect(link.pipe()));
    hello();
    ASSERT_TRUE(client.awaitServed());
  }
  void TearDown() override {
    site.reset();
    Program::current().stop();
  }
  virtual void hello() {
    client.send(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})"
                "\n");
  }

  // The command lines sent since the last call.
  std::vector<std::string> sent() {
    sendCmd({"MARK", "end"});
    std::vector<std::string> lines;
    while (auto line = client.nextLine()) {
      if (*line == "MARK\tend") break;
      lines.push_back(*line);
    }
    return lines;
  }
  // One line from the plug-in's side, through the pipe and the line consumer.
  void line(const std::string& text) { client.send(text + "\n"); }

  corvane::test::HttpAnswer call(const std::string& method, const std::string& path, const std::string& body = {},
                                 std::vector<std::string> headers = {}) {
    if (!body.empty()) headers.push_back("Content-Type: application/json");
    return corvane::test::httpCall(method, site->url(path), body, headers);
  }
  static Json json(const corvane::test::HttpAnswer& answer) { return Json::parse(answer.body, nullptr, false); }

  corvane::test::LinkHarness link;  // the program of the test, with the pipe task
  corvane::test::TempFolder folder{"modapi"};
  corvane::test::RawClient client;
  std::unique_ptr<Site> site;
};

}  // namespace corvane::web::test
