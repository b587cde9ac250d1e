// What people know of the player's name, with real records in the store and a published snapshot.
#include "program/npcs/install.h"
#include "program/npcs/namesknown.h"

#include <gtest/gtest.h>

#include "program/ai/llm.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/link/snapshot.h"
#include "program/npcs/dialogue_port.h"
#include "program/npcs/npcstore.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::npcs {
namespace {

// Pads the number with zeros to 32 digits, the length of an entity id. The buffer of 40 leaves
// room for the terminating zero.
std::string entity(int n) {
  char b[40];
  std::snprintf(b, sizeof b, "%032d", n);
  return b;
}

// The store, the ports, the configuration and the snapshot are shared by the whole process. Each
// test therefore starts with an emptied store and its own folder, and clears what it published
// when it ends.
class NamesKnown : public ::testing::Test {
 protected:
  void SetUp() override {
    install(Program::current());
    loadConfig(dir.path());
    // This has to follow loadConfig, which would otherwise replace the name.
    updateConfig([](Config& c) { c.PlayerName = "Jason Duval"; });
    std::lock_guard lock(storeMutex());
    storeMaps() = {};
  }
  void TearDown() override {
    std::lock_guard lock(storeMutex());
    storeMaps() = {};
    portOf<DialoguePort>().replace(nullptr);
    // An empty snapshot stops the next test from finding people at the positions used here.
    publishSnapshot(std::make_shared<Snapshot>());
  }
  // A person of the store, keyed by entity id, at (x, 0, 0) in the next snapshot when placed.
  void person(int n, std::string name, bool knows = false) {
    NPC npc;
    npc.ID = entity(n);
    npc.Key = entity(n);
    npc.Name = std::move(name);
    npc.KnowsName = knows;
    std::lock_guard lock(storeMutex());
    // Both maps are needed: ids leads from an entity id to a key, and records from the key to the
    // person.
    storeMaps().ids[npc.ID] = npc.Key;
    storeMaps().records[npc.Key] = std::make_shared<NPC>(npc);
  }
  // Publishes a whole new snapshot, so a person who isn't listed is absent from it and not left at
  // an earlier position. Only x is set, so it serves as the distance.
  void world(std::vector<std::pair<int, double>> placed) {
    auto s = std::make_shared<Snapshot>();
    for (auto [n, x] : placed) {
      Ped p;
      p.ID = entity(n);
      p.X = x;
      s->Peds.push_back(p);
    }
    publishSnapshot(s);
  }
  bool knows(int n) { return npcSnapshot(entity(n)).KnowsName; }
  std::size_t memories(int n) { return npcSnapshot(entity(n)).Memories.size(); }

  ::corvane::test::TempFolder dir;
};

// An empty label, "player" and kPlayerEntity all stand for the player, who knows their own name.
// An id with no record, such as 99, counts as not knowing it.
TEST_F(NamesKnown, WhoKnowsTheName) {
  person(1, "Ann", true);
  person(2, "Bob");
  EXPECT_TRUE(knowsPlayerName(""));
  EXPECT_TRUE(knowsPlayerName("player"));
  EXPECT_TRUE(knowsPlayerName(kPlayerEntity));
  EXPECT_TRUE(knowsPlayerName(entity(1)));
  EXPECT_FALSE(knowsPlayerName(entity(2)));
  EXPECT_FALSE(knowsPlayerName(entity(99)));
}

// The reason is free text, so its wording has to show whether names were exchanged: giving a
// number or planning to meet does, a mere meeting at a bar doesn't. Case is ignored, as "Became"
// shows.
TEST_F(NamesKnown, PersistReasons) {
  struct Case {
    const char* reason;
    bool persistent;
    bool knows;
  } cases[] = {{"gave the player their number", true, true},
               {"Became a close friend", true, true},
               {"has been following the player", true, true},
               {"plans to meet at the pier", true, true},
               {"the player chose to keep them", true, true},
               {"met at a bar", true, false},
               {"became a friend", false, false}};
  for (const auto& c : cases) {
    NPC npc;
    npc.Persistent = c.persistent;
    npc.PersistReason = c.reason;
    namesFromPersistReason(npc);
    EXPECT_EQ(npc.KnowsName, c.knows) << c.reason;
  }
}

// Names aren't unique, so the nearest bearer wins: Ann at 5 beats Ann at 40. Being in the snapshot
// at all beats being absent from it, so the Cy at 80 is chosen over the unplaced one.
TEST_F(NamesKnown, SpeakerLabelsFindTheNearestPerson) {
  person(1, "Ann");
  person(2, "Ann");
  person(3, "Bob");
  person(4, "Cy");
  person(5, "Cy");
  world({{1, 40}, {2, 5}, {5, 80}});
  EXPECT_EQ(npcForWho("Ann"), (std::pair<std::string, bool>{entity(2), true}));
  // Blanks and the note in brackets are removed before the name is compared.
  EXPECT_EQ(npcForWho("  Ann (on the phone)"), (std::pair<std::string, bool>{entity(2), true}));
  EXPECT_EQ(npcForWho("Bob"), (std::pair<std::string, bool>{entity(3), true}));  // not in the snapshot
  EXPECT_EQ(npcForWho("Cy"), (std::pair<std::string, bool>{entity(5), true}));   // one in it, one not
  // A label with a colon stands for nobody, even though it contains the name of a real person.
  EXPECT_FALSE(npcForWho("meta: Ann").second);
  EXPECT_FALSE(npcForWho("").second);
  EXPECT_FALSE(npcForWho("Nobody").second);
}

// The first call sets KnowsName, and the second finds it set and does nothing. That leaves one
// memory and one feed entry.
TEST_F(NamesKnown, LearningHappensOnce) {
  person(1, "Ann");
  // The fixture doesn't clear the feed, so the test measures how much it grows, not its total
  // size.
  auto before = feedSnapshot().size();
  learnPlayerName(entity(1), "they introduced themselves");
  learnPlayerName(entity(1), "they introduced themselves");
  EXPECT_TRUE(knows(1));
  ASSERT_EQ(memories(1), 1u);
  EXPECT_NE(
      npcSnapshot(entity(1)).Memories[0].find("You know their name now: Jason Duval (they introduced themselves)."),
      std::string::npos);
  auto feed = feedSnapshot();
  ASSERT_EQ(feed.size(), before + 1);
  EXPECT_EQ(feed.back().Kind, "system");
  EXPECT_EQ(feed.back().Who, "Ann");
  EXPECT_EQ(feed.back().Text, "now knows your name (they introduced themselves)");
}

// Two ways of learning are tried: the player introducing themselves, and someone else calling them
// by name.
TEST_F(NamesKnown, HearingTheName) {
  person(1, "Near");
  person(2, "Also near");
  person(3, "Too far");
  person(4, "Knew already", true);
  world({{1, 3}, {2, 10}, {3, 30}, {4, 2}});
  // Who hears is the dialogue's to say, above the store: a stand-in gives everyone but the speaker.
  struct Hearing final : DialoguePort {
    // The range is ignored on purpose. Person 3, at 30, is returned as well, so leaving them out
    // must be noteNameHeard's own distance check.
    std::vector<Ped> earshot(const Snapshot& s, int n, std::string_view speaker) override {
      lastSpeaker = speaker;
      std::vector<Ped> out;
      for (const auto& p : s.Peds)
        if (p.ID != speaker && static_cast<int>(out.size()) < n) out.push_back(p);
      return out;
    }
    std::string lastSpeaker;
  };
  // The test keeps its own pointer so that it can read lastSpeaker after the port has been used.
  auto hearing = std::make_shared<Hearing>();
  portOf<DialoguePort>().replace(hearing);
  noteNameHeard("player", "Jason, can you help me with the car?");
  EXPECT_FALSE(knows(1));
  noteNameHeard("player", "Hey, I'm Jason");
  EXPECT_TRUE(knows(1));
  EXPECT_TRUE(knows(2));
  EXPECT_FALSE(knows(3));  // beyond the nearby radius
  // Person 4 is the closest but already knew the name, so no memory is added.
  EXPECT_EQ(memories(4), 0u);

  {
    std::lock_guard lock(storeMutex());
    // Ann is made to forget so that the second way of learning can be seen. Her earlier memory
    // stays, which is why the check below reads the last one.
    storeMaps().records[entity(1)]->KnowsName = false;
  }
  noteNameHeard(entity(2), "Jason! Over here!");
  EXPECT_EQ(hearing->lastSpeaker, entity(2));
  EXPECT_TRUE(knows(1));
  EXPECT_NE(npcSnapshot(entity(1)).Memories.back().find("(heard someone call them that)"), std::string::npos);
}

// Who cannot speak for being dead or knocked out is the voices' answer: tests/program/voices/for_npcs_test.cpp.
TEST_F(NamesKnown, TheChatClientGuardsEveryCall) {
  tools::ModelServer server;
  // The only provider points at the local model server, so each prompt can be read back exactly as
  // it was sent.
  updateConfig([&](Config& c) {
    Provider p;
    p.ID = "local";
    p.Name = "Local";
    p.BaseURL = server.url("/v1");
    c.Providers = {p};
  });
  person(1, "Ann");
  person(3, "Friend", true);
  DashboardHold hold;
  std::vector<ai::Msg> prompt = {ai::Msg{"user", "Jason Duval walks up. Say hi to Jason.", false}};
  ai::ChatParams params{"default", "local", "m", 0, 0, 0};

  // The label leads to Ann, who doesn't know the name. Both "Jason Duval" and the single "Jason"
  // become "the stranger", and the reminder is added on a new line.
  ASSERT_TRUE(ai::chatWith(params, prompt, "Ann (nervous)"));
  EXPECT_EQ(server.requests().back().json()["messages"][0]["content"],
            "the stranger walks up. Say hi to the stranger.\n" + std::string(kNameReminder));
  // Friend knows the name, so the text goes out unchanged. It also shows that the guard edited a
  // copy, since the same prompt was used for Ann just before.
  ASSERT_TRUE(ai::chatWith(params, prompt, "Friend"));
  EXPECT_EQ(server.requests().back().json()["messages"][0]["content"], "Jason Duval walks up. Say hi to Jason.");
  ASSERT_TRUE(ai::chatWith(params, prompt, "narrator: Ann"));  // a label with a colon stands for nobody
  EXPECT_EQ(server.requests().back().json()["messages"][0]["content"], "Jason Duval walks up. Say hi to Jason.");
}

}  // namespace
}  // namespace corvane::npcs
