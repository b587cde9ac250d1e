#include "program/memory/thoughts.h"

#include "program/base/background.h"
#include "program/base/hub.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

using namespace std::chrono_literals;

class ThoughtsTest : public MemoryTest {
 protected:
  void SetUp() override {
    MemoryTest::SetUp();
    addPerson({entity(1), "Rosa"});
  }
  static bool idle() {
    return corvane::test::waitUntil([] { return corvane::backgroundIdle(); });
  }
};

// A thought is kept without slang: the record, the feed and the memory all get the cleaned one.
TEST_F(ThoughtsTest, AThoughtIsKeptCleanedOfSlang) {
  const std::pair<std::string, std::string> cases[] = {
      {"bro, this guy is literally lost", "This guy is lost"},
      {"lowkey he's kinda cute, no cap", "He's kinda cute"},
      {"  honey, what a day  ", "What a day"},
      {"\xC3\xA9tait calme", "\xC3\x89tait calme"},
      {"nothing to clean.", "Nothing to clean."},
  };
  for (const auto& [raw, clean] : cases) EXPECT_EQ(plainThought(raw), clean) << raw;

  keepThought(entity(1), "bro, this guy is literally lost, no cap", "Need help?", "player");
  ASSERT_TRUE(idle());
  auto rosa = npcs::npcSnapshot(entity(1));
  ASSERT_EQ(rosa.Thoughts.size(), 1u);
  EXPECT_EQ(rosa.Thoughts[0].Text, "This guy is lost");
  auto memories = memoriesOf(entity(1));
  ASSERT_EQ(memories.size(), 1u);
  EXPECT_EQ(memories[0].Content, "I thought: This guy is lost");
}

TEST_F(ThoughtsTest, KeptThoughtsAreBoundedPublishedAndStoredAsMemories) {
  for (int i = 0; i < 16; ++i)
    keepThought(entity(1), " thought " + std::to_string(i) + " ", i == 15 ? "Hi." : "", "player");
  ASSERT_TRUE(idle());
  auto rosa = npcs::npcSnapshot(entity(1));
  ASSERT_EQ(rosa.Thoughts.size(), 15u);
  EXPECT_EQ(rosa.Thoughts.front().Text, "Thought 1");
  EXPECT_EQ(rosa.Thoughts.back().Said, "Hi.");
  EXPECT_EQ(rosa.Thoughts.back().To, "player");
  auto memories = memoriesOf(entity(1));
  ASSERT_EQ(memories.size(), 16u);
  EXPECT_EQ(memories[0].Tags, std::vector<std::string>{"thought"});
  EXPECT_DOUBLE_EQ(memories[0].Importance, 0.35);
  EXPECT_TRUE(memories[0].Content.starts_with("I thought: Thought "));
  auto feed = feedSnapshot();
  EXPECT_EQ(
      std::count_if(feed.begin(), feed.end(), [](const FeedItem& f) { return f.Kind == "thought" && f.Who == "Rosa"; }),
      16);

  updateConfig([](Config& c) { c.Thoughts = false; });
  keepThought(entity(1), "not kept", "", "");
  keepThought("player", "nor this", "", "");
  ASSERT_TRUE(idle());
  EXPECT_EQ(npcs::npcSnapshot(entity(1)).Thoughts.size(), 15u);
  EXPECT_EQ(memoriesOf(entity(1)).size(), 16u);
}

TEST_F(ThoughtsTest, ThoughtsTextShowsAgesAndWhatWasSaid) {
  const std::pair<Duration, std::string> ages[] = {
      {30s, "just now"}, {90min, "1 h ago"}, {50h, "2 days ago"}, {59min, "59 min ago"}};
  for (const auto& [d, text] : ages) EXPECT_EQ(agoText(d), text);
  keepThought(entity(1), "old one", "", "");
  testClock().advance(90min);
  keepThought(entity(1), "new one", std::string(100, 'x'), "");
  auto lines = thoughtsText(entity(1), 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[1 h ago] Old one");
  EXPECT_TRUE(lines[1].starts_with("[just now] New one (you said: \"xxx"));
  EXPECT_EQ(thoughtsText(entity(1), 1).size(), 1u);
  ASSERT_TRUE(idle());
}

}  // namespace
}  // namespace corvane::memory::test
