// Url-mode template functions against a mod's callback server on loopback: the request, the reply cache
// on the program's clock, the time-out and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "program/base/clock.h"
#include "program/templates/decorators.h"
#include "program/templates/install.h"
#include "program/web/http_server.h"
#include "tests/support/wait.h"

namespace corvane::templates {
namespace {

using namespace std::chrono_literals;

// A mod's callback server: /echo answers {"value": {"n": <request number>, "args": <args>}}, /slow
// answers only when released, /broken answers 500 with a body that is not JSON, /empty answers {}.
class CallbackServer {
 public:
  CallbackServer() : server_([this](web::Request& request, web::Reply& reply) { answer(request, reply); }) {
    if (auto bound = server_.listen(0); !bound) throw std::runtime_error(bound.error().message);
  }
  ~CallbackServer() {
    release();
    server_.stop();
  }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + std::string(path);
  }
  int requests() const { return requests_.load(); }
  std::string lastBody() {
    std::lock_guard lock(mutex_);
    return lastBody_;
  }
  std::string lastContentType() {
    std::lock_guard lock(mutex_);
    return lastContentType_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    gate_.notify_all();
  }

 private:
  void answer(web::Request& request, web::Reply& reply) {
    auto body = request.readBody(1 << 20);
    int n = ++requests_;
    {
      std::lock_guard lock(mutex_);
      lastBody_ = body ? *body : "";
      lastContentType_ = request.header("Content-Type");
    }
    if (request.path == "/slow") {
      std::unique_lock lock(mutex_);
      gate_.wait_for(lock, 30s, [&] { return released_; });
      reply.write(R"({"value": "late"})");
    } else if (request.path == "/broken") {
      reply.setStatus(500);
      reply.write("oops");
    } else if (request.path == "/empty") {
      reply.write("{}");
    } else {
      Json parsed = Json::parse(body ? *body : "", nullptr, false);
      Json value = {{"n", n}, {"args", parsed.is_object() ? parsed["args"] : Json()}};
      reply.setStatus(404);  // the status does not matter, only the body
      reply.write(Json{{"value", value}}.dump());
    }
  }

  web::HttpServer server_;
  std::atomic<int> requests_{0};
  std::mutex mutex_;  // guards lastBody_, lastContentType_, released_
  std::condition_variable gate_;
  std::string lastBody_, lastContentType_;
  bool released_ = false;
};

class UrlFunctions : public testing::Test {
 protected:
  UrlFunctions() {
    installTemplateFunctions(program_);
    setClock(&clock_);
  }
  ~UrlFunctions() override { setClock(nullptr); }

  void add(std::string name, std::string path) {
    Decorator d;
    d.Name = std::move(name);
    d.Source = "modA";
    d.Mode = "url";
    d.URL = server_.url(path);
    auto r = registerExternalDecorator(d);
    ASSERT_TRUE(r) << r.error().message;
  }
  std::string render(std::string_view text) {
    auto r = renderString("t", text, {});
    return r.ok() ? r.text : "error: " + r.error->message;
  }

  Program program_;
  ManualClock clock_;
  CallbackServer server_;
};

TEST_F(UrlFunctions, PostsTheNameAndArgumentsAndReadsTheValue) {
  add("ask", "/echo");
  EXPECT_EQ(render("{{ ask('<a>', 2, [true, none]).args }}"), R"(["\u003ca\u003e",2,[true,null]])");
  EXPECT_EQ(Json::parse(server_.lastBody()), Json::parse(R"({"decorator":"ask","args":["<a>",2,[true,null]]})"));
  EXPECT_EQ(server_.lastContentType(), "application/json");

  add("nothing", "/empty");
  auto call = callDecorator("nothing", {});
  ASSERT_TRUE(call.ok());
  EXPECT_TRUE(call.value.isNone());
}

TEST_F(UrlFunctions, RepliesAreReusedForOneSecondPerArgumentList) {
  add("ask", "/echo");
  EXPECT_EQ(render("{{ ask(1).n }}"), "1");
  clock_.advance(500ms);
  EXPECT_EQ(render("{{ ask(1).n }}"), "1");  // no request
  EXPECT_EQ(render("{{ ask(2).n }}"), "2");  // other arguments, a request of their own
  clock_.advance(1000ms);                    // 1.5 s after the first
  EXPECT_EQ(render("{{ ask(1).n }}"), "3");
  EXPECT_EQ(server_.requests(), 3);

  // Registering the name again starts with an empty cache.
  add("ask", "/echo");
  EXPECT_EQ(render("{{ ask(1).n }}"), "4");
}

TEST_F(UrlFunctions, ASlowCallbackTimesOutAndIsAskedAgain) {
  add("slow", "/slow");
  auto started = std::chrono::steady_clock::now();
  auto call = callDecorator("slow", {Value::integer(1)});
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(call.ok());
  EXPECT_NE(call.error->message.find("POST " + server_.url("/slow")), std::string::npos) << call.error->message;
  EXPECT_LT(took, 5s);  // the 400 ms limit holds, whatever the machine's load adds
  EXPECT_GE(took, 350ms);

  // Nothing was kept: the next call asks again (and gets its answer once the mod is quick again).
  server_.release();
  ASSERT_TRUE(test::waitUntil([&] {
    auto again = callDecorator("slow", {Value::integer(1)});
    return again.ok() && jString(again.value) == "late";
  }));
  EXPECT_GE(server_.requests(), 2);
}

TEST_F(UrlFunctions, FailuresAreNotKept) {
  add("broken", "/broken");
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(render("{{ broken() }}"),
              "error: t: broken(): " + server_.url("/broken") + ": the reply is not a JSON object");
  EXPECT_EQ(server_.requests(), 2);

  // Nobody listening: a transport error, also not kept.
  int port;
  {
    web::HttpServer gone([](web::Request&, web::Reply&) {});
    ASSERT_TRUE(gone.listen(0));
    port = gone.port();
  }
  Decorator d;
  d.Name = "away";
  d.Source = "modA";
  d.Mode = "url";
  d.URL = "http://127.0.0.1:" + std::to_string(port) + "/cb";
  ASSERT_TRUE(registerExternalDecorator(d));
  auto call = callDecorator("away", {});
  ASSERT_FALSE(call.ok());
  EXPECT_TRUE(call.error->message.starts_with("POST " + d.URL + ": ")) << call.error->message;
}

}  // namespace
}  // namespace corvane::templates
