/*
 * Pins how a new person's identity is derived from hashes and which parts stay random. For the
 * same key and model, newNPC has to give the same name, age, job and traits, while the UUID
 * differs on every call. The table of fixed results guards this: a change to the hash or to the
 * lists it picks from shows up as a different person. A group, a story character's hash or an
 * installed ActionsPort then changes or adds to the seeded parts, and ensureIdentity ties the
 * voice number to the UUID.
 */
#include <regex>
#include <set>

#include "program/base/port.h"
#include "program/npcs/actions_port.h"
#include "program/npcs/npc.h"
#include "tests/program/npcs/npc_fixture.h"

namespace corvane::npcs {
namespace {

using test::person;

// Hashing nothing leaves the 32-bit FNV offset basis, 0x811C9DC5. Since key and salt are simply
// joined, "foo" + "bar" and "foob" + "ar" would give the same seed.
TEST(Seeded, IsFnv1aOverKeyThenSalt) {
  EXPECT_EQ(fnv1a(""), 0x811C9DC5u);
  EXPECT_EQ(fnv1a("a"), 0xE40C292Cu);
  EXPECT_EQ(fnv1a("foobar"), 0xBF9CF968u);
  EXPECT_EQ(seeded("foo", "bar"), fnv1a("foobar"));  // no separator
  EXPECT_EQ(seeded("key", "voice"), seeded("key", "voice"));
}

class IdentityTest : public test::StoreTest {};

// These rows depend on the hash, the salts and the order of the lists picked from, so reordering a
// list is enough to break them.
TEST_F(IdentityTest, NewPeopleMatchTheSeededTable) {
  struct Case {
    std::string id;
    // Sixty-four bits are needed because the rows hold both a negative model and 2147483648, which
    // is one more than a signed 32-bit integer can hold.
    std::int64_t model;
    bool male;
    const char* group;
    std::int64_t pc;
    const char* key;
    const char* first;
    const char* last;
    std::int64_t age;
    const char* job;
    std::vector<std::string> traits;
  } cases[] = {
      {"0123456789ABCDEF0123456789ABCDEF",
       1885233650,
       true,
       "",
       0,
       "0123456789ABCDEF0123456789ABCDEF",
       "Kemar",
       "Sutton",
       36,
       "unemployed",
       {"unhinged", "nosy"}},
      // A negative model is hashed through its text with the minus sign.
      {"00000000000000000000000000000A01",
       -1234567,
       false,
       "",
       0,
       "00000000000000000000000000000A01",
       "Crystal",
       "Santos",
       54,
       "content creator",
       {"unhinged", "boastful"}},
      // The group's background mix replaces the default one.
      {"DEADBEEFDEADBEEFDEADBEEFDEADBEEF",
       2147483648,
       true,
       "TOURIST",
       0,
       "DEADBEEFDEADBEEFDEADBEEFDEADBEEF",
       "Kevin",
       "Tucker",
       35,
       "drives for a rideshare app",
       {"messy", "hustler"}},
      {"FEEDFACEFEEDFACEFEEDFACEFEEDFACE",
       42,
       false,
       "REDNECKS",
       0,
       "FEEDFACEFEEDFACEFEEDFACEFEEDFACE",
       "Brittany",
       "Santos",
       34,
       "unemployed",
       {"deadpan", "street-smart"}},
      // A story character is keyed by its character hash and persistent from the start.
      {"11111111111111111111111111111111",
       99,
       true,
       "",
       0x12345678,
       "pc:12345678",
       "Connor",
       "Coleman",
       39,
       "tattoo artist",
       {"short-tempered", "nosy"}},
  };
  for (const auto& c : cases) {
    // The group goes in as a hash, with 0 for none, yet n.Group below must hold its name again.
    auto p = person(c.id, c.model, c.male, *c.group ? joaat(c.group) : 0, c.pc);
    NPC n = newNPC(p);
    SCOPED_TRACE(c.id);
    EXPECT_EQ(n.Key, c.key);
    EXPECT_EQ(n.ID, c.id);
    EXPECT_EQ(n.First, c.first);
    // The shown name starts as the first name alone; the last name is already chosen but kept
    // apart.
    EXPECT_EQ(n.Name, c.first);
    EXPECT_EQ(n.Last, c.last);
    EXPECT_EQ(n.Age, c.age);
    EXPECT_EQ(n.Occupation, c.job);
    EXPECT_EQ(n.Traits, c.traits);
    EXPECT_EQ(n.Persistent, c.pc != 0);
    EXPECT_EQ(n.Group, *c.group ? c.group : "");
    EXPECT_EQ(n.Mood, "neutral");
    // Creating a person stamps FirstSeen only; LastSeen stays zero.
    EXPECT_FALSE(n.FirstSeen.isZero());
    EXPECT_TRUE(n.LastSeen.isZero());
    // The same key and model always give the same identity apart from the UUID.
    NPC again = newNPC(p);
    EXPECT_EQ(again.Name, n.Name);
    EXPECT_NE(again.UUID, n.UUID);
  }
}

TEST_F(IdentityTest, ProtagonistsKeepTheirFullNames) {
  NPC jason = newNPC(person(test::entity(1), 5, true, 0, 0x072B3FF4));
  // The hash is written as eight upper-case hex digits. Without the padding, 0x072B3FF4 would lose
  // its leading zero and give a different key.
  EXPECT_EQ(jason.Key, "pc:072B3FF4");
  EXPECT_EQ(jason.PCHash, "072B3FF4");
  EXPECT_TRUE(jason.Persistent);
  EXPECT_EQ(jason.Name, "Jason Duval");
  EXPECT_FALSE(jason.First.empty());  // the seeded parts are kept behind the fixed name
  NPC lucia = newNPC(person(test::entity(2), 5, false, 0, 0xD058819F));
  EXPECT_EQ(lucia.Key, "pc:D058819F");
  EXPECT_EQ(lucia.Name, "Lucia Caminos");
}

// Entity and model both change with i, so each group is tried with twenty different seeds and the
// job has to override every one.
TEST_F(IdentityTest, PoliceGetThePoliceJobWhateverTheSeed) {
  for (const char* group : {"COP", "REL_PLAYER_COP"}) {
    for (int i = 0; i < 20; ++i) {
      NPC n = newNPC(person(test::entity(i), i * 7919, true, joaat(group)));
      EXPECT_TRUE(n.Police);
      EXPECT_EQ(n.Occupation, kPoliceJob);
      EXPECT_EQ(n.Group, group);
    }
  }
  NPC civilian = newNPC(person(test::entity(1), 1, true, 0));
  EXPECT_FALSE(civilian.Police);
  EXPECT_EQ(civilian.Group, "");
}

// Both trait picks come from seeds, so they can land on the same trait, which is then stored once.
// Only the model varies here; at one in 25, about 16 of the 400 people should end up with a single
// trait.
TEST_F(IdentityTest, CoincidingTraitPicksGiveOneTrait) {
  int single = 0;
  for (int model = 0; model < 400; ++model) {
    NPC n = newNPC(person(test::entity(3), model));
    ASSERT_GE(n.Traits.size(), 1u);
    ASSERT_LE(n.Traits.size(), 2u);
    if (n.Traits.size() == 1) ++single;
    if (n.Traits.size() == 2) {
      EXPECT_NE(n.Traits[0], n.Traits[1]);
    }
  }
  EXPECT_GT(single, 0);  // one in 25 coincide
}

// With no ActionsPort installed the list is simply empty.
TEST_F(IdentityTest, StartingItemsComeFromTheItemsSubsystemWhenInstalled) {
  EXPECT_TRUE(newNPC(person(test::entity(4))).Items.empty());
  // The items are the actions', above the store: a stand-in answers from what it was given.
  struct Items final : ActionsPort {
    std::vector<std::string> startingItems(const std::string& key, const NPC& n) override {
      // Echoing the police flag and the key shows that newNPC has set both before it asks for
      // items.
      return {n.Police ? "badge" : "phone", key};
    }
  };
  portOf<ActionsPort>().replace(std::make_shared<Items>());
  NPC cop = newNPC(person(test::entity(4), 1, true, joaat("COP")));
  // The port is shared by the whole process, so it is taken out again before other tests run.
  portOf<ActionsPort>().replace(nullptr);
  EXPECT_EQ(cop.Items, (std::vector<std::string>{"badge", test::entity(4)}));
}

TEST(UUID, IsRandomVersion4Text) {
  // The fixed 4 is the version digit, and 8, 9, a or b carries the variant bits. The other digits
  // are free.
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string u = newUUID();
    EXPECT_TRUE(std::regex_match(u, form)) << u;
    seen.insert(u);
  }
  // The set drops duplicates, so a size of 200 means no value came up twice.
  EXPECT_EQ(seen.size(), 200u);
}

// The UUID is filled in only when empty, but the voice is recomputed on each call: the 12345
// written below is overwritten with the hash of the kept UUID.
TEST(EnsureIdentity, VoiceFollowsTheUUIDAndIsNeverZero) {
  NPC n;
  ensureIdentity(n);
  EXPECT_EQ(n.UUID.size(), 36u);
  EXPECT_EQ(n.GameVoice, fnv1a(n.UUID));
  std::string kept = n.UUID;
  n.GameVoice = 12345;
  ensureIdentity(n);
  EXPECT_EQ(n.UUID, kept);
  EXPECT_EQ(n.GameVoice, fnv1a(kept));
}

}  // namespace
}  // namespace corvane::npcs
