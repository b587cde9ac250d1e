// The account voice jobs under concurrency: imports and describe jobs of both providers at once while
// the dashboard polls their status, at most three voices spoken at once for listening, and a program
// that stops while a describe job waits for the speech service.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "program/voices/account_import.h"
#include "program/voices/catalogue.h"
#include "tests/program/voices/account_fixture.h"
#include "tests/support/wait.h"

namespace corvane::voices::test {
namespace {

using corvane::test::waitUntil;

// Runs import and describe jobs against the model test server while other threads use the same
// program. ids() puts the voices on both services and returns their ids, which the describe jobs
// take as input. One test polls the status from four threads until the jobs of both providers have
// ended, then compares the totals. The other holds the speech replies back and stops the program
// while requests are open.
class AccountJobs : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    updateConfig([](Config& c) { c.Roles["listening"] = c.Roles["meta"]; });
  }
  // n of the user's own voices on each service.
  Json ids(int n) {
    // Both services get the same ids, acct__v1 up to acct__vn, so just the provider tells their
    // voices apart.
    Json inworldVoices = Json::array(), elevenVoices = Json::array(), all = Json::array();
    for (int i = 1; i <= n; ++i) {
      std::string id = fmt::format("acct__v{}", i);
      inworldVoices.push_back(inworld(id, "Voice " + std::to_string(i), "IVC"));
      elevenVoices.push_back(eleven(id, "Voice " + std::to_string(i), "cloned"));
      all.push_back(id);
    }
    server.addRule(Json{{"api", "inworld_voices"}, {"voices", inworldVoices}});
    server.addRule(Json{{"api", "elevenlabs_voices"}, {"voices", elevenVoices}});
    return all;
  }
};

TEST_F(AccountJobs, BothProvidersJobsRunAtOnceWhileTheStatusIsRead) {
  Json all = ids(7);
  // The delay lets speech requests overlap, and seven voices are more than the three allowed at
  // once, so the limit comes into play.
  server.addRule(Json{{"api", "inworld_speech"}, {"delay_ms", 150}});
  std::atomic<bool> reading{true};
  std::vector<std::jthread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&, i] {
      const std::string provider = i % 2 ? "inworld" : "elevenlabs";
      while (reading) {
        ImportJob job = importStatus(provider);
        DescribeJob described = describeStatus(provider);
        EXPECT_LE(job.Done, 7);
        EXPECT_LE(described.Done, 7);
      }
    });
  for (const char* provider : {"inworld", "elevenlabs"}) {
    ASSERT_TRUE(startImport(provider, "all", {}));
    ASSERT_TRUE(startDescribeL(provider, all.get<std::vector<std::string>>(), std::string(provider) == "inworld"));
  }
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const char* provider : {"inworld", "elevenlabs"})
          if (importStatus(provider).Running || describeStatus(provider).Running) return false;
        return true;
      },
      std::chrono::seconds(120)));
  // The flag has to fall before the vector is cleared: destroying a jthread joins it, and a reader
  // leaves its loop only once the flag is false.
  reading = false;
  readers.clear();
  for (const char* provider : {"inworld", "elevenlabs"}) {
    EXPECT_EQ(importStatus(provider).Phase, "done") << provider;
    EXPECT_EQ(importStatus(provider).Imported, 7) << provider;
    EXPECT_EQ(describeStatus(provider).Phase, "ready") << provider;
    EXPECT_EQ(describeStatus(provider).Done, 7) << provider;
  }
  // One request for each of the seven inworld voices: a repeat, or speech from the import, would
  // raise the count.
  EXPECT_EQ(requestsOf("inworld_speech").size(), 7u);
  EXPECT_GE(server.mostAtOnce("inworld_speech"), 1);
  EXPECT_LE(server.mostAtOnce("inworld_speech"), kListeners);
}

TEST_F(AccountJobs, TheProgramStopsAJobThatWaitsForTheService) {
  Json all = ids(5);
  // Ten minutes is far longer than the 60 s given to the stop below, so a stop that waits for the
  // reply fails the test.
  server.addRule(Json{{"api", "inworld_speech"}, {"delay_ms", 600000}});
  ASSERT_TRUE(startDescribeL("inworld", all.get<std::vector<std::string>>(), true));
  // With the limit reached, two of the five voices are still unspoken, which gives the count after
  // the stop something to catch.
  ASSERT_TRUE(waitUntil([&] { return requestsOf("inworld_speech").size() == static_cast<std::size_t>(kListeners); }));
  std::atomic<bool> stopped{false};
  std::jthread stopper([&] {
    program.stop();
    stopped = true;
  });
  EXPECT_TRUE(waitUntil([&] { return stopped.load(); }, std::chrono::seconds(60)));
  stopper.join();
  EXPECT_EQ(requestsOf("inworld_speech").size(), static_cast<std::size_t>(kListeners))
      << "no voice is spoken after the stop";
  EXPECT_FALSE(describeStatus("inworld").Running);
}

}  // namespace
}  // namespace corvane::voices::test
