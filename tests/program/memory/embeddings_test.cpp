/*
 * Checks how text becomes a vector, by the local word-based method or by a remote provider, and
 * how stored memories move from one model to another. A vector travels with the name of the model
 * that made it, since vectors of different models cannot be compared. When the remote call fails,
 * the local vector is returned under the local name, and the next request tries the provider
 * again. The scripted server counts requests, which is how caching and retries show.
 */
#include "program/memory/embeddings.h"

#include <cmath>

#include "program/ai/calllog.h"
#include "program/ai/embedswitch.h"
#include "program/memory/memory_store.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

class EmbeddingsTest : public MemoryTest {
 protected:
  void useRemote() {
    updateConfig([](Config& c) {
      c.EmbeddingProvider = "local-test";
      c.EmbeddingModel = "embed-small";
    });
  }
};

// Adds up in double so that rounding stays well below the 1e-5 tolerance. A unit vector gives 1
// with or without the square root, so none is taken.
double sumOfSquares(const std::vector<float>& v) {
  double s = 0;
  for (float x : v) s += static_cast<double>(x) * x;
  return s;
}

TEST_F(EmbeddingsTest, TokensLowerCaseDropStopWordsAndStripPlurals) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  };
  // Plural stripping goes by the letter alone, so "bus" becomes "bu" and "boss's" ends as "bos".
  // Stop words are dropped before endings are cut: "it" alone vanishes, but "It's" survives as
  // "it". The é is no token character, which leaves "caf", and a bare "'s" leaves one empty token.
  const Case cases[] = {
      {"The boss's cars were parked at the bus stop.", {"bos", "car", "were", "parked", "bu", "stop"}},
      {"It's a b c I you", {"it"}},
      {"Café AU-LAIT 42s", {"caf", "au", "lait", "42"}},
      {"'s", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
}

TEST_F(EmbeddingsTest, LocalEmbeddingIsDeterministicUnitLengthAndCloserForSharedWords) {
  auto a = localEmbed("Vic crashed the red car into the harbour");
  EXPECT_EQ(a, localEmbed("Vic crashed the red car into the harbour"));
  EXPECT_EQ(a.size(), 384u);
  EXPECT_NEAR(sumOfSquares(a), 1.0, 1e-5);
  auto near = localEmbed("the red car crashed");
  auto far = localEmbed("grandmother baked lemon cookies");
  // The vectors have unit length, so the dot product is their cosine. The near text shares "red",
  // "car" and "crashed" with the first, the far one no word at all.
  EXPECT_GT(dot(a, near), dot(a, far) + 0.2);
  // With no words left the length is zero. The result must be plain zeros, since dividing by that
  // length would give NaN.
  auto none = localEmbed("the a I of it");
  EXPECT_EQ(none, std::vector<float>(384, 0.0f));
}

TEST_F(EmbeddingsTest, LocalProviderNeverCallsTheNetwork) {
  auto [v, model] = embedText("a quiet evening");
  EXPECT_EQ(model, kLocalModel);
  EXPECT_EQ(v, localEmbed("a quiet evening"));
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(EmbeddingsTest, RemoteEmbeddingsAreScaledCachedAndRecorded) {
  useRemote();
  server.addRule({{"api", "embeddings"}, {"dims", 16}});
  auto [v, model] = embedText("the docks at night");
  EXPECT_EQ(model, "embed-small");
  EXPECT_EQ(v.size(), 16u);
  EXPECT_NEAR(sumOfSquares(v), 1.0, 1e-5);
  auto again = embedText("the docks at night");
  EXPECT_EQ(again.first, v);
  // Two calls for the same text and one request: the second came from the cache.
  ASSERT_EQ(server.requestCount(), 1u);
  auto request = server.requests()[0];
  EXPECT_EQ(request.path, "/v1/embeddings");
  EXPECT_EQ(request.header("Authorization"), "Bearer sk-test-0123456789");
  EXPECT_EQ(request.json()["model"], "embed-small");
  EXPECT_EQ(request.json()["input"], "the docks at night");
  auto calls = ai::listCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back()->Kind, "embedding");
  // The call log keeps the size of the vector, not its numbers.
  EXPECT_EQ(calls.back()->Response, "[16 dims]");
}

TEST_F(EmbeddingsTest, FailedRemoteEmbeddingsFallBackToTheLocalOneAndAreTriedAgain) {
  useRemote();
  struct Case {
    tools::Json rule;
    std::string error;
  };
  // A refusal, a success without data and a reply of 9 << 20 spaces, which is 9,437,184 bytes. The
  // last two show that status 200 does not make an answer usable.
  const Case cases[] = {
      {{{"api", "embeddings"}, {"status", 401}, {"body", "{\"error\":\"bad key\"}"}},
       "HTTP 401: {\"error\":\"bad key\"}"},
      {{{"api", "embeddings"}, {"body", "{\"data\":[]}"}}, "HTTP 200: {\"data\":[]}"},
      {{{"api", "embeddings"}, {"body", std::string(9u << 20, ' ')}}, "HTTP 200:"},
  };
  for (const auto& c : cases) {
    server.setScript({{"rules", {c.rule}}});
    // Cleared for each case so that the count below starts from zero.
    server.clearRequests();
    auto remote = remoteEmbed("local-test", "embed-small", "hello there");
    ASSERT_FALSE(remote);
    EXPECT_TRUE(remote.error().message.starts_with(c.error)) << remote.error().message;
    auto [v, model] = embedText("hello there");
    EXPECT_EQ(model, kLocalModel);
    EXPECT_EQ(v, localEmbed("hello there"));
    embedText("hello there");
    // One request from the direct call and one from each of the two fallback calls. A cached
    // failure would leave the count at 2.
    EXPECT_EQ(server.requestCount(), 3u);  // failures are not cached
  }
  auto unknown = remoteEmbed("nobody", "m", "x");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "unknown provider nobody");
}

// The model switch of the AI tools re-embeds through this store: all of it, or none of it.
TEST_F(EmbeddingsTest, AModelSwitchEmbedsEveryMemoryAgainOrChangesNone) {
  for (int i = 0; i < 12; ++i) storeMemory(entity(1), "Thing " + std::to_string(i), 0.5, "", {}, "", {});
  const auto before = C()->EmbeddingProvider;
  // Copies the model name and vector size of each memory while holding the store's lock, so two
  // states can be compared later without it.
  auto models = [] {
    std::vector<std::pair<std::string, std::size_t>> out;
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    for (const auto& m : store.table.at(entity(1))) out.emplace_back(m->EmbedModel, m->Embedding.size());
    return out;
  };
  const auto local = models();
  ASSERT_EQ(local.size(), 12u);

  // The test call and four memories are answered, the fifth fails: nothing changes.
  server.setScript({{"rules",
                     {{{"api", "embeddings"}, {"times", 5}, {"dims", 16}},
                      {{"api", "embeddings"}, {"status", 500}, {"body", "{}"}}}}});
  ai::switchEmbedding("local-test", "embed-small");
  EXPECT_EQ(ai::embedJob()["state"], "failed");
  EXPECT_EQ(C()->EmbeddingProvider, before);
  // Four new vectors had already arrived when the fifth failed; none of them may have reached the
  // table.
  EXPECT_EQ(models(), local);

  server.setScript({{"rules", {{{"api", "embeddings"}, {"dims", 16}}}}});
  ai::switchEmbedding("local-test", "embed-small");
  EXPECT_EQ(ai::embedJob()["state"], "done");
  // Counts the memories, not the test call that comes before them.
  EXPECT_EQ(ai::embedJob()["done"], 12);
  EXPECT_EQ(C()->EmbeddingModel, "embed-small");
  for (const auto& [model, size] : models()) {
    EXPECT_EQ(model, "embed-small");
    EXPECT_EQ(size, 16u);
  }
}

}  // namespace
}  // namespace corvane::memory::test
