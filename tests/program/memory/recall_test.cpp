#include "program/memory/recall.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include "program/memory/embeddings.h"
#include "program/memory/relations.h"
#include "program/memory/reply_vars.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

using namespace std::chrono_literals;

class RecallTest : public MemoryTest {
 protected:
  void SetUp() override {
    MemoryTest::SetUp();
    addPerson({entity(1), "Rosa"});
  }
  // Puts a memory straight into Rosa's list; returns its id.
  std::int64_t put(Memory m) {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    m.ID = ++store.counter;
    m.Actor = entity(1);
    if (m.Time.isZero()) m.Time = timeNow();
    store.table[entity(1)].push_back(shareMemory(m));
    return m.ID;
  }
  static Memory memory(std::string content, double importance, std::vector<float> embedding = {}) {
    Memory m;
    m.Content = std::move(content);
    m.Importance = importance;
    m.Embedding = std::move(embedding);
    return m;
  }
  static const Recalled* find(const std::vector<Recalled>& list, std::int64_t id) {
    for (const auto& r : list)
      if (r.ID == id) return &r;
    return nullptr;
  }
  // A unit vector whose dot product with q is exactly cosine.
  static std::vector<float> atAngle(const std::vector<float>& q, double cosine) {
    auto u = localEmbed("zebra umbrella lantern");
    float along = dot(u, q);
    for (std::size_t i = 0; i < u.size(); ++i) u[i] -= along * q[i];
    normalise(u);
    std::vector<float> v(q.size());
    for (std::size_t i = 0; i < q.size(); ++i)
      v[i] = static_cast<float>(cosine * q[i] + std::sqrt(1 - cosine * cosine) * u[i]);
    return v;
  }
};

TEST_F(RecallTest, WorkedScoresOfMemoriesThatShareNothingWithTheMoment) {
  auto strong = put(memory("Nothing in common here.", 1.0));
  auto weak = put(memory("Nothing in common either.", 0.1));
  auto explained = recallExplain(entity(1), "", 5, true);
  ASSERT_NE(find(explained, strong), nullptr);
  ASSERT_NE(find(explained, weak), nullptr);
  EXPECT_NEAR(find(explained, strong)->Score, 0.15, 1e-9);
  EXPECT_NEAR(find(explained, weak)->Score, 0.096, 1e-9);
  EXPECT_EQ(find(explained, strong)->Parts.at("temporal"), 1.0);
  EXPECT_EQ(find(explained, strong)->Parts.at("semantic"), 0.0);
  auto real = recallExplain(entity(1), "", 5, false);
  EXPECT_NE(find(real, strong), nullptr);
  EXPECT_EQ(find(real, weak), nullptr);  // 0.096 is below the minimum relevance of 0.12
}

TEST_F(RecallTest, ARecentRecallLowersTheScoreUnlessTheMemoryFitsTheQuery) {
  updateConfig([](Config& c) { c.MemMinRelevance = 0; });
  const std::string query = "harbour boat night";
  const auto q = localEmbed(query);
  struct Case {
    double semantic;
    double factor;
  };
  for (const Case& c : {Case{0.5, 0.3}, Case{0.6, 1.0}}) {
    auto m = memory("Zzz qqq.", 1.0, atAngle(q, c.semantic));
    m.LastRecall = corvane::Time(clock().now() - 5min);
    m.Recalled = 1;
    auto id = put(m);
    const auto explained = recallExplain(entity(1), query, 10, true);
    const auto recalled = recallExplain(entity(1), query, 10, false);
    auto base = find(explained, id);
    auto real = find(recalled, id);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_NEAR(base->Parts.at("semantic"), c.semantic, 0.001);
    EXPECT_NEAR(real->Score, base->Score * c.factor, 0.002) << c.semantic;
  }
}

TEST_F(RecallTest, AFreshThoughtNeverComesBackButShowsInAnExplanation) {
  auto thought = memory("I thought: the harbour smells of diesel.", 0.9);
  thought.Time = corvane::Time(clock().now() - 10min);
  auto id = put(thought);
  EXPECT_EQ(find(recallExplain(entity(1), "harbour diesel", 5, false), id), nullptr);
  EXPECT_NE(find(recallExplain(entity(1), "harbour diesel", 5, true), id), nullptr);
}

TEST_F(RecallTest, ARealRecallMarksWhatItReturnsWithoutMarkingTheStoreUnsaved) {
  for (int i = 0; i < 7; ++i) put(memory("The harbour memory " + std::to_string(i), 0.8, localEmbed("harbour memory")));
  auto explained = recallExplain(entity(1), "harbour", 0, true);
  EXPECT_EQ(explained.size(), 5u);  // n of 0 means 5
  {
    std::lock_guard lock(memoryStore().mutex);
    memoryStore().dirty = false;
    for (const auto& m : memoryStore().table.at(entity(1))) EXPECT_EQ(m->Recalled, 0);
  }
  auto real = recallExplain(entity(1), "harbour", 3, false);
  ASSERT_EQ(real.size(), 3u);
  EXPECT_GE(real[0].Score, real[2].Score);
  std::lock_guard lock(memoryStore().mutex);
  int marked = 0;
  for (const auto& m : memoryStore().table.at(entity(1)))
    if (m->Recalled == 1 && m->LastRecall == corvane::Time(clock().now())) ++marked;
  EXPECT_EQ(marked, 3);
  EXPECT_FALSE(memoryStore().dirty);
}

TEST_F(RecallTest, PeopleAroundAndSharedWordsRaiseTheScore) {
  world({{entity(1), 2}});
  auto with = memory("We waited at the pier.", 0.5);
  with.Actors = {"VIC"};
  auto named = memory("Vic bought me a coffee at the pier.", 0.5);
  auto neither = memory("Quiet day alone.", 0.5);
  auto a = put(with), b = put(named), c = put(neither);
  auto list = recallExplain(entity(1), "pier coffee", 5, true);
  EXPECT_EQ(find(list, a)->Parts.at("actor"), 1.0);
  EXPECT_EQ(find(list, b)->Parts.at("actor"), 0.7);
  EXPECT_EQ(find(list, c)->Parts.at("actor"), 0.0);
  // "pier" and "coffee" of a two-token query: 2 hits / max(3, 1) = 0.667.
  EXPECT_NEAR(find(list, b)->Parts.at("keyword"), 0.667, 1e-9);
  EXPECT_EQ(list[0].ID, b);
}

// The shared words can outweigh a closer meaning: recall leaves out early only what cannot beat the best
// so far, whatever words it holds. Scores to 3 decimals with the default weights, 1 + 1 importance and now.
TEST_F(RecallTest, SharedWordsLiftAFartherMemoryOverACloserOne) {
  const std::string query = "pier coffee harbour";
  const auto q = localEmbed(query);
  struct Case {
    double closer, farther;  // the cosines to the query of a memory without the words and one with them
    bool fartherFirst;
  };
  const Case cases[] = {{0.5, 0.3, true}, {0.4, 0.2, true}, {0.5, 0.25, false}, {0.6, 0.3, false}};
  for (const auto& c : cases) {
    {
      std::lock_guard lock(memoryStore().mutex);
      memoryStore().table.erase(entity(1));
    }
    // The closer one first, so that it is the best so far when the farther one comes.
    const auto closer = put(memory("Zzz quiet day.", 1.0, atAngle(q, c.closer)));
    const auto farther = put(memory("At the pier: coffee by the harbour.", 1.0, atAngle(q, c.farther)));
    for (int n : {1, 2}) {
      const auto list = recallExplain(entity(1), query, n, true);
      ASSERT_EQ(list.size(), static_cast<std::size_t>(n));
      EXPECT_EQ(list[0].ID, c.fartherFirst ? farther : closer) << c.closer << " " << c.farther << " n " << n;
    }
  }
}

// The cosine of two vectors in double, 0 when either is all zeros.
double cosine(const std::vector<float>& a, const std::vector<float>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  return aa == 0 || bb == 0 ? 0 : ab / std::sqrt(aa * bb);
}

// With the semantic part alone weighed, recall ranks as a plain cosine of the vectors does (negative as
// 0), a vector of another length by the cosine of the built-in embeddings of content and query. Equal
// cosines come together, in any order among themselves.
TEST_F(RecallTest, RecallRanksAsAPlainCosineOverVectorsOfEveryKind) {
  updateConfig([](Config& c) {
    c.MemWeights = {.Semantic = 1, .Temporal = 0, .Actor = 0, .Emotional = 0, .Location = 0, .Keyword = 0};
  });
  const std::string query = "harbour boats";
  const auto q = localEmbed(query);
  struct Case {
    const char* content;
    std::vector<float> embedding;
  };
  const std::vector<float> zeros(q.size(), 0.0f);
  const Case cases[] = {
      {"Zzz one.", atAngle(q, 0.3)},
      {"Zzz two.", atAngle(q, 0.9)},
      {"Zzz three.", zeros},
      {"Zzz four.", atAngle(q, 0.6)},
      {"Zzz five.", atAngle(q, 0.9)},            // the same cosine as two
      {"Zzz six.", atAngle(q, -0.4)},            // counts as 0, as three
      {"Harbourside boatyards.", {0.5f, 0.5f}},  // another length: the built-in embeddings' cosine
      {"Zzz seven.", atAngle(q, 0.75)},
      {"Boathouse by the harbourside.", {}},
      {"Zzz eight.", q},
  };
  std::vector<std::pair<double, std::int64_t>> expected;  // (cosine to 3 decimals, id)
  for (const auto& c : cases) {
    const double plain = c.embedding.size() == q.size() ? cosine(c.embedding, q) : cosine(localEmbed(c.content), q);
    if (c.embedding.size() != q.size()) {
      EXPECT_GT(plain, 0.05) << c.content << ": the built-in embeddings share something";
    }
    expected.emplace_back(std::round(std::max(0.0, plain) * 1000) / 1000, put(memory(c.content, 1.0, c.embedding)));
  }
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  // The best few are the head of the same ranking, equal cosines in any order.
  for (int n : {1, 2, 3, 4, 6, 9}) {
    const auto list = recallExplain(entity(1), query, n, true);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(n));
    for (std::size_t at = 0; at < list.size(); ++at) {
      auto same =
          std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.second == list[at].ID; });
      ASSERT_NE(same, expected.end());
      EXPECT_EQ(same->first, expected[at].first) << "n " << n << ", rank " << at;
    }
  }
  // Twice: the second recall scores through what the first one kept.
  for (int round = 0; round < 2; ++round) {
    const auto list = recallExplain(entity(1), query, 20, true);
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t at = 0; at < list.size();) {
      std::size_t end = at;
      std::set<std::int64_t> want, got;
      while (end < list.size() && expected[end].first == expected[at].first) {
        want.insert(expected[end].second);
        got.insert(list[end].ID);
        ++end;
      }
      EXPECT_EQ(got, want) << "ranks " << at << " to " << end - 1 << ", round " << round;
      for (std::size_t k = at; k < end; ++k) EXPECT_NEAR(list[k].Parts.at("semantic"), expected[at].first, 0.0015);
      at = end;
    }
  }
}

// A list that changed after a recall is scored as it is now: a new memory, a deleted one, and the marks
// of the last real recall.
TEST_F(RecallTest, TheNextRecallSeesEveryChangeOfTheList) {
  updateConfig([](Config& c) { c.MemMinRelevance = 0; });
  const std::string query = "harbour boats";
  const auto q = localEmbed(query);
  auto low = put(memory("Zzz low.", 1.0, atAngle(q, 0.2)));
  auto high = put(memory("Zzz high.", 1.0, atAngle(q, 0.5)));
  auto ids = [](const std::vector<Recalled>& list) {
    std::vector<std::int64_t> out;
    for (const auto& r : list) out.push_back(r.ID);
    return out;
  };
  EXPECT_EQ(ids(recallExplain(entity(1), query, 5, true)), (std::vector{high, low}));
  auto best = put(memory("Zzz best.", 1.0, atAngle(q, 0.8)));
  EXPECT_EQ(ids(recallExplain(entity(1), query, 5, true)), (std::vector{best, high, low}));
  ASSERT_TRUE(deleteMemory(best));
  EXPECT_EQ(ids(recallExplain(entity(1), query, 5, true)), (std::vector{high, low}));
  // The real recall marks high, whose semantic part is below 0.55: for 20 minutes it scores 0.3 times as much.
  EXPECT_EQ(ids(recallExplain(entity(1), query, 1, false)), (std::vector{high}));
  EXPECT_EQ(ids(recallExplain(entity(1), query, 5, false)), (std::vector{low, high}));
}

// A person whose list only grew between real recalls recalls what one whose index is made from every
// record each time recalls: the same memories in the same order, scores and parts to the bits, and the
// same marks left in the store. The new memories are of every kind: close and far vectors, another length,
// none, a fresh thought.
TEST_F(RecallTest, RecallsAfterNewMemoriesAnswerAsRecallsOverEveryRecord) {
  updateConfig([](Config& c) { c.MemMinRelevance = 0; });
  addPerson({entity(2), "Bea"});
  const std::string query = "harbour boats";
  const auto q = localEmbed(query);
  auto both = [&](Memory m) {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    m.Time = timeNow();
    for (int person : {1, 2}) {
      m.ID = ++store.counter;
      m.Actor = entity(person);
      store.table[entity(person)].push_back(shareMemory(m));
    }
  };
  // Each batch is added, then both recall; Bea's list drops its index first, as any change but an append does.
  const std::vector<std::vector<Memory>> batches = {
      {memory("Zzz one.", 0.9, atAngle(q, 0.3)), memory("Zzz two.", 0.5, atAngle(q, 0.8)),
       memory("The harbour at night.", 0.7, localEmbed("the harbour at night"))},
      {memory("Zzz three.", 0.6, atAngle(q, 0.5))},
      {memory("Harbourside boatyards.", 0.8, {0.5f, 0.5f}), memory("Boats in the harbour, no vector.", 0.4),
       memory("I thought: boats again.", 0.9, atAngle(q, 0.7))},
      {memory("Zzz four.", 1.0, atAngle(q, 0.6)), memory("Zzz five.", 0.3, atAngle(q, 0.9))},
      {memory("Zzz six.", 0.2, atAngle(q, 0.4))},
  };
  int round = 0;
  for (const auto& batch : batches) {
    ++round;
    for (const auto& m : batch) both(m);
    {
      std::lock_guard lock(memoryStore().mutex);
      auto& rosa = memoryStore().table.at(entity(1));
      if (round > 1) {
        EXPECT_NE(rosa.lastIndex(), nullptr) << "round " << round << ": Rosa's list kept its index";
      }
      memoryStore().table.at(entity(2)).edit();
    }
    const auto rosa = recallExplain(entity(1), query, 3, false);
    const auto bea = recallExplain(entity(2), query, 3, false);
    ASSERT_EQ(rosa.size(), bea.size()) << "round " << round;
    ASSERT_FALSE(rosa.empty());
    for (std::size_t k = 0; k < rosa.size(); ++k) {
      EXPECT_EQ(rosa[k].Content, bea[k].Content) << "round " << round << ", rank " << k;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(rosa[k].Score), std::bit_cast<std::uint64_t>(bea[k].Score))
          << "round " << round << ", rank " << k << ": " << rosa[k].Score << " against " << bea[k].Score;
      EXPECT_EQ(rosa[k].Parts, bea[k].Parts) << "round " << round << ", rank " << k;
    }
    testClock().advance(7min);  // inside the 20 minutes of the recall penalty for the next round
  }
  std::lock_guard lock(memoryStore().mutex);
  const auto& rosa = memoryStore().table.at(entity(1));
  const auto& bea = memoryStore().table.at(entity(2));
  ASSERT_EQ(rosa.size(), bea.size());
  int marked = 0;
  for (std::size_t i = 0; i < rosa.size(); ++i) {
    EXPECT_EQ(rosa[i]->Content, bea[i]->Content);
    EXPECT_EQ(rosa[i]->Recalled, bea[i]->Recalled) << rosa[i]->Content;
    EXPECT_EQ(rosa[i]->LastRecall, bea[i]->LastRecall) << rosa[i]->Content;
    marked += rosa[i]->Recalled > 0 ? 1 : 0;
  }
  EXPECT_GE(marked, 4);  // the penalty moved the recalls on to other memories
}

TEST_F(RecallTest, HumanAgoWords) {
  const std::pair<Duration, std::string> cases[] = {{119s, "just now"},        {-5min, "just now"},
                                                    {59min, "59 minutes ago"}, {47h, "47 hours ago"},
                                                    {48h, "2 days ago"},       {71h, "2 days ago"}};
  for (const auto& [ago, words] : cases) EXPECT_EQ(humanAgo(corvane::Time(clock().now() - ago)), words);
}

TEST_F(RecallTest, LatelyGivesTheNewestNotableMemoriesNotRecalledOldestFirst) {
  std::vector<std::int64_t> notable;
  for (int i = 0; i < 4; ++i) {
    auto m = memory("Notable " + std::to_string(i), 0.7);
    m.Time = corvane::Time(clock().now() - std::chrono::hours(4 - i));
    notable.push_back(put(m));
  }
  auto old = memory("Too old", 0.9);
  old.Time = corvane::Time(clock().now() - 7h);
  put(old);
  auto thought = memory("A small thought", 0.9);
  thought.Tags = {"thought"};
  put(thought);
  auto minor = memory("Minor", 0.3);
  put(minor);
  auto segment = memory("From a segment", 0.3);
  segment.Source = "segment";
  segment.Time = corvane::Time(clock().now() - 30min);
  auto seg = put(segment);

  Recalled skip;
  skip.ID = seg;
  auto lately = latelyFor(entity(1), {skip}, 2);
  ASSERT_EQ(lately.size(), 2u);
  EXPECT_EQ(lately[0].ID, notable[2]);
  EXPECT_EQ(lately[1].ID, notable[3]);
  EXPECT_TRUE(latelyFor(entity(1), {}, 0).empty());
}

// A reply's prompt asks this area for what the speaker remembers; in a fight there is no recall.
TEST_F(RecallTest, AReplyPromptCarriesWhatTheSpeakerRemembers) {
  addPerson({entity(4), "Rosa"});
  storeMemory(entity(4), "Vic fixed my bike at the pier.", 0.5, "", {}, "", {});
  storeMemory(entity(4), "Vic saved my life in the flood.", 0.9, "", {}, "", {});
  bumpRelation(entity(4), "player", "fixed my bike", 3, 2);
  Json vars = replyVariables(entity(4), "Remember my bike?", false);
  ASSERT_TRUE(vars["Recalled"].is_array());
  ASSERT_FALSE(vars["Recalled"].empty());
  bool bike = false;
  for (const auto& r : vars["Recalled"]) bike = bike || r["content"] == "Vic fixed my bike at the pier.";
  EXPECT_TRUE(bike) << vars["Recalled"].dump();
  EXPECT_EQ(vars["PersistentMemories"], Json::array({"Vic saved my life in the flood."}));
  EXPECT_NE(vars["Relations"].get<std::string>().find("Vic (the player): "), std::string::npos) << vars["Relations"];
  EXPECT_TRUE(replyVariables(entity(4), "Remember my bike?", true)["Recalled"].empty());
}

}  // namespace
}  // namespace corvane::memory::test
