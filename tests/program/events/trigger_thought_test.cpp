// The responses that ask the model, against the model test server: people's thoughts (the first four of
// the audience, remembered and put on the bus) and the player's thought.
#include <gtest/gtest.h>

#include <mutex>

#include "program/base/port.h"
#include "program/dialogue/install.h"
#include "program/events/memory_port.h"
#include "program/events/trigger.h"
#include "program/events/trigger_response.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/templates/install.h"
#include "program/templates/prompts.h"
#include "tests/program/events/events_fixture.h"
#include "tests/program/events/trigger_fixture.h"
#include "tools/model-server/model_server.h"

namespace corvane::events::test {
namespace {

// Runs the responses that need a model against a local server that answers by rules. SetUp loads
// the prompts, points the default and memory roles at that server and places six people; each test
// then adds its rules before it triggers anything, since the request is made during the call. The
// reply is followed from the model to the outcome's text, and on to the bus, the people's memories
// or the memory port.
class TriggerThoughts : public EventsTest {
 protected:
  void SetUp() override {
    EventsTest::SetUp();
    templates::install(*program_);  // the prompt files the model calls render
    templates::loadPrompts();
    updateConfig([&](Config& c) {
      Provider p;
      p.ID = "local";
      p.Name = "Local";
      p.BaseURL = server_.url("/v1");
      c.Providers = {p};
      Role r;
      r.Provider = "local";
      r.Models = {{"m", 0}};
      c.Roles["default"] = r;
      c.Roles["memory"] = r;  // diaries without a DiaryGeneration role
    });
    SnapshotLine line;
    line.player(SnapPlayer().at(0, 0, 0)).people();
    // Person 1 stands at 1 m and person 6 at 6 m, so here the order of the ids is also the order
    // of distance.
    for (int id = 1; id <= 6; ++id) line.person(SnapPerson(entity(id)).human().set("x", id));
    snap(line);
  }
  static Trigger make(const std::string& type) {
    Trigger t;
    t.Name = "think";
    t.Response.Type = type;
    t.Response.Content = "{{ event.text }}. You saw it happen.";
    t.Response.TargetScope = "nearby";
    // The radius takes in all six people, so a smaller number of thoughts or diaries comes from
    // the response's own limit.
    t.Response.NearbyRadius = 25;
    return t;
  }
  tools::ModelServer server_;
  DashboardHold hold_;
};

TEST_F(TriggerThoughts, ThePlayersLineSeesTheSixNearestAsTheRepliesDo) {
  dialogue::install(*program_);  // the context texts
  // Replaces the scene of SetUp with eight people, two more than the line may list.
  SnapshotLine world;
  world.player(SnapPlayer().at(0, 0, 0)).people();
  // At 1.4 m, 2.4 m ... along the x axis.
  for (int id = 1; id <= 8; ++id) world.person(SnapPerson(entity(id)).human().set("x", (id * 10 + 4) / 10.0));
  snap(world);
  server_.addRule({{"api", "chat"}, {"reply", "Everybody stay calm."}});
  auto line = generatePlayerLine("a fight breaks out");
  ASSERT_TRUE(line) << line.error().message;
  EXPECT_EQ(*line, "Everybody stay calm.");
  const std::string prompt = server_.requests().front().json()["messages"][0]["content"].get<std::string>();
  std::size_t listed = 0;
  // Counts the people by a phrase that stands once in each one's entry. The search resumes one
  // character after the last match.
  for (std::size_t at = prompt.find(" m from the player, "); at != std::string::npos;
       at = prompt.find(" m from the player, ", at + 1))
    ++listed;
  EXPECT_EQ(listed, 6u) << prompt;
  // The leading comma keeps a distance such as 16 m from matching. Person 6 is at 6.4 m and shown
  // as 6; person 7, at 7.4 m, would be shown as 7 and must be missing.
  EXPECT_NE(prompt.find(", 6 m from the player, "), std::string::npos) << prompt;  // rounded, the sixth
  EXPECT_EQ(prompt.find(", 7 m from the player, "), std::string::npos) << prompt;
}

TEST_F(TriggerThoughts, TheFirstFourPeopleThinkRememberAndSayItOnTheBus) {
  // The think block and the space after it must be gone from everything checked below: output,
  // memories and events.
  server_.addRule({{"api", "chat"}, {"reply", "<think>hmm</think> That was awful."}});
  auto stream = subscribeEvents();
  auto outcome = runTrigger(make("npc_thought"), makeEvent({.type = "death", .text = "A man died"}));
  ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message;
  std::vector<std::string> entries;
  for (int id = 1; id <= 4; ++id) entries.push_back(npcs::npcName(entity(id)) + ": That was awful.");
  EXPECT_EQ(outcome.output, entries[0] + " | " + entries[1] + " | " + entries[2] + " | " + entries[3]);
  // One request for each person who thinks, and none for the two beyond the limit.
  EXPECT_EQ(server_.requestCount(), 4u);
  const std::string prompt = server_.requests().front().json()["messages"][0]["content"].get<std::string>();
  EXPECT_NE(prompt.find("A man died. You saw it happen."), std::string::npos) << prompt;
  for (int id = 1; id <= 6; ++id) {
    const auto memories = npcs::npcSnapshot(entity(id)).Memories;
    const bool thought = !memories.empty() && memories.back().find("thought: That was awful.") != std::string::npos;
    // Persons 5 and 6 are in the audience too, but must not remember a thought they didn't have.
    EXPECT_EQ(thought, id <= 4) << id;
  }
  auto events = drain(stream);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].Type, "npc_thoughts");
  EXPECT_EQ(events[0].Originator, entity(1));
  EXPECT_EQ(events[0].Text, npcs::npcName(entity(1)) + " thought: That was awful.");
  // The data carries the bare thought, while the event's text puts the name in front.
  EXPECT_EQ((*events[0].Data)["dialogue"], "That was awful.");
}

TEST_F(TriggerThoughts, AModelFailureStopsAndKeepsWhatWasMade) {
  // This rule serves one request, so the second person's request meets the 500 of the next rule.
  // The run then reports the error and still returns the first person's thought.
  server_.addRule({{"api", "chat"}, {"reply", "First."}, {"times", 1}});
  server_.addRule({{"api", "chat"}, {"status", 500}});
  auto outcome = runTrigger(make("npc_thought"), makeEvent({.type = "death", .text = "A man died"}));
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.output, npcs::npcName(entity(1)) + ": First.");
}

TEST_F(TriggerThoughts, ThePlayersThought) {
  server_.addRule({{"api", "chat"}, {"reply", "Not again."}});
  auto stream = subscribeEvents();
  // The scope still covers six people, but this response ignores them: one thought and one event,
  // with the player as originator.
  auto outcome = runTrigger(make("player_thought"), makeEvent({.type = "death", .text = "A man died"}));
  ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message;
  EXPECT_EQ(outcome.output, "Not again.");
  auto events = drain(stream);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, "player_thoughts");
  EXPECT_EQ(events[0].Originator, "player");
  EXPECT_EQ(events[0].Text, "Vic thought: Not again.");
}

TEST_F(TriggerThoughts, DiariesOfTheFirstThreeAreWrittenRememberedAndAnnounced) {
  server_.addRule({{"api", "chat"}, {"reply", "Dear diary, a man died today."}});
  std::mutex m;
  std::vector<std::string> stored, diaries;
  // A memory that notes what it keeps and recalls one crash for everyone.
  struct Noting : MemoryPort {
    void storeMemory(const std::string& id, const std::string& content, double importance, const std::string& emotion,
                     const std::vector<std::string>& tags) override {
      std::lock_guard lock(*m);
      // to_string gives 0.7 as "0.700000"; the first three characters make it easy to compare.
      // tags.at(0) throws if a diary is stored without a tag.
      stored->push_back(id + "|" + content + "|" + std::to_string(importance).substr(0, 3) + "|" + emotion + "|" +
                        tags.at(0));
    }
    void addDiary(const std::string& id, const std::string& entry) override {
      std::lock_guard lock(*m);
      diaries->push_back(id + "|" + entry);
    }
    Json recallMemories(const std::string&, const std::string&, int n) override {
      // Pins how many memories are asked for each diary. The one returned here has to reappear in
      // the prompt checked below.
      EXPECT_EQ(n, 5);
      return Json::array({{{"content", "I once saw a crash."}}});
    }
    std::mutex* m = nullptr;
    std::vector<std::string>* stored = nullptr;
    std::vector<std::string>* diaries = nullptr;
  };
  auto memory = std::make_shared<Noting>();
  memory->m = &m;
  memory->stored = &stored;
  memory->diaries = &diaries;
  portOf<MemoryPort>().replace(memory);
  auto stream = subscribeEvents();
  auto outcome = runTrigger(make("diary_entry"), makeEvent({.type = "death", .text = "A man died"}));
  ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message;
  // Three of the six people write, with one request each.
  EXPECT_EQ(server_.requestCount(), 3u);
  const std::string prompt = server_.requests().front().json()["messages"][0]["content"].get<std::string>();
  EXPECT_NE(prompt.find("I once saw a crash."), std::string::npos) << prompt;
  std::lock_guard lock(m);
  ASSERT_EQ(diaries.size(), 3u);
  EXPECT_EQ(diaries[2], entity(3) + "|Dear diary, a man died today.");
  ASSERT_EQ(stored.size(), 3u);
  // The same entry goes to the memory twice, as a diary and as an ordinary memory with importance,
  // emotion and tag.
  EXPECT_EQ(stored[0], entity(1) + "|Dear diary, a man died today.|0.7|reflective|diary");
  std::vector<Event> created;
  for (auto& e : drain(stream))
    if (e.Type == "diary_entry_created") created.push_back(e);
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ((*created[0].Data)["entry_contents"], "Dear diary, a man died today.");
  EXPECT_EQ((*created[0].Data)["emotion"], "reflective");
  EXPECT_EQ(created[0].Originator, entity(1));
}

}  // namespace
}  // namespace corvane::events::test
