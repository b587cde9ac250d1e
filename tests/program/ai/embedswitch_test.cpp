// The embedding switch against the model test server: its phases and progress on the dashboard stream,
// the feed items, the refusal of a second switch, and the configuration put back on every failure.
#include "program/ai/embedswitch.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "program/ai/memory_port.h"
#include "program/base/port.h"
#include "program/link/game_state.h"
#include "tests/program/ai/aitools_fixture.h"

namespace corvane::ai {
namespace {

// Stands in for the memory store: reports n memories the way the store does and counts its calls.
struct CountingReembed {
  int memories = 0;
  std::atomic<int> calls{0};
  Result<int> operator()(const ReembedProgress& progress, std::stop_token) {
    ++calls;
    progress(0, memories);
    for (int i = 0; i < memories; ++i)
      if (i % 10 == 0) progress(i + 1, memories);
    return memories;
  }
};

// The memory store above this test's areas, as far as the switch reaches it: re-embedding is the given work.
struct ReembedBy final : MemoryPort {
  using Work = std::function<Result<int>(const ReembedProgress&, std::stop_token)>;
  explicit ReembedBy(Work work) : work(std::move(work)) {}
  Result<int> reembedMemories(const ReembedProgress& progress, std::stop_token stop) override {
    return work(progress, stop);
  }
  Work work;
};

void reembedBy(ReembedBy::Work work) { portOf<MemoryPort>().replace(std::make_shared<ReembedBy>(std::move(work))); }

class EmbeddingSwitch : public test::AIToolsFixture {
 protected:
  void SetUp() override {
    AIToolsFixture::SetUp();
    updateConfig([](Config& c) {
      c.EmbeddingProvider = "openai";
      c.EmbeddingModel = "text-embedding-3-small";
    });
  }
  void fillHook(int memories) {
    counter.memories = memories;
    reembedBy([this](const ReembedProgress& p, std::stop_token s) { return counter(p, s); });
  }
  // The states and done counts the stream showed until the job reached a final state.
  std::vector<std::string> phasesUntilEnd() {
    std::vector<std::string> seen;
    for (;;) {
      auto job = nextMessage("embedding_job");
      if (!job) return seen;
      std::string state = job->value("state", "");
      std::string step =
          state == "re-embedding" || state == "done" ? state + " " + std::to_string(job->value("done", -1)) : state;
      if (seen.empty() || seen.back() != step) seen.push_back(step);
      if (state == "done" || state == "failed") return seen;
    }
  }
  CountingReembed counter;
};

TEST_F(EmbeddingSwitch, LocalSkipsDownloadAndTestAndReportsProgressEveryTenMemories) {
  fillHook(25);
  switchEmbedding("local", "");
  EXPECT_EQ(phasesUntilEnd(), (std::vector<std::string>{"downloading", "re-embedding 0", "re-embedding 1",
                                                        "re-embedding 11", "re-embedding 21", "done 25"}));
  EXPECT_EQ(nextFeedText(), "Memory embedding model is now Corvane offline; 25 memories re-embedded");
  EXPECT_EQ(C()->EmbeddingProvider, "local");
  EXPECT_EQ(C()->EmbeddingModel, "");
  EXPECT_EQ(server.requestCount(), 0u);
  auto job = embedJob();
  EXPECT_EQ(job["state"], "done");
  EXPECT_EQ(job["total"], 25);
  EXPECT_EQ(job["error"], "");
}

TEST_F(EmbeddingSwitch, OllamaDownloadsTestsAndSwitches) {
  fillHook(3);
  switchEmbedding("ollama", "bge-m3");
  EXPECT_EQ(phasesUntilEnd(),
            (std::vector<std::string>{"downloading", "testing", "re-embedding 0", "re-embedding 1", "done 3"}));
  EXPECT_EQ(nextFeedText(), "Memory embedding model is now bge-m3; 3 memories re-embedded");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/ollama/api/pull");
  EXPECT_EQ(requests[0].json(), (tools::Json{{"model", "bge-m3"}, {"stream", false}}));
  EXPECT_EQ(requests[1].path, "/ollama/v1/embeddings");
  EXPECT_EQ(requests[1].json()["input"], std::string(kTestSentence));
  EXPECT_EQ(C()->EmbeddingProvider, "ollama");
  EXPECT_EQ(C()->EmbeddingModel, "bge-m3");
  auto calls = listCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->Kind, "embedding");
  EXPECT_EQ(calls[0]->Response, "[8 dims]");
}

TEST_F(EmbeddingSwitch, EveryFailurePutsTheConfigurationBackAndLeavesTheMemoriesAlone) {
  struct Case {
    const char* name;
    std::string provider, model;
    tools::Json rule;  // null: none
    bool hookFilled = true;
    bool hookFails = false;
    std::string errorStart;
  };
  const Case cases[] = {
      {"unknown provider", "nowhere", "m", nullptr, true, false, "unknown provider nowhere"},
      {"pull refused",
       "ollama",
       "huge",
       {{"api", "ollama_pull"}, {"status", 500}, {"body", "no space left"}},
       true,
       false,
       "Ollama couldn't download huge: no space left"},
      {"model does not answer",
       "openai",
       "text-embedding-9",
       {{"api", "embeddings"}, {"status", 404}},
       true,
       false,
       "the model didn't answer: HTTP 404"},
      {"no re-embedding", "openai", "text-embedding-3-large", nullptr, false, false, std::string(kNoReembedding)},
      {"re-embedding fails", "local", "", nullptr, true, true, "the memory store is busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.setScript(c.rule.is_null() ? tools::Json::object() : tools::Json{{"rules", {c.rule}}});
    counter.calls = 0;
    if (!c.hookFilled) portOf<MemoryPort>().replace(nullptr);
    else if (c.hookFails)
      reembedBy([this](const ReembedProgress&, std::stop_token) -> Result<int> {
        ++counter.calls;
        return fail("the memory store is busy");
      });
    else fillHook(5);

    switchEmbedding(c.provider, c.model);
    auto phases = phasesUntilEnd();
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.back(), "failed");
    auto job = embedJob();
    EXPECT_TRUE(job["error"].get<std::string>().starts_with(c.errorStart)) << job["error"];
    EXPECT_EQ(job["provider"], c.provider);
    EXPECT_EQ(nextFeedText(), "Memory embedding model not changed: " + job["error"].get<std::string>());
    EXPECT_EQ(C()->EmbeddingProvider, "openai");
    EXPECT_EQ(C()->EmbeddingModel, "text-embedding-3-small");
    EXPECT_EQ(counter.calls, c.hookFails ? 1 : 0);
  }
  // Saved as well: the file holds the former model.
  auto saved = parseJsonText(::corvane::test::readFile(folder / "config.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["embedding_provider"], "openai");
  EXPECT_EQ((*saved)["embedding_model"], "text-embedding-3-small");
}

// A download that outlasts one exchange: the pull is asked again while Ollama answers.
TEST_F(EmbeddingSwitch, ABrokenOffDownloadIsAskedAgain) {
  server.setScript({{"rules", {{{"api", "ollama_pull"}, {"drop", true}, {"times", 1}}}}});
  fillHook(2);
  switchEmbedding("ollama", "bge-m3");
  EXPECT_EQ(embedJob()["state"], "done") << embedJob()["error"];
  std::vector<std::string> paths;
  for (const auto& r : server.requests()) paths.push_back(r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/ollama/api/pull", "/ollama/api/tags", "/ollama/api/pull",
                                             "/ollama/v1/embeddings"}));
  EXPECT_EQ(C()->EmbeddingModel, "bge-m3");
}

// Ollama not running: named by its root, without the "/v1".
TEST_F(EmbeddingSwitch, OllamaThatIsNotRunningIsNamed) {
  std::string closed;
  {
    tools::ModelServer gone;
    closed = gone.url("");
  }
  updateConfig([&](Config& c) {
    for (auto& p : c.Providers)
      if (p.ID == "ollama") p.BaseURL = closed + "/v1/";
  });
  fillHook(1);
  switchEmbedding("ollama", "bge-m3");
  auto job = embedJob();
  EXPECT_EQ(job["state"], "failed");
  EXPECT_TRUE(job["error"].get<std::string>().starts_with("Ollama isn't reachable at " + closed + " ("))
      << job["error"];
  EXPECT_EQ(C()->EmbeddingModel, "text-embedding-3-small");
}

TEST_F(EmbeddingSwitch, ASecondSwitchIsRefusedWhileOneRuns) {
  std::mutex mutex;
  std::condition_variable_any released;
  bool release = false;
  reembedBy([&](const ReembedProgress& progress, std::stop_token stop) -> Result<int> {
    progress(0, 1);
    std::unique_lock lock(mutex);
    released.wait(lock, stop, [&] { return release; });
    return 1;
  });
  ASSERT_TRUE(startEmbeddingSwitch("local", ""));
  ASSERT_TRUE(nextMessage("embedding_job", [](const Json& job) { return job["state"] == "re-embedding"; }));
  auto second = startEmbeddingSwitch("openai", "text-embedding-3-small");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "a switch is already running");
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  ASSERT_TRUE(nextMessage("embedding_job", [](const Json& job) { return job["state"] == "done"; }));
  EXPECT_TRUE(startEmbeddingSwitch("local", "")) << "a finished switch does not block the next";
  ASSERT_TRUE(nextMessage("embedding_job", [](const Json& job) { return job["state"] == "done"; }));
}

}  // namespace
}  // namespace corvane::ai
