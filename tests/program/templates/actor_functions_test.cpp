// The categories "Actor" and "Persistent NPCs": predicates and values of one person, distances, groups,
// hostility, the objects a render builds once, and the persistent characters.
#include <atomic>

#include "program/base/port.h"
#include "program/npcs/npcstore.h"
#include "program/templates/companions_port.h"
#include "program/templates/persona_port.h"
#include "program/templates/prompts.h"
#include "tests/program/templates/world_fixture.h"

namespace corvane::templates::test {
namespace {

// Calls template functions by name with a list of values and compares the answers as JSON text,
// mostly in tables of cases run against one small world. town() sets up that world with a snapshot
// and then names the people in the NPC store. Stored records outlive the snapshot, so after
// rosaLeaves() the tests can tell what is read from the present world and what is remembered. Two
// tests put port objects of their own in place, to supply a biography or to count how often a
// person is built, and render() runs whole templates in which several functions share one person.
class ActorFunctions : public WorldTest {
 protected:
  // The player in a car; Rosa (a police officer, female, fighting) 2.25 m away; Marco 5 m away, with
  // the game's relationship "hostile".
  void town() {
    snap(SnapshotLine()
             .player(player())
             .person(SnapPerson(entity(1)).at(2.25, 0, 0).human().male(false).combat().set("grp", joaat("COP")))
             .person(marco()));
    // The snapshot lines carry no names, so these are written to the stored records afterwards.
    npcs::withNPC(entity(1), [](npcs::NPC& n) { n.Name = "Rosa"; });
    npcs::withNPC(entity(2), [](npcs::NPC& n) { n.Name = "Marco"; });
  }
  // Rosa leaves; the snapshot keeps only Marco.
  void rosaLeaves() { snap(SnapshotLine().player(player()).person(marco())); }
  static SnapPlayer player() { return SnapPlayer().at(0, 0, 0).male().inVehicle(); }
  // Both snapshots use this, so Marco stays the same when Rosa leaves. The relationship value 5 is
  // what the hostility test sees as rank -4.
  static SnapPerson marco() { return SnapPerson(entity(2)).at(0, 3, 4).human().male().relationship(5); }
};

TEST_F(ActorFunctions, ValidityNeedsTheWorldExceptForThePlayer) {
  EXPECT_EQ(json(call("isValidActor", {S("player")})), "true");  // before the first snapshot too
  town();
  // The word "player" is accepted, but the raw kPlayerId is refused like the id of a stranger, and
  // a missing argument is not taken to mean the player.
  struct Case {
    List args;
    bool valid;
  } cases[] = {{{S("player")}, true},
               {{}, false},
               {{S(std::string(kPlayerId))}, false},
               {{S(entity(1))}, true},
               {{S(entity(9))}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(json(call("isValidActor", c.args)), c.valid ? "true" : "false")
        << (c.args.empty() ? "" : json(c.args[0]));
}

TEST_F(ActorFunctions, PredicatesOfThePlayerAndOfSomeoneWhoLeft) {
  town();
  // Set while Rosa is still present; the flag lives in her stored record and must still be
  // readable after she has gone.
  npcs::withNPC(entity(1), [](npcs::NPC& n) { n.Persistent = true; });
  rosaLeaves();
  // For someone who left, facts of the moment fall back: no combat, null health, a distance of
  // 99999. Sex, police, mood and persistence still come from the record. entity(9) was never seen,
  // so its mood is null where Rosa's is "neutral", and its name is "someone". units_to_meters also
  // takes a number written as text, and a whole number prints without decimals.
  struct Case {
    std::string name;
    List args;
    std::string expected;
  } cases[] = {
      {"is_follower", {S("player")}, "false"},
      {"is_police", {}, "false"},
      {"is_in_vehicle", {S("player")}, "true"},
      {"is_female", {}, "false"},
      {"is_in_combat", {S(entity(1))}, "false"},  // was fighting when last seen
      {"is_dead", {S(entity(1))}, "false"},
      {"get_health", {S(entity(1))}, "null"},
      {"distance_to_player", {S(entity(1))}, "99999"},
      {"is_persistent", {S(entity(1))}, "true"},
      {"is_female", {S(entity(1))}, "true"},
      {"is_police", {S(entity(1))}, "true"},
      {"get_mood", {S(entity(1))}, R"("neutral")"},
      {"get_mood", {S(entity(9))}, "null"},
      {"get_group", {S("player")}, "null"},
      {"get_actor_name", {S(entity(9))}, R"("someone")"},
      {"get_actor_name", {}, R"("Vic")"},
      {"get_bio", {S("player")}, R"("")"},
      {"get_bio", {S(entity(9))}, R"("")"},
      {"units_to_meters", {S("12.5")}, "12.5"},
      {"units_to_meters", {}, "0"},
      {"units_to_meters", {Value::number(3.0)}, "3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json(call(c.name, c.args)), c.expected) << c.name << " " << json(Value::list(c.args));
}

TEST_F(ActorFunctions, DistancesAreRoundedToADecimeter) {
  town();
  // 2.25 is exact in binary, so it really tests the half: rounding to the even digit would give
  // 2.2. Rosa to Marco is the root of 2.25² + 3² + 4² = 30.0625, about 5.48, hence 5.5. A null
  // second argument means the player, and 99999 stands for a distance that can't be told.
  struct Case {
    List args;
    std::string expected;
  } cases[] = {
      {{S(entity(1))}, "2.3"},  // exactly 2.25 m: the half goes up
      {{S(entity(1)), S("player")}, "2.3"},
      {{S(entity(2)), Value()}, "5"},  // 3-4-5 in three dimensions, a whole number
      {{S(entity(1)), S(entity(2))}, "5.5"},
      {{S(entity(9)), S("player")}, "99999"},
      {{S("player"), S(std::string(kPlayerId))}, "99999"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json(call("distance_between", c.args)), c.expected) << json(Value::list(c.args));
  EXPECT_EQ(json(call("distance_to_player", {S(entity(2))})), "5");
}

TEST_F(ActorFunctions, HostilityGroupsAndRanks) {
  town();
  // Either a hostile rank or a fight makes someone hostile, but Rosa's fight counts toward the
  // player only when the player is named: with Marco or nobody as the target the answer is false.
  // The rank doesn't change with a second person given. Group names ignore case but not a trailing
  // space. The player has no group, which equals the empty name, and a missing name is read as
  // empty.
  struct Case {
    std::string name;
    List args;
    std::string expected;
  } cases[] = {
      {"is_hostile_to_actor", {S(entity(2)), S("someone")}, "true"},  // rank -4
      {"is_hostile_to_actor",
       {S(entity(1)), S("player")},
       "true"},  // rank 4 (the game calls her a companion), yet fighting
      {"is_hostile_to_actor", {S(entity(1)), S(entity(2))}, "false"},
      {"is_hostile_to_actor", {S(entity(1))}, "false"},
      {"get_relationship_rank", {S(entity(2))}, "-4"},
      {"get_relationship_rank", {S(entity(2)), S(entity(1))}, "-4"},
      {"is_in_group", {S(entity(1)), S("cop")}, "true"},
      {"is_in_faction", {S(entity(1)), S("cop")}, "true"},
      {"is_in_group", {S(entity(1)), S("COP ")}, "false"},
      {"is_in_group", {S("player"), S("")}, "true"},
      {"is_in_faction", {S("player")}, "true"},
      {"is_in_group", {S(entity(9)), S("cop")}, "false"},
      {"get_game_label", {S(entity(1))}, R"("Police Officer")"},
      {"get_relationship_group_meaning", {S(entity(1))}, R"x("police (VCPD)")x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json(call(c.name, c.args)), c.expected) << c.name << " " << json(Value::list(c.args));
}

TEST_F(ActorFunctions, ABiographyComesFromThePersonas) {
  town();
  // Puts the stored name into its answer, which shows that the record of the right person reached
  // the port.
  struct Bios : PersonaPort {
    std::string bioText(const npcs::NPC& n) override { return n.Name + " runs a juice stand."; }
  };
  portOf<PersonaPort>().replace(std::make_shared<Bios>());
  EXPECT_EQ(json(call("get_bio", {S(entity(1))})), R"("Rosa runs a juice stand.")");
  // This port would return a sentence for anyone it is asked about, so the empty text shows that
  // the player's biography doesn't come from it.
  EXPECT_EQ(json(call("get_bio", {S("player")})), R"("")");
}

// A prompt asks a dozen questions of one person: the object is built once per render.
TEST_F(ActorFunctions, ARenderBuildsEachPersonOnce) {
  town();
  // Static because a member function of a local class can't use the automatic variables around it.
  // It keeps its value when the test is repeated in one process, hence the reset below.
  static std::atomic<int> built{0};
  built = 0;
  struct CountingPackages : CompanionsPort {
    // Serves as the counter: building a person's object asks for the package names once, so the
    // number of calls is the number of builds.
    std::vector<std::string> packageNames(std::string_view) override {
      ++built;
      return {};
    }
  };
  portOf<CompanionsPort>().replace(std::make_shared<CountingPackages>());
  // Seven questions about x, one of them inside the included file, which must share the object
  // with the outer template. npc isn't among the variables, so the last expression adds nothing to
  // the output.
  const std::string text =
      "{{ is_female(x) }}{{ is_police(x) }}{{ get_mood(x) }}{{ decnpc(x).name }}{{ is_in_group(x, 'COP') }}"
      "{{ is_hostile_to_actor(x, 'player') }}{% include 'part' %}{{ npc.name }}";
  loadPrompts();
  corvane::test::writeFile(folder_ / "prompts" / "part.prompt", "{{ is_armed(x) }}");
  Map vars{{"x", S(entity(1))}};
  EXPECT_EQ(render(text, vars), "truetrueneutralRosatruetruefalse");
  EXPECT_EQ(built, 1);
  render(text, vars);
  EXPECT_EQ(built, 2);  // a new render sees the world anew
  call("is_female", {S(entity(1))});
  call("is_police", {S(entity(1))});
  EXPECT_EQ(built, 4);  // calls outside a render build their own
}

TEST_F(ActorFunctions, PersistentCharacters) {
  snap(SnapshotLine()
           .player(SnapPlayer().at(0))
           .person(SnapPerson(entity(1)).human())
           .person(SnapPerson(entity(2)).human())
           .person(SnapPerson(entity(3)).human())
           .person(SnapPerson(entity(4)).human()));
  // The four people differ in what makes a character persistent: the first three have a CVID and
  // the fourth has none. This one is despawned, which keeps it in the list with the flag set.
  npcs::withNPC(entity(1), [](npcs::NPC& n) {
    n.CVID = "cv-0010";
    n.Name = "Ten";
    n.DOB = "1990-01-01";
    n.GameLabel = "Local";
    n.Despawned = true;
  });
  npcs::withNPC(entity(2), [](npcs::NPC& n) {
    n.CVID = "cv-0002";
    n.Name = "Two";
    // Bio is optional and has to be created before a field in it can be set.
    n.Bio = npcs::Bio{};
    n.Bio->DateOfBirth = "1980-02-02";
    n.Appearance.Tattoos = "an anchor";
  });
  npcs::withNPC(entity(3), [](npcs::NPC& n) {
    n.CVID = "cv-0001";
    // Being deceased takes the character out of get_persistent_npcs, while is_persisted still
    // answers true.
    n.Deceased = true;
  });
  npcs::withNPC(entity(4), [](npcs::NPC& n) { n.Appearance.Tattoos = "a rose"; });
  // The UUID in the listing is the store's key and not the entity id, so the expected text is put
  // together from these.
  const std::string key1 = npcs::npcKeyFor(entity(1)), key2 = npcs::npcKeyFor(entity(2));
  // The order follows the id, cv-0002 before cv-0010, though the records were filled the other way
  // round and "Ten" sorts before "Two". The listing shows an empty dob for Two, whose date is only
  // in the Bio; get_date_of_birth does find it there.
  EXPECT_EQ(json(call("get_persistent_npcs")),
            R"([{"UUID":")" + key2 +
                R"(","despawned":false,"dob":"","id":"cv-0002","label":"","name":"Two"},)"
                R"({"UUID":")" +
                key1 + R"(","despawned":true,"dob":"1990-01-01","id":"cv-0010","label":"Local","name":"Ten"}])");
  // Someone without a persistent id gets an empty text, while the player gets null.
  struct Case {
    std::string name;
    List args;
    std::string expected;
  } cases[] = {
      {"is_persisted", {S(entity(3))}, "true"},  // deceased, still persistent
      {"is_persisted", {S(entity(4))}, "false"},
      {"is_persisted", {S("player")}, "false"},
      {"is_persisted", {}, "false"},
      {"get_persistent_id", {S(entity(4))}, R"("")"},
      {"get_persistent_id", {S("player")}, "null"},
      {"get_date_of_birth", {S(entity(2))}, R"("1980-02-02")"},
      {"get_date_of_birth", {S(entity(1))}, R"("1990-01-01")"},
      {"get_save_chain", {}, R"("default")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json(call(c.name, c.args)), c.expected) << c.name << " " << json(Value::list(c.args));
  const Map vars{{"a", S(entity(4))}, {"b", S(entity(2))}};
  // Entity 4 has no Bio and shows the tattoo from its record. Entity 2 has a Bio without any
  // tattoo, and the field comes out empty although "an anchor" is stored. The age can be compared
  // as a number even though the test gives entity 4 no date of birth.
  EXPECT_EQ(render("{{ get_appearance(a).tattoos }}|{{ get_appearance(b).tattoos }}|{{ get_age(a) > 18 }}", vars),
            "a rose||true");
}

}  // namespace
}  // namespace corvane::templates::test
