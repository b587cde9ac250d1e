// The categories "Relationships", "Phone", "Packages", "Equipment", "Actions" and "Game System": what the
// functions answer while the subsystems behind them know nothing, what they make of those subsystems'
// answers, and the parts of the program that are there already (the mod registry, the link).
#include <fmt/format.h>

#include "program/base/port.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actions_port.h"
#include "program/templates/companions_port.h"
#include "program/templates/memory_port.h"
#include "program/templates/phone_port.h"
#include "program/web/install.h"
#include "program/web/modapi/mods.h"
#include "tests/program/templates/world_fixture.h"

namespace corvane::templates::test {
namespace {

using namespace std::chrono_literals;

// Checks template functions that mostly pass on what other subsystems know, first with nothing
// behind them and then with fake ports giving fixed answers. The set-up snapshots the player and
// two people, then gives the first a name, two items and a remembered relation key that later
// expectations are built from. A typical test replaces a port, renders or calls, and compares
// exact text or JSON. Several fakes also record the ids, keys and limits they were asked with,
// which pins down the defaults. The last test uses the installed web part and the test clock
// instead of a fake.
class SocialFunctions : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    snap(SnapshotLine()
             .player(SnapPlayer().at(0))
             .person(SnapPerson(entity(1)).human())
             .person(SnapPerson(entity(2)).human()));
    npcs::withNPC(entity(1), [](npcs::NPC& n) {
      n.Name = "Rosa";
      n.Items = {"phone charger", "wallet"};
    });
    rosaKey_ = npcs::npcKeyFor(entity(1));
  }
  std::string rosaKey_;
};

TEST_F(SocialFunctions, StrangersWhileTheRelationsKnowNothing) {
  // The comparison is on the whole JSON text, so a new or renamed field in the relation breaks it.
  // The second person's key and name are read from the store because the set-up does not fix them.
  EXPECT_EQ(json(call("get_relationship", {S(entity(1)), S(entity(2))})),
            R"({"affinity":0,"contact":false,"familiarity":0,"interactions":0,"last":"","level":"stranger",)"
            R"("notes":[],"with":")" +
                npcs::npcKeyFor(entity(2)) + R"(","with_name":")" + npcs::npcName(entity(2)) + R"("})");
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {{"get_relationship_level", R"("stranger")"},
               {"get_familiarity", "0"},
               {"get_affinity", "0"},
               {"is_acquainted", "false"},
               {"is_friend", "false"},
               {"has_contact", "false"},
               {"is_contact", "false"},
               {"get_acquaintances", "[]"}};
  for (const auto& c : cases) EXPECT_EQ(json(call(c.name, {S(entity(1))})), c.expected) << c.name;
  EXPECT_EQ(json(call("get_contacts")), "[]");
}

TEST_F(SocialFunctions, LevelWordsDecideAcquaintedAndFriend) {
  // The fake reads this at the moment of the call, so the loop can change the answer without
  // replacing the port. It is static because a local struct cannot reach the test's automatic
  // variables.
  static std::string level;
  struct Relations : MemoryPort {
    Value relationMap(std::string_view, std::string_view) override {
      return Value::map(Map{{"level", S(level)}, {"contact", Value::boolean(level == "confidant")}});
    }
  };
  portOf<MemoryPort>().replace(std::make_shared<Relations>());
  // Acquainted starts at "acquaintance" and friend at "friend", and both hold for the closer
  // levels. "met once" is still too little for either, and "enemy" counts as neither although the
  // two know each other.
  struct Case {
    std::string level;
    bool acquainted, friends;
  } cases[] = {{"stranger", false, false}, {"met once", false, false},   {"acquaintance", true, false},
               {"friend", true, true},     {"close friend", true, true}, {"confidant", true, true},
               {"enemy", false, false}};
  for (const auto& c : cases) {
    level = c.level;
    EXPECT_EQ(render("{{ is_acquainted(a, 'player') }} {{ is_friend(a, 'player') }} {{ get_relationship_level(a) }}",
                     {{"a", S(entity(1))}}),
              fmt::format("{} {} {}", c.acquainted, c.friends, c.level));
    // has_contact and is_contact are one question.
    EXPECT_EQ(json(call("has_contact", {S(entity(1))})), json(call("is_contact", {S(entity(1))})));
  }
}

TEST_F(SocialFunctions, AcquaintancesAndContactsFromTheRelations) {
  struct Relations : MemoryPort {
    // Records the minimum of each request, since the fake returns the same three relations
    // whatever minimum it gets.
    std::vector<std::pair<std::string, double>> asked;
    List relationsOf(std::string_view id, double minimum) override {
      asked.emplace_back(std::string(id), minimum);
      return List{Value::map(Map{{"with", S("a")}, {"contact", Value::boolean(true)}}),
                  Value::map(Map{{"with", S("b")}, {"contact", Value::boolean(false)}}),
                  Value::map(Map{{"with", S("c")}, {"contact", Value::boolean(true)}})};
    }
  };
  auto relations = std::make_shared<Relations>();
  portOf<MemoryPort>().replace(relations);
  // The three lengths give "333". For the contacts the function itself drops "b", whose contact
  // flag is false, which leaves "ac".
  EXPECT_EQ(
      render(
          "{{ get_acquaintances(x)|length }}{{ get_acquaintances(x, none)|length }}{{ get_acquaintances(x, 0)|length }}"
          "{% for c in get_contacts() %}{{ c.with }}{% endfor %}",
          {{"x", S(entity(1))}}),
      "333ac");
  // A missing minimum and none both become 0.5, while an explicit 0 is passed on as 0. The
  // contacts are asked for the player with 0, so weak relations are not cut off before the contact
  // flag is looked at.
  EXPECT_EQ(relations->asked, (std::vector<std::pair<std::string, double>>{
                                  {entity(1), 0.5}, {entity(1), 0.5}, {entity(1), 0}, {"player", 0}}));
}

TEST_F(SocialFunctions, TextThreadsAreCutFromTheEnd) {
  struct Texts : PhonePort {
    std::vector<std::string> keys;
    SystemTime now = testClock().now();
    std::vector<PhoneMessage> textThread(const std::string& key) override {
      keys.push_back(key);
      std::vector<PhoneMessage> thread;
      // Odd texts come from the player and even ones from the other person. Text 1 is 12 hours old
      // and text 12 one hour, before the last three are given new times below.
      for (int i = 1; i <= 12; ++i)
        thread.push_back({i % 2 ? "player" : key, "text " + std::to_string(i), Time(now - std::chrono::hours(13 - i))});
      thread.back().Time = Time(now - 30s);
      thread[10].Time = Time(now - 90min);
      // Index 9 is text 10. At 73 hours it is now older than text 1, yet it is expected in its old
      // place, so the thread's order counts and not the times.
      thread[9].Time = Time(now - std::chrono::hours(73));
      return thread;
    }
  };
  auto texts = std::make_shared<Texts>();
  portOf<PhonePort>().replace(texts);
  // Without a count the last 10 of the 12 texts are returned, 3 to 12. A fraction, a string and 0
  // are not taken as counts and fall back to the same 10. A count of 50 gives the whole thread.
  struct Case {
    List args;
    std::string expected;  // the texts' numbers
  } cases[] = {
      {{S(entity(1))}, "3 4 5 6 7 8 9 10 11 12"},
      {{S(entity(1)), I(3)}, "10 11 12"},
      {{S(entity(1)), Value::number(2.5)}, "3 4 5 6 7 8 9 10 11 12"},
      {{S(entity(1)), S("3")}, "3 4 5 6 7 8 9 10 11 12"},
      {{S(entity(1)), I(0)}, "3 4 5 6 7 8 9 10 11 12"},
      {{S(entity(1)), I(50)}, "1 2 3 4 5 6 7 8 9 10 11 12"},
  };
  for (const auto& c : cases) {
    std::string numbers;
    // A named value keeps the result alive while the loop walks its list.
    Value thread = call("get_text_thread", c.args);
    // Cuts off the five characters of "text " so that the number is left.
    for (const Value& m : thread.asList()) numbers += (numbers.empty() ? "" : " ") + jString(jGet(m, "text")).substr(5);
    EXPECT_EQ(numbers, c.expected) << json(Value::list(c.args));
  }
  EXPECT_EQ(texts->keys.front(), rosaKey_);  // filed under the person's relation key
  // Ages are rounded down: 73 hours are 3 days, 90 minutes are 1 hour (the plural stays), and 30
  // seconds are "just now".
  EXPECT_EQ(json(call("get_text_thread", {S(entity(1)), I(3)})),
            R"([{"ago":"3 days ago","from":")" + rosaKey_ +
                R"(","text":"text 10"},)"
                R"({"ago":"1 hours ago","from":"player","text":"text 11"},)"
                R"({"ago":"just now","from":")" +
                rosaKey_ + R"(","text":"text 12"}])");
}

TEST_F(SocialFunctions, MeetingsAndContactsOfThePhone) {
  EXPECT_EQ(json(call("get_meeting", {S(entity(1))})), "null");
  EXPECT_EQ(json(call("get_phone_contacts")), "[]");
  struct Phone : PhonePort {
    std::string rosa;
    SystemTime now = testClock().now();
    std::optional<PhoneMeeting> pendingMeeting(const std::string& key) override {
      // An empty optional reaches the template as null, the same answer as with no phone behind
      // the function.
      if (key != rosa) return std::nullopt;
      return PhoneMeeting{"the pier", "traveling", Time(now - 5min)};
    }
    std::vector<PhoneContact> phoneContacts() override {
      return {{"cv-0001", "cv:cv-0001", "Rosa", "friend", 2, "You: see you"}};
    }
  };
  auto phone = std::make_shared<Phone>();
  // The local struct has no access to the fixture's members, so the key is copied in. The lookup
  // below succeeds because the function asks with this relation key and not with the entity id.
  phone->rosa = rosaKey_;
  portOf<PhonePort>().replace(phone);
  EXPECT_EQ(json(call("get_meeting", {S(entity(1))})),
            R"({"ago":"5 minutes ago","place":"the pier","state":"traveling"})");
  EXPECT_EQ(json(call("get_meeting", {S(entity(2))})), "null");
  EXPECT_EQ(
      json(call("get_phone_contacts")),
      R"([{"UUID":"cv:cv-0001","cv_id":"cv-0001","last":"You: see you","level":"friend","name":"Rosa","unread":2}])");
}

TEST_F(SocialFunctions, ItemsMatchLoosely) {
  // Matching ignores case and outer spaces and works in both directions: "Phone " is part of
  // "phone charger", and "the WALLET she carries" contains "wallet". Without an item the question
  // is whether the person carries anything. The player has a fixed list in which "car" matches
  // "car keys", and an id that is in no snapshot has nothing.
  struct Case {
    List args;
    bool has;
  } cases[] = {
      {{S(entity(1)), S("Phone ")}, true},
      {{S(entity(1)), S("the WALLET she carries")}, true},
      {{S(entity(1)), S("keys")}, false},
      {{S(entity(1))}, true},
      {{S(entity(2))}, false},  // carries nothing
      {{S("player"), S("car")}, true},
      {{S(entity(9)), S("phone")}, false},
  };
  // Emptied by hand so that the case of a person with no items does not depend on what the store
  // gave them.
  npcs::withNPC(entity(2), [](npcs::NPC& n) { n.Items.clear(); });
  for (const auto& c : cases)
    EXPECT_EQ(json(call("has_item", c.args)), c.has ? "true" : "false") << json(Value::list(c.args));
  EXPECT_EQ(json(call("get_inventory", {S(entity(1))})), R"(["phone charger","wallet"])");
  EXPECT_EQ(json(call("get_inventory")), R"(["phone","wallet","sunglasses","car keys"])");
  // An unknown person gives null, which a template can tell apart from an empty inventory.
  EXPECT_EQ(json(call("get_inventory", {S(entity(9))})), "null");
}

TEST_F(SocialFunctions, PackagesAndActionsOfTheirSubsystems) {
  // Rendered before the fakes are in place, so these calls do not show up in the recorded ids.
  EXPECT_EQ(render("{{ has_package(x, 'Corvane_TalkPackage') }} {{ get_packages(x) }} {{ get_eligible_actions(x) }}",
                   {{"x", S(entity(1))}}),
            "false [] []");
  struct Packages : CompanionsPort {
    std::vector<std::string> packageIds;
    List packageList(std::string_view id) override {
      packageIds.emplace_back(id);
      return List{Value::map(Map{{"name", S("Corvane_TalkPackage")}})};
    }
  };
  auto packages = std::make_shared<Packages>();
  portOf<CompanionsPort>().replace(packages);
  struct Eligible : ActionsPort {
    std::vector<std::string> eligibleActions(std::string_view) override { return {"GoOver", "Wave"}; }
  };
  portOf<ActionsPort>().replace(std::make_shared<Eligible>());
  // The fake would offer its two actions for whatever id it is given, so the empty lists for the
  // player and for no argument come from the function itself.
  EXPECT_EQ(render("{{ get_packages()[0].name }} {{ get_packages(x)|length }} {{ get_eligible_actions(x)|join(',') }}"
                   "|{{ get_eligible_actions('player') }}{{ get_eligible_actions() }}",
                   {{"x", S(entity(1))}}),
            "Corvane_TalkPackage 1 GoOver,Wave|[][]");
  // A call without a person reaches the port with an empty id, not with "player".
  EXPECT_EQ(packages->packageIds, (std::vector<std::string>{"", entity(1)}));
}

TEST_F(SocialFunctions, TheStateOfTheSystem) {
  // The installation comes before the registry is used further down.
  web::install(*program_);
  EXPECT_EQ(json(call("is_plugin_loaded", {S("sunbelt")})), "false");
  web::ModInfo sunbelt;
  sunbelt.Name = "Sunbelt";
  web::modRegistry().add(sunbelt);
  // The name is found despite its capital letter, but it has to be complete: "sunbel" does not
  // match.
  EXPECT_EQ(json(call("is_plugin_loaded", {S("sunbelt")})), "true");
  EXPECT_EQ(json(call("is_plugin_loaded", {S("sunbel")})), "false");

  EXPECT_EQ(json(call("is_game_connected")), "true");  // a snapshot just arrived
  // The connection is judged by the age of the last snapshot, and 6 seconds without one are enough
  // to lose it.
  testClock().advance(6s);
  EXPECT_EQ(json(call("is_game_connected")), "false");
  EXPECT_EQ(json(call("get_game_version")), "0");  // no hello yet

  // Both values are set explicitly, so the test does not lean on the default.
  updateConfig([](Config& c) { c.PromptCaching = false; });
  EXPECT_EQ(json(call("is_caching_enabled")), "false");
  updateConfig([](Config& c) { c.PromptCaching = true; });
  EXPECT_EQ(json(call("is_caching_enabled")), "true");
}

}  // namespace
}  // namespace corvane::templates::test
