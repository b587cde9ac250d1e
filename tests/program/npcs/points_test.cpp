// The points of the game link that the NPC store fills, through the real store and the real pipe.
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/npcs/npc_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/wait.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;

// Sends game lines into the store's handlers and checks the two ways the store answers the link:
// the list of muted voices it sends out and the detour it clears. People are put into the store
// first, since a message about someone without a record changes nothing. The raw client must be
// connected and served before a test body runs, as it reads the commands that the tests compare.
class StorePoints : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(client.connect(link.pipe()));
    ASSERT_TRUE(client.awaitServed());
  }
  // The command lines sent since the last call.
  std::vector<std::string> sent() {
    // The marker goes out behind all earlier commands, so reading up to it collects exactly those,
    // without waiting for a timeout to show that no more will come.
    sendCmd({"MARK", "end"});
    std::vector<std::string> lines;
    while (auto line = client.nextLine()) {
      if (*line == "MARK\tend") break;
      lines.push_back(*line);
    }
    return lines;
  }
  corvane::test::LinkHarness link;
  corvane::test::RawClient client;
};

TEST_F(StorePoints, TheMutedVoiceListComesFromTheStore) {
  observePeople(std::vector<PedFacts>{test::person(test::entity(1)), test::person(test::entity(2)),
                                      test::person(test::entity(3))},
                timeNow());
  withNPC(test::entity(1), [](NPC& npc) { npc.CVID = "cv-0001"; });
  withNPC(test::entity(2), [](NPC& npc) { npc.LastTalk = timeNow(); });
  handleGameLine(corvane::test::SnapshotLine()
                     .gameTimer(1)
                     .focused()
                     .person(corvane::test::SnapPerson(test::entity(3)))
                     .person(corvane::test::SnapPerson(test::entity(2)))
                     .person(corvane::test::SnapPerson(test::entity(1)))
                     .person(corvane::test::SnapPerson("unknown"))
                     .line());
  // "persistent" takes only person 1, who has a number. "talked" adds person 2, who has a last
  // talk, and keeps person 1. The list follows the order of the snapshot, hence 2 before 1; person
  // 3 has neither, and "unknown" has no record.
  struct Case {
    const char* mute;
    std::string list;
  } cases[] = {
      {"persistent", test::entity(1)},
      {"talked", test::entity(2) + "," + test::entity(1)},
  };
  for (const auto& c : cases) {
    updateConfig([&](Config& config) { config.VanillaMute = c.mute; });  // resends the settings
    (void)sent();
    sendMuteIDs();
    EXPECT_EQ(sent(), std::vector<std::string>{"MUTEIDS\t" + c.list}) << c.mute;
  }
}

TEST_F(StorePoints, DetourEndClearsThePersonsDetour) {
  observePeople(std::vector<PedFacts>{test::person(test::entity(4))}, timeNow());
  withNPC(test::entity(4), [](NPC& npc) { npc.DetourUntil = Time(clock().now() + 10min); });
  // This is a copy taken before the messages, so the check compares the change and doesn't depend
  // on what was counted earlier.
  auto before = messageCounters().unhandled["detour_end"];
  handleGameLine(R"({"t":"detour_end","id":")" + test::entity(4) + R"("})");
  handleGameLine(R"({"t":"detour_end","id":"nobody"})");  // no record: nothing
  EXPECT_TRUE(npcSnapshot(test::entity(4)).DetourUntil.isZero());
  EXPECT_EQ(messageCounters().unhandled["detour_end"], before) << "handled, not counted and skipped";
}

}  // namespace
}  // namespace corvane::npcs
