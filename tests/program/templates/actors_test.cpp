// The actor and player objects: which keys a person has in and out of the snapshot and which source wins,
// rounding and the game's relationship words, the people near an id, and what an argument's id is.
#include "program/templates/actors.h"

#include <functional>

#include "program/base/port.h"
#include "program/npcs/npcstore.h"
#include "program/templates/companions_port.h"
#include "program/templates/persona_port.h"
#include "tests/program/templates/world_fixture.h"

namespace corvane::templates::test {
namespace {

// Entity 2 holds this number as its "wpn" value, and the rounding test expects the word "Pistol"
// for it, so number and word change together.
constexpr long long kPistol = 453432689;

// The player in a car at 10 m/s, and five others: a police officer 5 m away who follows the player,
// a man 12.34 m away with a pistol, a dead man, a dog and a man 40 m away.
SnapshotLine townSnapshot() {
  // With the player at the origin, entity 1 at (3, 4) is sqrt(9 + 16) = 5 m away. The dog at 0.5 m
  // and the dead man at 1 m are nearer than the living people, so a lost filter would put them at
  // the head of a nearby list. Entities 1 and 2 stand sqrt(9.34 * 9.34 + 4 * 4), about 10.2 m,
  // apart.
  return SnapshotLine()
      .player(SnapPlayer()
                  .at(0, 0, 0)
                  .male(false)
                  .hp(150)
                  .set("maxhp", 200)
                  .set("speed", 10)
                  .wanted(2)
                  .inVehicle()
                  .set("aim", "00000000000000000000000000000000")
                  .interior(7))
      .person(SnapPerson(entity(1))
                  .at(3, 4, 0)
                  .human()
                  .male(false)
                  .hp(150)
                  .set("grp", joaat("COP"))
                  .relationship(4)
                  .set("cash", 40)
                  .set("follower", true)
                  .set("mv", "walk")
                  .set("foot", "sidewalk")
                  .set("scen", true))
      .person(SnapPerson(entity(2))
                  .at(12.34, 0, 0)
                  .human()
                  .male()
                  .hp(200)
                  .relationship(3)
                  .set("armed", true)
                  .set("wpn", kPistol))
      .person(SnapPerson(entity(3)).at(1, 0, 0).human().male().dead())
      .person(SnapPerson(entity(4)).at(0.5, 0, 0).human(false))
      .person(SnapPerson(entity(5)).at(40, 0, 0).human().male());
}

// A missing key and a value that is no map both give a null Value, which json() writes as "null";
// the case tables use that text for an absent key.
Value key(const Value& object, std::string_view name) {
  if (object.kind() != Value::Kind::Map) return Value();
  auto it = object.asMap().find(name);
  return it == object.asMap().end() ? Value() : it->second;
}

// Gives the names in the map's own order, where capitals come before the underscore and lower
// case: "UUID", "__str__", "isPlayer". Unlike key(), it does not check the kind, so the object
// must be a map.
std::vector<std::string> keysOf(const Value& object) {
  std::vector<std::string> names;
  for (const auto& [name, value] : object.asMap()) names.push_back(name);
  return names;
}

class Actors : public WorldTest {};

// A record in the store does not yet make a person known. The one below has a name and an entity
// id, yet its key gives "someone" and isValid false until the first snapshot; afterwards the same
// key gives "Rosa".
TEST_F(Actors, BeforeTheFirstSnapshotOnlyThePlayerIsKnown) {
  {
    // A record loaded from the save chain before the game sent anything.
    auto rosa = std::make_shared<npcs::NPC>();
    rosa->Key = "cv:cv-0001";
    rosa->ID = entity(1);
    rosa->Name = "Rosa";
    rosa->CVID = "cv-0001";
    // The records are written directly here, so the store's mutex must be held. The enclosing
    // block ends after the insert and releases it before the functions under test run.
    std::lock_guard lock(npcs::storeMutex());
    // The map is keyed by the record's own Key, so Key has to be set before this line.
    npcs::storeMaps().records[rosa->Key] = rosa;
  }
  EXPECT_EQ(keysOf(playerInfo()), (std::vector<std::string>{"UUID", "__str__", "isPlayer", "name"}));
  // The empty id stands for the player.
  EXPECT_EQ(json(actorInfo("")), json(playerInfo()));
  EXPECT_EQ(json(actorInfo("cv:cv-0001")),
            R"({"UUID":"cv:cv-0001","__str__":"someone","isValid":false,"name":"someone"})");
  EXPECT_FALSE(posOf("player"));
  EXPECT_TRUE(nearbyList("player", 100).empty());

  snap(townSnapshot());
  Value me = playerInfo();
  EXPECT_EQ(json(key(me, "name")), R"("Vic")");
  // 10 m/s is 22.37 mph, shown as a whole number.
  EXPECT_EQ(json(key(me, "speedMph")), "22");  // 10 m/s
  EXPECT_EQ(json(key(me, "isFemale")), "true");
  EXPECT_EQ(json(key(me, "gender")), R"("female")");
  EXPECT_EQ(json(key(me, "isAiming")), "false");  // the all-zero aim is nobody
  EXPECT_EQ(json(key(me, "isIndoors")), "true");
  EXPECT_EQ(json(key(me, "items")), R"(["phone","wallet","sunglasses","car keys"])");
  EXPECT_EQ(json(key(actorInfo("cv:cv-0001"), "name")), R"("Rosa")");
}

// kPlayerId does not lead to the player: it gets the same answer as an id nobody has, a "someone"
// with isValid false whose UUID is the id that was asked for. The word "player" does lead there.
TEST_F(Actors, UnknownAndAllZeroIdsAreSomeone) {
  snap(townSnapshot());
  for (std::string id : {std::string(kPlayerId), std::string("nobody-at-all"), entity(99)}) {
    Value o = actorInfo(id);
    EXPECT_EQ(json(key(o, "name")), R"("someone")") << id;
    EXPECT_EQ(json(key(o, "isValid")), "false") << id;
    EXPECT_EQ(jString(key(o, "UUID")), id);
  }
  EXPECT_EQ(json(key(actorInfo("player"), "isPlayer")), "true");
}

// Which source gives a key: the record, the snapshot entry, the biography.
TEST_F(Actors, KeysComeFromTheRecordTheSnapshotOrTheBiography) {
  snap(townSnapshot());
  // A case changes entity 1's record, may take the person out of the world, and names one key with
  // the JSON expected for it.
  struct Case {
    std::string what;
    std::function<void(npcs::NPC&)> change;
    bool inWorld;  // false: the person has left the snapshot
    std::string key;
    std::string expected;  // JSON of the value; null when the key is absent
  } cases[] = {
      {"snapshot follower, record not", [](npcs::NPC& n) { n.Following = false; }, true, "isFollower", "true"},
      {"record follower, left", [](npcs::NPC& n) { n.Following = true; }, false, "isFollower", "true"},
      {"neither follows", [](npcs::NPC& n) { n.Following = false; }, false, "isFollower", "false"},
      {"record guard, left", [](npcs::NPC& n) { n.Guard = true; }, false, "isBodyguard", "true"},
      {"own birth date", [](npcs::NPC& n) { n.DOB = "1990-01-01"; }, true, "dateOfBirth", R"("1990-01-01")"},
      {"biography's birth date wins",
       [](npcs::NPC& n) {
         n.DOB = "1990-01-01";
         // The loop resets the biography, so it has to be created before a field is set through
         // the arrow. With both dates present, 1985-05-05 from the biography beats 1990-01-01 from
         // the record.
         n.Bio = npcs::Bio{};
         n.Bio->DateOfBirth = "1985-05-05";
       },
       true, "dateOfBirth", R"("1985-05-05")"},
      {"biography without a date",
       [](npcs::NPC& n) {
         n.DOB = "1990-01-01";
         // A biography without a date does not hide the record's date.
         n.Bio = npcs::Bio{};
       },
       true, "dateOfBirth", R"("1990-01-01")"},
      {"appearance record, empty fields left out",
       [](npcs::NPC& n) {
         n.Appearance = {};
         n.Appearance.Tattoos = "a rose";
         n.Appearance.Hair = "curly";
       },
       true, "appearance", R"({"hair":"curly","tattoos":"a rose"})"},
      {"biography's appearance text",
       [](npcs::NPC& n) {
         n.Appearance.Tattoos = "a rose";
         n.Bio = npcs::Bio{};
         n.Bio->Appearance = "tall, tired eyes";
       },
       true, "appearance", R"("tall, tired eyes")"},
      {"stored game label", [](npcs::NPC& n) { n.GameLabel = "Bouncer"; }, true, "gameLabel", R"("Bouncer")"},
      {"label from the police flag", [](npcs::NPC& n) { n.GameLabel.clear(); }, true, "gameLabel",
       R"("Police Officer")"},
      {"home address of the biography",
       [](npcs::NPC& n) {
         n.Bio = npcs::Bio{};
         // Of the address object, "text" reaches the template and "kind" is dropped.
         n.Bio->Address = Json{{"text", "12 Palm Court"}, {"kind", "house"}};
       },
       true, "homeAddress", R"("12 Palm Court")"},
      {"no biography, no address", [](npcs::NPC& n) { n.Bio.reset(); }, true, "homeAddress", "null"},
      {"persistent id", [](npcs::NPC& n) { n.CVID = "cv-0007"; }, false, "isPersisted", "true"},
      {"health only in the world", [](npcs::NPC&) {}, false, "health", "null"},
      {"distance only in the world", [](npcs::NPC&) {}, false, "distance", "null"},
      {"state only in the world", [](npcs::NPC&) {}, false, "state", "null"},
      {"waiting only in the world", [](npcs::NPC& n) { n.Waiting = true; }, false, "isWaiting", "null"},
      {"phone only in the world", [](npcs::NPC& n) { n.Phone = "305-555-0147"; }, false, "phone", "null"},
      {"phone in the world", [](npcs::NPC& n) { n.Phone = "305-555-0147"; }, true, "phone", R"("305-555-0147")"},
      {"with only in the world", [](npcs::NPC&) {}, false, "with", "null"},
      {"the game's movement word", [](npcs::NPC&) {}, true, "movement", R"("walking")"},
      {"the game's footing word", [](npcs::NPC&) {}, true, "footing", R"("on the sidewalk")"},
      {"group in words", [](npcs::NPC&) {}, false, "relationshipGroupMeaning", R"x("police (VCPD)")x"},
      {"relation with the player while the relations know nothing", [](npcs::NPC&) {}, false, "relationshipToPlayer",
       R"("stranger")"},
      {"memory lines of the record",
       [](npcs::NPC& n) {
         n.Memories = {"a", "b"};
       },
       false, "memoryCount", "2"},
  };
  // The order matters. The snapshot comes first, because the case before may have taken the person
  // out of the world; then the record is reset, so that its values do not leak in; then comes the
  // case's change; and the departure is last, so that the changed record meets a world without the
  // person.
  for (const auto& c : cases) {
    snap(townSnapshot());
    // Following is not reset here, so a case about isFollower sets it itself.
    npcs::withNPC(entity(1), [](npcs::NPC& n) {
      n.Bio.reset();
      n.DOB.clear();
      n.Appearance = {};
      n.GameLabel.clear();
      n.CVID.clear();
      n.Waiting = false;
      n.Guard = false;
      n.Phone.clear();
      n.Memories.clear();
    });
    npcs::withNPC(entity(1), c.change);
    // This snapshot holds the player alone. The person is gone from the world while the record
    // keeps its changes, so the guard flag and the memories can still be read, and health or
    // distance turn to null.
    if (!c.inWorld) snap(SnapshotLine().player(SnapPlayer().at(0)).people());
    EXPECT_EQ(json(key(actorInfo(entity(1)), c.key)), c.expected) << c.what;
  }
}

// Distance is rounded to one decimal and chattiness to two: 12.34 becomes 12.3 and 0.456 becomes
// 0.46.
TEST_F(Actors, DistancesRatesAndSpeedsAreRounded) {
  struct Chatty : PersonaPort {
    double chattiness(const Ped& p) override { return p.ID == entity(1) ? 0.456 : 0.5; }
  };
  // The replacement has to be in place before actorInfo() asks the port for a rate.
  portOf<PersonaPort>().replace(std::make_shared<Chatty>());
  snap(townSnapshot());
  EXPECT_EQ(json(key(actorInfo(entity(1)), "distance")), "5");  // a whole number reaches templates as one
  EXPECT_EQ(json(key(actorInfo(entity(2)), "distance")), "12.3");
  EXPECT_EQ(json(key(actorInfo(entity(1)), "chattiness")), "0.46");
  EXPECT_EQ(json(key(actorInfo(entity(2)), "chattiness")), "0.5");
  EXPECT_EQ(json(key(actorInfo(entity(2)), "weapon")), R"("Pistol")");
  // An unarmed person has the weapon key with an empty text; a missing key would read "null".
  EXPECT_EQ(json(key(actorInfo(entity(1)), "weapon")), R"("")");
}

// Two numbers can share their words and still differ in rank: 1 and 2 are both "friendly", with
// ranks 3 and 1. The value -1 counts as neutral, like 3.
TEST_F(Actors, TheGamesRelationshipInWords) {
  struct Case {
    int rel;
    std::string words;
    int rank;
  } cases[] = {{0, "friendly companion", 4},
               {1, "friendly", 3},
               {2, "friendly", 1},
               {3, "neutral", 0},
               {4, "dislikes the player", -2},
               {5, "hostile to the player", -4},
               {-1, "neutral", 0}};
  // The same entity is sent again with a new number, so the words must follow the latest snapshot
  // and not the first one seen.
  for (const auto& c : cases) {
    snap(SnapshotLine().player(SnapPlayer().at(0)).person(SnapPerson(entity(1)).human().relationship(c.rel)));
    Value o = actorInfo(entity(1));
    EXPECT_EQ(jString(key(o, "relationship")), c.words) << c.rel;
    EXPECT_EQ(json(key(o, "relationshipRank")), std::to_string(c.rank)) << c.rel;
  }
}

TEST_F(Actors, TheCompanyAPersonKeepsAsItRefersToThem) {
  // The companions' side: entity 2, entity 5 and someone the store does not know are out with entity 1.
  struct Company : CompanionsPort {
    std::vector<std::string> companionsOf(const Snapshot&, std::string_view id) override {
      return id == entity(1) ? std::vector<std::string>{entity(2), entity(5), entity(77)} : std::vector<std::string>{};
    }
    std::string lookOf(std::string_view id) override { return id == entity(5) ? "a tall man" : "a man"; }
    // Keeps what follows the first 30 characters of the id, which gives "E2" for entity 2. A
    // shorter id would make substr() throw.
    std::string otherFor(std::string_view, std::string_view other) override {
      return "the one " + std::string(other.substr(30));
    }
  };
  portOf<CompanionsPort>().replace(std::make_shared<Company>());
  snap(townSnapshot());
  npcs::withNPC(entity(2), [](npcs::NPC& n) { n.Name = "Marco"; });
  // Without a name, the look fills the name field: entity 5 is listed as "a tall man". Entity 77,
  // which has no record, is "someone" with an empty uuid instead.
  npcs::withNPC(entity(5), [](npcs::NPC& n) { n.Name.clear(); });
  Value o = actorInfo(entity(1));
  EXPECT_EQ(jString(key(o, "with")), "the one E2, the one E5, the one 77");
  std::string uuid2 = npcs::npcSnapshot(entity(2)).UUID;
  EXPECT_EQ(json(key(o, "with_ids")), R"([{"id":")" + entity(2) + R"(","look":"a man","name":"Marco","uuid":")" +
                                          uuid2 + R"("},)" + R"({"id":")" + entity(5) +
                                          R"(","look":"a tall man","name":"a tall man","uuid":")" +
                                          npcs::npcSnapshot(entity(5)).UUID + R"("},)" + R"({"id":")" + entity(77) +
                                          R"(","look":"a man","name":"someone","uuid":""}])");
}

TEST_F(Actors, NearbyPeopleNearestFirstWithThePlayerAtTheHead) {
  snap(townSnapshot());
  npcs::withNPC(entity(2), [](npcs::NPC& n) { n.Name = "Marco"; });
  auto uuids = [](const List& list) {
    std::vector<std::string> out;
    for (const Value& entry : list) out.push_back(jString(jGet(entry, "UUID")));
    return out;
  };
  // From entity 2 with 5 m: nobody is that close, yet the player (12.34 m away) comes first.
  List near = nearbyList(entity(2), 5);
  ASSERT_EQ(uuids(near), std::vector<std::string>{"player"});
  // Unlike actorInfo(), which gives 12.3, the list keeps the full distance.
  EXPECT_DOUBLE_EQ(jFloat(jGet(near[0], "distance")), 12.34);
  EXPECT_EQ(jString(jGet(near[0], "name")), "Vic");
  // From the player: no player entry; the dead man and the dog never; unrounded distances.
  near = nearbyList("player", 30);
  EXPECT_EQ(uuids(near), (std::vector<std::string>{entity(1), entity(2)}));
  EXPECT_EQ(jString(jGet(near[1], "name")), "Marco");
  EXPECT_EQ(json(jGet(near[1], "distance")), "12.34");
  EXPECT_EQ(uuids(nearbyList("", 100)), (std::vector<std::string>{entity(1), entity(2), entity(5)}));
  // The person itself is left out; by its store key it is the same person.
  std::string key2 = npcs::npcSnapshot(entity(2)).Key;
  // Entity 1 is about 10.2 m from entity 2 and so within 12 m. The player at 12.34 m is outside
  // the range but still heads the list, and entity 5 at 27.66 m is left out.
  EXPECT_EQ(uuids(nearbyList(key2, 12)), (std::vector<std::string>{"player", entity(1)}));
  // An id that leads to nobody gives an empty list, without even the player entry.
  EXPECT_TRUE(nearbyList(entity(99), 100).empty());
  EXPECT_TRUE(nearbyList(std::string(kPlayerId), 100).empty());
}

// A map is asked for its UUID, and both spellings, "UUID" from actorInfo() and "uuid", are found.
// A map without one gives an empty id and does not fall back to its name; a number becomes its
// text.
TEST_F(Actors, AnArgumentsIdIsItsUUIDOrItsText) {
  snap(townSnapshot());
  struct Case {
    Value argument;
    std::string id;
  } cases[] = {
      {actorInfo(entity(1)), entity(1)},
      {Value::map(Map{{"uuid", S("abc")}}), "abc"},
      {Value::map(Map{{"name", S("abc")}}), ""},
      {I(42), "42"},
      {S("player"), "player"},
      {Value(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(actorID(c.argument), c.id) << json(c.argument);
}

TEST_F(Actors, APersonIsFoundByEveryIdItHas) {
  snap(townSnapshot());
  npcs::NPC rosa = npcs::npcSnapshot(entity(1));
  for (const std::string& id : {rosa.ID, rosa.Key, rosa.UUID}) {
    ResolvedActor who = resolveActor(id);
    // This check is fatal because the next line reads through the pointer.
    ASSERT_TRUE(who.record) << id;
    EXPECT_EQ(who.record->Key, rosa.Key);
    EXPECT_TRUE(who.inWorld()) << id;
    EXPECT_EQ(json(key(actorInfo(id), "isValid")), "true");
  }
  // The dead man is known but not valid; the dog, which the store does not keep, gets a record when asked.
  EXPECT_EQ(json(key(actorInfo(entity(3)), "isValid")), "false");
  EXPECT_EQ(json(key(actorInfo(entity(3)), "isDead")), "true");
  // This must run before actorInfo(), because asking about the dog creates its record: the key is
  // empty here and is the entity id afterwards.
  EXPECT_TRUE(npcs::npcKeyFor(entity(4)).empty());
  EXPECT_EQ(json(key(actorInfo(entity(4)), "isValid")), "true");
  EXPECT_EQ(npcs::npcKeyFor(entity(4)), entity(4));
}

}  // namespace
}  // namespace corvane::templates::test
