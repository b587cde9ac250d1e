// People of scripted snapshots, sent by the plug-in stand-in through the pipe, become records.
#include <future>
#include <sstream>

#include "program/config/config.h"
#include "program/chains/chains.h"
#include "program/npcs/npcfile.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/npcs/npc_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::npcs {
namespace {

// Runs a scripted game session against the link's pipe on a second thread and checks what the NPC
// store makes of its one snapshot, first in memory and then in the saved chain file. The fixture
// changes the setting before it loads the chain, so both are in place when the script connects.
// Since the snapshot arrives on its own time, the test waits for the expected record count before
// it reads any record.
class ObserveThroughTheLink : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // No start wipe: the hello would forget a share of the people below.
    updateConfig([](Config& c) { c.StartupNPCWipe = ""; });
    loadChain();
  }
  corvane::test::LinkHarness link;
};

TEST_F(ObserveThroughTheLink, ScriptedSnapshotsGiveTheSeededTable) {
  using corvane::test::SnapPerson;
  // Six people go in and five records come out: the one sent with human(false) gets none. The
  // player and the person 1111... share pc 120274932, which is 072B3FF4 in hex, hence the key
  // "pc:072B3FF4" below. The models include a negative number and 2147483648, one past the largest
  // signed 32-bit value.
  const std::string snap =
      corvane::test::SnapshotLine()
          .ms(1000)
          .gameTimer(500)
          .focused()
          .player(corvane::test::SnapPlayer().id("99999999999999999999999999999999").set("pc", 120274932))
          .person(SnapPerson("0123456789ABCDEF0123456789ABCDEF").model(1885233650).male().human())
          .person(SnapPerson("00000000000000000000000000000A01")
                      .model(-1234567)
                      .male(false)
                      .human()
                      .set("mk", "00000000ABCDEF01"))
          .person(SnapPerson("DEADBEEFDEADBEEFDEADBEEFDEADBEEF").model(2147483648).male().human().set("grp", 191888543))
          .person(SnapPerson("11112222333344445555666677778888").model(99).male().human().set("pc", 120274932))
          .person(SnapPerson("C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0")
                      .model(5)
                      .male(false)
                      .human()
                      .set("grp", 2761840924)
                      .follower())
          .person(SnapPerson("D06D06D06D06D06D06D06D06D06D06D0").model(7).male().human(false))
          .line();
  std::ostringstream trace;
  // The future of std::async blocks in its destructor, so even when an assertion returns early the
  // script thread ends before snap and trace, which it uses by reference, are destroyed.
  auto done = std::async(std::launch::async, [&] {
    return standin::runScript("connect 10\nhello pid=4321\nsend " + snap + "\nwait 200\ndisconnect\n", link.pipe(),
                              trace);
  });
  ASSERT_TRUE(corvane::test::waitUntil([] { return test::recordCount() == 5; })) << trace.str();
  ASSERT_TRUE(done.get()) << trace.str();

  // A null name or job, an age of -1 and an empty trait list mean that the field isn't checked for
  // that row.
  struct Row {
    const char* key;
    const char* name;
    std::int64_t age;
    const char* job;
    std::vector<std::string> traits;
  } table[] = {
      {"0123456789ABCDEF0123456789ABCDEF", "Kemar", 36, "unemployed", {"unhinged", "nosy"}},
      {"00000000000000000000000000000A01", "Crystal", 54, "content creator", {"unhinged", "boastful"}},
      {"DEADBEEFDEADBEEFDEADBEEFDEADBEEF", "Kevin", 35, "drives for a rideshare app", {"messy", "hustler"}},
      {"pc:072B3FF4", "Jason Duval", -1, nullptr, {}},
      {"C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0", nullptr, -1, "Vice City police officer (VCPD), on duty", {}},
  };
  for (const auto& row : table) {
    NPC n = npcSnapshot(row.key);
    SCOPED_TRACE(row.key);
    EXPECT_EQ(n.Key, row.key);
    if (row.name) {
      EXPECT_EQ(n.Name, row.name);
    }
    if (row.age >= 0) {
      EXPECT_EQ(n.Age, row.age);
    }
    if (row.job) {
      EXPECT_EQ(n.Occupation, row.job);
    }
    if (!row.traits.empty()) {
      EXPECT_EQ(n.Traits, row.traits);
    }
    EXPECT_FALSE(n.LastSeen.isZero());
  }
  EXPECT_EQ(npcSnapshot("DEADBEEFDEADBEEFDEADBEEFDEADBEEF").Group, "TOURIST");
  EXPECT_EQ(npcSnapshot("00000000000000000000000000000A01").ModelKey, "00000000ABCDEF01");
  EXPECT_TRUE(npcSnapshot("pc:072B3FF4").Persistent);
  // The person was sent under an entity id but is stored under the story key, and the entity id
  // must still lead there.
  EXPECT_EQ(npcKeyFor("11112222333344445555666677778888"), "pc:072B3FF4");
  NPC cop = npcSnapshot("C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0");
  EXPECT_TRUE(cop.Police);
  EXPECT_TRUE(cop.Following);
  EXPECT_EQ(playerName(), "Jason");

  // The records reach the chain's file.
  saveNPCStore();
  // Read back from disk, not from the store, so this fails if saving drops a record or writes it
  // under another key.
  Json saved = Json::parse(corvane::test::readFile(chainDir() / "npcs.json"));
  EXPECT_EQ(saved.size(), 5u);
  EXPECT_EQ(saved["pc:072B3FF4"]["name"], "Jason Duval");
}

}  // namespace
}  // namespace corvane::npcs
