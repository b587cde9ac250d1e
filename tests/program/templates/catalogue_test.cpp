// The catalogue as a whole: what the listing holds, and templates over a small world that reach one
// function of every category the way prompts do.
#include <map>

#include "program/base/port.h"
#include "program/events/bus.h"
#include "program/npcs/npcstore.h"
#include "program/templates/prompts.h"
#include "program/templates/senses_port.h"
#include "tests/program/templates/world_fixture.h"

namespace corvane::templates::test {
namespace {

// Each test builds its world through the helpers inherited from WorldTest (snap, entity, render),
// so a test states just the facts its templates read.
class Catalogue : public WorldTest {};

TEST_F(Catalogue, TheListingHoldsEveryFunctionByCategory) {
  std::map<std::string, int> perCategory;
  // No mod function is registered in this test, so each record has to carry the source "builtin".
  std::vector<Decorator> list = decoratorList();
  for (const Decorator& d : list) {
    EXPECT_EQ(d.Source, "builtin") << d.Name;
    ++perCategory[d.Category];
  }
  // The total and the table below must change together: the sixteen category counts add up to 148,
  // so a function added to "Actor" moves both 41 and 148.
  EXPECT_EQ(list.size(), 148u);  // 147 functions (get_meta of the events area among them) and one alias
  EXPECT_EQ(perCategory, (std::map<std::string, int>{{"Actions", 2},
                                                     {"Actor", 41},
                                                     {"Equipment", 2},
                                                     {"Game System", 5},
                                                     {"Memory", 2},
                                                     {"Mood", 2},
                                                     {"NPC", 1},
                                                     {"Packages", 2},
                                                     {"Persistent NPCs", 7},
                                                     {"Phone", 4},
                                                     {"Player", 10},
                                                     {"Relationships", 9},
                                                     {"Scene", 9},
                                                     {"String", 16},
                                                     {"Utility", 25},
                                                     {"World", 11}}));
  // Looks a record up by its exact name and returns a copy. The result of the search is
  // dereferenced directly, so the name has to be in the listing.
  auto find = [&](std::string_view name) {
    return *std::ranges::find_if(list, [&](const Decorator& d) { return d.Name == name; });
  };
  Decorator alias = find("is_in_faction");
  EXPECT_EQ(alias.Category, "Actor");
  EXPECT_EQ(alias.Args, (std::vector<std::string>{"actor", "group"}));
  EXPECT_EQ(alias.Description, "Alias of is_in_group (Glenmoor name).");
  EXPECT_TRUE(alias.Example.empty());
  // The question mark stays part of the argument's text in the listing; it is not stripped or
  // turned into a flag.
  EXPECT_EQ(find("get_acquaintances").Args, (std::vector<std::string>{"actor", "minFamiliarity?"}));
  EXPECT_EQ(find("get_location").Example, "{{ get_location(npc.UUID).street }}");
  EXPECT_TRUE(find("player").Args.empty());
}

// One template per category over a fixture world: a police officer, Rosa, 5 m from the player.
TEST_F(Catalogue, TemplatesOverAFixtureWorld) {
  // The senses' place model is not part of this program yet; a stand-in gives the player's street.
  struct PlaceModel : SensesPort {
    LocInfo locationOf(std::string_view id) override {
      LocInfo place;
      place.Country = "United States";
      place.State = "Leonida";
      // An empty id, as from get_location() without arguments, and "player" both give the street.
      // Another id gives an empty one, which is why get_street(x) leaves nothing between the bars
      // in the "World" case.
      place.Street = id.empty() || id == "player" ? "Ocean Drive" : "";
      return place;
    }
  };
  portOf<SensesPort>().replace(std::make_shared<PlaceModel>());
  // The expected texts below come from these values: 21 h 41 min becomes "9:41 PM", wanted(3)
  // becomes get_wanted_level() 3, and the hash of "COP" in "grp" makes is_in_group true for "cop".
  snap(SnapshotLine()
           .player(SnapPlayer().at(0, 0, 0).male().wanted(3))
           .set("clock", {{"h", 21}, {"m", 41}, {"dow", 5}, {"day", 14}, {"mon", 5}, {"yr", 2026}})
           .person(SnapPerson(entity(1)).at(3, 4, 0).human().male(false).set("grp", joaat("COP"))));
  // The snapshot gives Rosa's position and sex, this record the rest: the name for decnpc(x), the
  // CVID behind get_persistent_id and is_persisted, and the item "phone charger" that has_item is
  // asked about as "Phone ", in another case and without the rest of its name.
  npcs::withNPC(entity(1), [](npcs::NPC& n) {
    n.Name = "Rosa";
    n.Items = {"phone charger", "badge"};
    n.CVID = "cv-0003";
  });
  // The single event emitted here, so the "Scene" case can read it as element 0 of
  // get_recent_events(x).
  events::emitEvent({.Type = "crash", .Text = "Two cars crashed", .Importance = 4, .ShortLived = true});
  const std::string rosa = entity(1);
  // The category serves just the failure message; the text and the expected output are what gets
  // compared.
  struct Case {
    std::string category, text, expected;
  } cases[] = {
      {"Actor", "{{ decnpc(x).name }}", "Rosa"},
      {"Actor", R"({% if is_in_group(npc.UUID, "cop") %}police{% endif %})", "police"},
      {"Persistent NPCs", "{{ get_persistent_id(x) }} {{ is_persisted(x) }}", "cv-0003 true"},
      {"Relationships", "{{ get_relationship_level(x, player) }}", "stranger"},
      {"Phone", "{{ is_contact(x) }} {{ get_text_thread(x)|length }}", "false 0"},
      {"World", "{{ get_location().street }}|{{ get_street(x) }}|{{ short_time() }}", "Ocean Drive||9:41 PM"},
      {"Packages", R"({{ has_package(x, "Corvane_TalkPackage") }})", "false"},
      {"Equipment", R"({{ has_item(x, "Phone ") }} {{ get_inventory()|join("/") }})",
       "true phone/wallet/sunglasses/car keys"},
      {"Player", "{{ player.name }} {{ get_wanted_level() }}", "Vic 3"},
      {"Scene", "{% for p in get_nearby_npc_list(x) %}{{ p.name }} {% endfor %}{{ get_recent_events(x)[0].text }}",
       "Vic Two cars crashed"},
      {"Memory", "{{ get_relevant_memories(x)|length }} {{ get_memory_count(x) }}", "0 0"},
      {"Mood", R"({{ mood_description("ANGRY") }})", "feeling angry"},
      {"Actions", R"({{ is_action_enabled("GoOver") }} {{ get_eligible_actions(x) }})", "false []"},
      {"Game System", "{{ corvane_version() }} {{ is_game_connected() }}", "2.1.26 true"},
  };
  for (const auto& c : cases) {
    // Variables are built afresh for each case, so nothing a template does to them reaches the
    // next. NpcID is what gives templates their npc, and x is added as a plain id for the calls
    // that take one.
    Map variables = promptVars(Map{{"NpcID", S(rosa)}});
    variables.insert_or_assign("x", S(rosa));
    EXPECT_EQ(render(c.text, variables), c.expected) << c.category << ": " << c.text;
  }
}

TEST_F(Catalogue, FunctionsWorkAsFiltersAndTakeWholeObjects) {
  // Both stand on one axis, so the distance is simply 6 - 0 = 6.
  snap(SnapshotLine().player(SnapPlayer().at(0)).person(SnapPerson(entity(1)).at(6).human().male(false)));
  const Map vars{{"x", S(entity(1))}};
  // Three ways to the same functions: an id through a filter, a whole object as an argument, and a
  // whole object through a filter.
  EXPECT_EQ(render("{{ x|is_female }} {{ is_female(decnpc(x)) }} {{ decnpc(x)|distance_to_player }}", vars),
            "true true 6");
  EXPECT_EQ(render("{{ is_female(player) }} {{ player|is_female }}"), "true true");  // no "male" in the snapshot
}

}  // namespace
}  // namespace corvane::templates::test
