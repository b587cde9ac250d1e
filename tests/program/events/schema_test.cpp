// The schema table: the built-in catalogue, registrations of mods, validation of event data, and the
// kind words of detected events.
#include "program/events/schema.h"

#include <cstdlib>

#include "tests/program/events/events_fixture.h"

namespace corvane::events::test {
namespace {

// Checks the one schema table that registration, lookup, validation and text rendering share.
// Built-in schemas enter it through addBuiltinSchemas and those of mods through
// registerEventSchema, which may refuse one; schemaList and getSchema then read the result back.
// Validation and emitted events find their schema by type name, so the tests that need a mod's
// type register it first. Kind words take one more step, through kindToType, before they can be
// looked up.
class Schemas : public EventsTest {};

// Keeps the order of schemaList, so a change of order in the table shows up as a difference from
// the golden file too.
Json listJson() {
  Json out = Json::array();
  for (const auto& s : schemaList()) out.push_back(toJson(*s));
  return out;
}

// The catalogue as the mod API lists it. CORVANE_UPDATE_GOLDEN=1 rewrites the file from the table.
TEST_F(Schemas, TheCatalogueMatchesItsGoldenFile) {
  const auto golden = kFixtures / "schemas.json";
  // The indent of 2 and the closing newline are part of the comparison, because the file is
  // compared as plain text.
  std::string got = dumpJson(listJson(), 2) + "\n";
  // The rewrite comes before the read below, so a run with the variable set compares the file with
  // what it has just written and passes; only a run without it checks anything.
  if (std::getenv("CORVANE_UPDATE_GOLDEN")) corvane::test::writeFile(golden, got);
  EXPECT_EQ(got, corvane::test::readFile(golden));
}

TEST_F(Schemas, TheCatalogueIsSortedByTypeAndEveryTypeHasBothFormats) {
  auto list = schemaList();
  ASSERT_EQ(list.size(), 61u);
  // The strict comparison also rules out two schemas with the same type, not just a wrong order.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1]->Type, list[i]->Type);
  for (const auto& s : list) {
    SCOPED_TRACE(s->Type);
    EXPECT_EQ(s->Source, "builtin");
    // The size of two together with the two at() calls below pins the exact set of formats: a
    // third one, or one under another name, fails.
    EXPECT_EQ(s->FormatTemplates.size(), 2u);
    EXPECT_EQ(s->FormatTemplates.at("compact"), s->FormatTemplates.at("recent_events"));
    EXPECT_EQ(s->Parsed.size(), 2u);  // every built-in template parses
    std::set<std::string> names;
    // insert reports false in second when the name is already in the set, so a field declared
    // twice in one schema is named in the failure.
    for (const auto& f : s->Fields) EXPECT_TRUE(names.insert(f.Name).second) << f.Name;
    EXPECT_EQ(s->Fields.at(0).Name, "originator");
  }
  EXPECT_EQ(list.front()->Type, "action");
  EXPECT_EQ(list[1]->Type, "area_change");
}

TEST_F(Schemas, RegistrationRules) {
  auto mod = [](std::string type, std::string source, std::map<std::string, std::string> formats = {}) {
    EventSchema s;
    s.Type = std::move(type);
    s.DisplayName = "Mine";
    s.Source = std::move(source);
    s.FormatTemplates = std::move(formats);
    return s;
  };
  // Senses registers its own types as built-in ones.
  addBuiltinSchemas({builtinSchema("fell", "Fell", "Someone nearby fell.", {}, 180000, true)});
  addBuiltinSchemas(
      {builtinSchema("walked_outside", "Went outside", "The player came out of a building.", {}, 180000, true)});

  // The cases run in order on the same table, so each "heist" meets what the one before it left:
  // the first is stored, the second replaces it and the third is refused.
  struct Case {
    EventSchema schema;
    const char* error;  // nullptr: stored
  } cases[] = {
      {mod("", "CoolMod"), "eventType is required"},
      {mod("dialogue", "CoolMod"), "\"dialogue\" is a built-in event type"},
      {mod("fell", "CoolMod"), "\"fell\" is a built-in event type"},
      {mod("heist", "CoolMod", {{"compact", "{{ data.crew }} robbed {{ data.bank }}"}}), nullptr},
      {mod("heist", "OtherMod"), nullptr},  // a mod's type may be replaced
      {mod("heist", "OtherMod", {{"compact", "{% if %}"}}), "?"},
      {mod("bare", ""), nullptr},
  };
  for (auto& c : cases) {
    // Names the type of a failing case, which helps because "heist" and the others go through the
    // same few checks.
    SCOPED_TRACE(c.schema.Type);
    auto stored = registerEventSchema(c.schema);
    if (!c.error) {
      EXPECT_TRUE(stored) << stored.error().message;
    } else if (std::string_view(c.error) == "?") {
      // "?" stands for a refusal whose wording is left open, as the text comes from the template
      // parser; there only has to be some message.
      ASSERT_FALSE(stored);
      EXPECT_FALSE(stored.error().message.empty());
    } else {
      ASSERT_FALSE(stored);
      EXPECT_EQ(stored.error().message, c.error);
    }
  }
  // The replacement is kept once; the refused template left it in place; no source means "api".
  auto heist = getSchema("heist");
  ASSERT_TRUE(heist);
  EXPECT_EQ(heist->Source, "OtherMod");
  // A replacement is taken whole: the "compact" template of CoolMod's version is gone and not
  // merged into the new schema, which had none.
  EXPECT_TRUE(heist->FormatTemplates.empty());
  EXPECT_EQ(getSchema("bare")->Source, "api");
  EXPECT_EQ(getSchema("fell")->Source, "builtin");
  auto list = schemaList();
  // Replacing a type must not leave the old entry in the list beside the new one.
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const SchemaPtr& s) { return s->Type == "heist"; }), 1);
  // Gives the position of a type in the list, or the size of the list when it isn't there.
  auto at = [&](std::string_view type) {
    return std::find_if(list.begin(), list.end(), [&](const SchemaPtr& s) { return s->Type == type; }) - list.begin();
  };
  // Built-in types added later are sorted in, not appended: "walked_outside" comes before
  // "wanted_lost" because l is before n.
  EXPECT_GT(at("wanted_lost"), at("walked_outside"));
  EXPECT_EQ(getSchema("no_such_type"), nullptr);
}

TEST_F(Schemas, AModsFormatIsRenderedWithThePublicView) {
  EventSchema s;
  s.Type = "heist";
  // The two templates differ on purpose, so the checks below can tell which format was used.
  s.FormatTemplates = {{"compact", "{{ data.crew }} robbed {{ data.bank }}"}, {"recent_events", "{{ kind }}!"}};
  ASSERT_TRUE(registerEventSchema(s));
  // emitEvent fills Text itself from the "compact" template, with the event's data under "data".
  // The "recent_events" text is made only when formatEvent asks for it, and there {{ kind }} gives
  // "heist", though the event was emitted with a type alone.
  Event e = emitEvent({.Type = "heist", .Data = Json{{"crew", "The Boys"}, {"bank", "Fleeca"}}});
  EXPECT_EQ(e.Text, "The Boys robbed Fleeca");
  EXPECT_EQ(formatEvent("recent_events", e), "heist!");
}

TEST_F(Schemas, Validation) {
  EventSchema s;
  s.Type = "heist";
  // The last member says whether the field is required: an absent crew or take is a problem, an
  // absent clean or vault is not.
  s.Fields = {{"crew", "string", "", true},
              {"take", "number", "", true},
              {"clean", "bool", "", false},
              {"vault", "object", "", false}};
  ASSERT_TRUE(registerEventSchema(s));
  // A schema without fields accepts whatever data it is given, as the "anything_goes" case shows.
  EventSchema open;
  open.Type = "anything_goes";
  ASSERT_TRUE(registerEventSchema(open));
  using List = std::vector<std::string>;
  // Only number and bool fields have their values checked: crew may be 7 and vault may be 3, but a
  // take of "lots" is reported. A null take is present with the wrong type, so it is not called
  // missing, while null in place of the whole data counts as an empty object. Fields the schema
  // doesn't know are let through.
  struct Case {
    const char* type;
    Json data;
    List problems;
  } cases[] = {
      {"no_such_type", Json::object(), {"unknown event type no_such_type"}},
      {"heist", Json{{"crew", "x"}, {"take", 5}}, {}},
      {"heist", Json{{"crew", "x"}, {"take", 2.5}, {"clean", true}, {"vault", 3}, {"extra", "ok"}}, {}},
      {"heist", Json{{"crew", 7}, {"take", "lots"}}, {"take should be a number"}},
      {"heist",
       Json{{"crew", "x"}, {"take", nullptr}, {"clean", "yes"}},
       {"take should be a number", "clean should be true/false"}},
      {"heist", Json::object(), {"missing crew", "missing take"}},
      {"heist", nullptr, {"missing crew", "missing take"}},
      {"anything_goes", Json{{"whatever", 1}}, {}},
      // Built-in fields are checked by type, none is required.
      {"wanted_level_changed",
       Json{{"stars", "three"}, {"importance", true}},
       {"importance should be a number", "stars should be a number"}},
      {"car_resprayed", Json{{"repaired", 1}}, {"repaired should be true/false"}},
  };
  // The lists are compared whole, so the order of the problems counts as well as their text.
  for (const auto& c : cases)
    EXPECT_EQ(validateEventData(c.type, c.data), c.problems) << c.type << " " << c.data.dump();
}

TEST_F(Schemas, KindWords) {
  // The first six kinds have a type with a name of its own. The others keep their word with dashes
  // turned into underscores, so "a-b-c" gives "a_b_c" although no such type exists: the mapping
  // doesn't look into the table.
  struct Case {
    const char* kind;
    const char* type;
  } cases[] = {
      {"hurt", "player_hurt"},
      {"crash", "vehicle_crash"},
      {"threat", "weapon_threat"},
      {"wanted", "wanted_level_changed"},
      {"vehicle", "player_vehicle"},
      {"weather", "weather_change"},
      {"random-event", "random_event"},
      {"gunfire", "gunfire"},
      {"player-car-control", "player_car_control"},
      {"a-b-c", "a_b_c"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindToType(c.kind), c.type) << c.kind;
}

// Every event type the program emits has a schema, so trigger files naming them load.
TEST_F(Schemas, EveryEmittedTypeIsDeclared) {
  // The list mixes kinds and types, which works because kindToType leaves a word like "gunfire" as
  // it is and turns "hurt" into "player_hurt".
  for (const char* kind : {"weapon_out",
                           "weapon_away",
                           "player_destination",
                           "wanted",
                           "gunfire",
                           "player_pulled_out",
                           "hurt",
                           "crash",
                           "explosion",
                           "threat",
                           "death",
                           "downed",
                           "assault",
                           "fight",
                           "panic",
                           "knockdown",
                           "robbery",
                           "random-event",
                           "player_switched",
                           "weather_change",
                           "location_change",
                           "npc_shout",
                           "player_car_control",
                           "follower_changed"})
    EXPECT_TRUE(getSchema(kindToType(kind))) << kind;
}

}  // namespace
}  // namespace corvane::events::test
