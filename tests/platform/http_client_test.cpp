/*
 * Sends real HTTP requests through httpSend and httpWarm to a model server inside the test
 * process, and checks the answers against what that server counted. Rules given to the server
 * shape its replies: a delay, a status, headers or a padded body. An answer with an error status
 * is still an answer; only a call without one (no connection, time-out, stop) fails, with a
 * message that starts with the method and the address. The server's counts of requests, HEADs and
 * connections show what was really sent and whether open connections were used again.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"

namespace corvane::platform {
namespace {

using tools::Json;
using tools::ModelServer;

// A small chat request with a body limit of 4 MiB (4 << 20 is 4194304 bytes). Tests vary the path
// and time-out here and add a stop token afterwards.
HttpRequest chat(const ModelServer& s, std::string path, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  return {.method = "POST",
          .url = s.url(path),
          .headers = {{"Content-Type", "application/json"}},
          .body = R"({"model":"m","messages":[]})",
          .timeout = timeout,
          .maxBody = 4u << 20};
}

TEST(HttpClient, BodyIsCutAtTheLimit) {
  // The reply is padded to 5 MiB, 1 MiB over the limit. Going over isn't a failure: the call still
  // gives status 200, with exactly 4 MiB of body and bodyCut set.
  ModelServer s(Json{{"rules", Json::array({{{"pad_to", 5u << 20}}})}});
  auto answer = httpSend(chat(s, "/v1/chat/completions"));
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body.size(), 4u << 20);
  EXPECT_TRUE(answer->bodyCut);

  auto small = httpSend(chat(s, "/v1/models"));  // a GET route answered by POST is a 404, not cut
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->bodyCut);
}

TEST(HttpClient, SlowServerHitsTheTimeOutAndTheMessageHidesTheQuery) {
  // The server waits 5 s and the call only 300 ms, so the time-out comes first by a wide margin.
  ModelServer s(Json{{"rules", Json::array({{{"delay_ms", 5000}}})}});
  auto answer = httpSend(chat(s, "/v1beta/models/g:generateContent?key=SECRET123", std::chrono::milliseconds(300)));
  ASSERT_FALSE(answer);
  // The colon straight after the path shows that the address is cut at the question mark, so a key
  // in the query doesn't reach a log through the message.
  EXPECT_NE(answer.error().message.find("POST " + s.url("/v1beta/models/g:generateContent") + ": "), std::string::npos)
      << answer.error().message;
  EXPECT_EQ(answer.error().message.find("SECRET123"), std::string::npos);
}

TEST(HttpClient, AStopRequestEndsAWaitingCallAtOnce) {
  ModelServer s(Json{{"rules", Json::array({{{"delay_ms", 600'000}}})}});
  std::stop_source stop;
  auto request = chat(s, "/v1/chat/completions");
  request.stop = stop.get_token();
  std::jthread stopper([&] {
    // Holds the stop back until the server has counted the request, so that it hits a call already
    // waiting for its answer and not one still to be sent.
    test::waitUntil([&] { return s.requestCount() > 0; });
    stop.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  auto answer = httpSend(request);
  ASSERT_FALSE(answer);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "not the 20 s time-out";
  EXPECT_EQ(answer.error().message, "POST " + s.url("/v1/chat/completions") + ": " + std::string(kHttpCancelled));

  auto late = httpSend(request);  // already stopped: never sent
  ASSERT_FALSE(late);
  EXPECT_EQ(s.requestCount(), 1u);
}

TEST(HttpClient, NoServerIsATransportFailure) {
  unsigned short port;
  {
    // A server that has just closed leaves a port number on which, most likely, nobody listens; a
    // fixed number might be in use.
    ModelServer gone;
    port = gone.port();
  }
  auto answer = httpSend({.method = "GET", .url = "http://127.0.0.1:" + std::to_string(port) + "/v1/models"});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().message.starts_with("GET http://127.0.0.1:")) << answer.error().message;
}

TEST(HttpClient, StatusHeadersAndReuseAcrossCalls) {
  // The status 429 comes back as a normal answer, and the caller decides about trying again. Three
  // calls give exactly three requests, so httpSend repeats nothing by itself.
  ModelServer s(Json{{"rules", Json::array({{{"status", 429}, {"headers", {{"Retry-After", "7"}}}}})}});
  for (int i = 0; i < 3; ++i) {
    auto answer = httpSend(chat(s, "/v1/chat/completions"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 429);
    // The server was told to send Retry-After, and the lookup in lower case must still find it.
    EXPECT_EQ(answer->header("retry-after"), "7");
    EXPECT_GE(answer->headersAfter.count(), 0);
  }
  EXPECT_EQ(s.requestCount(), 3u);
  EXPECT_EQ(urlForMessages("https://h/p?key=1#f"), "https://h/p");
}

TEST(HttpClient, AWarmedConnectionServesTheNextCallFromAnotherTask) {
  ModelServer s;
  // The warm-up runs on a thread that has ended before the counts are read. The connection must
  // therefore outlive the thread that opened it.
  std::jthread([&] {
    auto warmed = httpWarm(s.url("/v1/chat/completions"), std::chrono::seconds(20));
    EXPECT_TRUE(warmed) << warmed.error().message;
  }).join();
  EXPECT_EQ(s.headCount(), 1);
  EXPECT_EQ(s.connectionCount(), 1);
  EXPECT_EQ(s.requestCount(), 0u) << "the warm-up is no call";

  for (int i = 0; i < 3; ++i) {  // each call on a task of its own, as the dialogue's tasks are
    std::jthread([&] {
      auto answer = httpSend(chat(s, "/v1/chat/completions"));
      ASSERT_TRUE(answer) << answer.error().message;
      EXPECT_EQ(answer->status, 200);
    }).join();
  }
  EXPECT_EQ(s.requestCount(), 3u);
  // One connection for a HEAD and three calls from four threads means that open connections are
  // shared by the process, not held per thread.
  EXPECT_EQ(s.connectionCount(), 1) << "every call used the warmed connection";
}

TEST(HttpClient, CallsAtOnceGetConnectionsOfTheirOwnAndKeepThem) {
  // The delay of 1 s keeps the first call open while the second starts, so the two really overlap
  // and can't take turns on one connection.
  ModelServer s(Json{{"rules", Json::array({{{"delay_ms", 1000}}})}});
  auto both = [&] {
    // The threads join when this vector is destroyed at the end of the lambda, so both() returns
    // only after both answers are in and their connections are free for the next pair.
    std::vector<std::jthread> tasks;
    for (int i = 0; i < 2; ++i)
      tasks.emplace_back([&] {
        auto answer = httpSend(chat(s, "/v1/chat/completions"));
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer->status, 200);
      });
  };
  both();
  EXPECT_EQ(s.mostAtOnce("chat"), 2);
  EXPECT_EQ(s.connectionCount(), 2);
  both();
  EXPECT_EQ(s.requestCount(), 4u);
  EXPECT_EQ(s.connectionCount(), 2) << "the second pair of calls found both connections open";
}

TEST(HttpClient, AWarmUpThatCannotConnectOrIsStoppedFails) {
  unsigned short port;
  {
    ModelServer gone;
    port = gone.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/v1/chat/completions";
  auto refused = httpWarm(url, std::chrono::seconds(20));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("HEAD " + url + ": ")) << refused.error().message;

  ModelServer s;
  std::stop_source stop;
  // Stopped before it begins: the warm-up must fail with the cancel text although the server is
  // there, and the HEAD count of 0 shows that nothing was sent.
  stop.request_stop();
  auto stopped = httpWarm(s.url("/v1/chat/completions"), std::chrono::seconds(20), stop.get_token());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message, "HEAD " + s.url("/v1/chat/completions") + ": " + std::string(kHttpCancelled));
  EXPECT_EQ(s.headCount(), 0);
}

}  // namespace
}  // namespace corvane::platform
