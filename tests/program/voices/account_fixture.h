#pragma once
// The account voice tests' set-up: the voice test program with its dashboard routes, answered through
// the route table or through curl at a real server, and account voice lists in each service's wire form.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "program/web/server.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace corvane::voices::test {

class AccountTest : public VoicesTest {
 protected:
  void SetUp() override {
    VoicesTest::SetUp();
    routes = std::make_shared<const web::Routes>(web::buildRouteTable());
  }
  // One request through the route table: the status and the body as JSON (null when it is none).
  std::pair<int, Json> call(const std::string& method, const std::string& target, const std::string& body = {}) {
    auto request = web::Request::make(method, target, body);
    request.headers.add("Content-Type", "application/json");
    request.remoteAddress = "127.0.0.1:50000";
    web::Reply reply;
    routes->dispatch(request, reply);
    return {reply.status(), Json::parse(reply.body(), nullptr, false)};
  }
  // curl against a real server over the same routes: the status and the body as JSON.
  std::pair<std::string, Json> curl(const std::string& method, const std::string& path, const std::string& body = {}) {
    using namespace std::chrono_literals;
    if (!site) site.emplace(routes, web::HttpServer::Options{});
    auto out = folder / "curl.status";
    std::vector<std::string> args{"-sS",
                                  "--noproxy",
                                  "*",
                                  "-o",
                                  (folder / "curl.body").string(),
                                  "-w",
                                  "%{http_code}",
                                  "-X",
                                  method,
                                  "-H",
                                  "Content-Type: application/json",
                                  "-H",
                                  "Origin: " + site->url("")};
    if (!body.empty()) args.insert(args.end(), {"-d", body});
    args.push_back(site->url(path));
    corvane::test::ChildProcess child("/usr/bin/curl", args, {}, out.string());
    EXPECT_TRUE(child.wait(60s).has_value());
    return {corvane::test::readFile(out), Json::parse(corvane::test::readFile(folder / "curl.body"), nullptr, false)};
  }
  // An Inworld voice in the list's wire form.
  static Json inworld(const std::string& id, const std::string& name, const std::string& source,
                      const std::string& lang = "EN_US", const std::string& description = "") {
    return Json{
        {"voiceId", id}, {"displayName", name}, {"source", source}, {"langCode", lang}, {"description", description}};
  }
  static Json eleven(const std::string& id, const std::string& name, const std::string& category,
                     Json labels = Json::object(), const std::string& description = "") {
    return Json{{"voice_id", id},
                {"name", name},
                {"category", category},
                {"labels", std::move(labels)},
                {"description", description},
                {"preview_url", "https://example.test/" + id + ".mp3"}};
  }

  std::shared_ptr<const web::Routes> routes;
  std::optional<web::test::Site> site;
};

}  // namespace corvane::voices::test
