// Per-person plug-in fields: definitions, the checking of values, minimum lines, filling in defaults,
// the sweep of passers-by, the dashboard list and get_meta in a template.
#include <gtest/gtest.h>

#include "program/base/port.h"
#include "program/events/plugins_port.h"
#include "program/events/trigger_meta.h"
#include "program/npcs/events_port.h"
#include "program/npcs/npcstore.h"
#include "program/templates/install.h"
#include "program/templates/jinja_eval.h"
#include "tests/program/events/events_fixture.h"

namespace corvane::events::test {
namespace {

// Drives per-person fields from definition to use. metaDefine registers a field, metaSet and
// metaEnsure put values in the Meta map of a person's record, and metaGet, metaOf and get_meta
// read them back with the field's default as fallback. Tests about a person call people() first,
// because the snapshot is what creates the record; number() gives a valid definition that each
// test copies and alters.
class MetaFields : public EventsTest {
 protected:
  // People of the snapshot get records; the returned ids are entity ids.
  void people(const std::vector<int>& ids) {
    // Each call sends a whole new snapshot, so a person left out of ids is no longer present. The
    // sweep test uses this to make people leave.
    SnapshotLine line;
    line.people();
    for (int id : ids) line.person(SnapPerson(entity(id)).human());
    snap(line);
  }
  // Writes the count straight into the record, as MinLines is compared with it: for a minimum of
  // 3, 2 is refused and 3 is enough.
  static void spoken(int id, int lines) {
    npcs::withNPC(entity(id), [&](npcs::NPC& n) { n.Spoken = lines; });
  }
  // Min and max both 0 mean no limits. The default is the integer 0, which is what metaGet returns
  // while nothing is set.
  static MetaDef number(double min, double max, int minLines = 0) {
    MetaDef d;
    d.Plugin = "drunk";
    d.Key = "level";
    d.Type = "number";
    d.Default = 0;
    d.Min = min;
    d.Max = max;
    d.MinLines = minLines;
    return d;
  }
};

TEST_F(MetaFields, DefinitionsAreCleanedAndChecked) {
  // The key handed back is the cleaned one: outer spaces go and capitals are lowered, so "  Drunk
  // " and " level " give drunk.level.
  MetaDef d = number(0, 100);
  d.Plugin = "  Drunk ";
  d.Key = " level ";
  EXPECT_EQ(metaDefine(d).value(), "drunk.level");
  struct Case {
    const char* plugin;
    const char* key;
    const char* type;
    double min, max;
    const char* error;
  };
  // A plugin of one space is empty once trimmed, so it fails like a missing one. The type gets no
  // such cleaning: "Number" is refused.
  const Case cases[] = {
      {"dr.unk", "level", "number", 0, 0, "plugin and key are needed, without dots or spaces"},
      {"drunk", "le vel", "number", 0, 0, "plugin and key are needed, without dots or spaces"},
      {" ", "level", "number", 0, 0, "plugin and key are needed, without dots or spaces"},
      {"drunk", "level", "Number", 0, 0, "type is number, bool or text"},
      {"drunk", "level", "number", 5, 1, "max is below min"},
  };
  // Every row starts from a valid definition, so the error can come only from what the row
  // changes.
  for (const auto& c : cases) {
    MetaDef bad = number(c.min, c.max);
    bad.Plugin = c.plugin;
    bad.Key = c.key;
    bad.Type = c.type;
    EXPECT_EQ(metaDefine(bad).error().message, c.error) << c.plugin << "/" << c.key;
  }
  MetaDef untyped = number(5, 0);
  untyped.Key = "untyped";
  untyped.Type = "";
  ASSERT_TRUE(metaDefine(untyped).has_value());  // a min above a max of 0 is allowed
  EXPECT_EQ(metaDefOf("drunk.untyped")->Type, "number");
}

TEST_F(MetaFields, ValuesAreClampedRoundedAndConverted) {
  // With min 5 and max 0, both 2 and 50 end as 5, whereas open lets -7.5 through unchanged.
  MetaDef limited = number(0, 100), open = number(0, 0), minOnly = number(5, 0);
  MetaDef flag = number(0, 0);
  flag.Type = "bool";
  MetaDef text = number(0, 0);
  text.Type = "text";
  struct Case {
    const MetaDef* def;
    Json value;
    Json want;  // null: an error
  };
  // Text is read as far as it is a number, so " 7.5kg" gives 7.5 and "1e1x" gives 10, while
  // "1e999" is too large for a double and fails. Numbers keep two decimals, with halves going away
  // from zero: -0.125 becomes -0.13. For a bool, words are matched by case, so "yes" is true but
  // "Yes" is false, and a number is true when it isn't zero.
  const Case cases[] = {
      {&limited, 140, 100.0},    {&limited, "12.346", 12.35},
      {&limited, true, 1.0},     {&limited, -3, 0.0},
      {&limited, " 7.5kg", 7.5}, {&limited, "1e1x", 10.0},
      {&limited, 2.345, 2.35},   {&open, -7.5, -7.5},
      {&open, -0.125, -0.13},    {&minOnly, 2, 5.0},
      {&minOnly, 50, 5.0},       {&limited, "abc", nullptr},
      {&limited, ".", nullptr},  {&limited, Json::array(), nullptr},
      {&open, "1e999", nullptr}, {&flag, "yes", true},
      {&flag, "Yes", false},     {&flag, 0.5, true},
      {&flag, "1", true},        {&flag, Json::object(), nullptr},
      {&text, 1.5, "1.5"},       {&text, false, "false"},
      {&text, "x", "x"},
  };
  for (const auto& c : cases) {
    auto got = metaClean(c.value, *c.def);
    if (c.want.is_null()) {
      ASSERT_FALSE(got.has_value()) << c.value;
      EXPECT_EQ(got.error().message,
                c.def->Type == "bool" ? "drunk.level is true or false" : "drunk.level is a number");
    } else {
      // The streamed message is evaluated only when the assertion fails, so error() isn't called
      // on a good result.
      ASSERT_TRUE(got.has_value()) << c.value << " " << got.error().message;
      EXPECT_EQ(*got, c.want) << c.value;
      // Json finds the integer 100 equal to 100.0, so the type is compared as well: a cleaned
      // number must be a floating one.
      EXPECT_EQ(got->type(), c.want.type()) << c.value;
    }
  }
}

TEST_F(MetaFields, SettingNeedsADefinitionAPersonAndEnoughLines) {
  people({1});
  // The checks are met one at a time: first no definition, then no such person, then too few
  // lines.
  EXPECT_EQ(metaSet(entity(1), "drunk.level", 3, false).error().message, "no field drunk.level (define it first)");
  ASSERT_TRUE(metaDefine(number(0, 100, 3)).has_value());
  EXPECT_EQ(metaSet("nobody", "drunk.level", 3, false).error().message, "no NPC nobody");
  spoken(1, 2);
  const std::string name = npcs::npcName(entity(1));
  EXPECT_EQ(metaSet(entity(1), "drunk.level", 3, false).error().message, name + " hasn't said 3 line(s) yet");
  // The last argument set to true passes over the minimum of 3 lines but not over the limits: 300
  // is still stored as 100.
  EXPECT_EQ(metaSet(entity(1), "drunk.level", 300, true).value(), 100.0);
  EXPECT_EQ(metaGet(entity(1), "drunk.level"), std::make_pair(Json(100.0), true));
  EXPECT_EQ(npcs::npcSnapshot(entity(1)).Meta.at("drunk.level"), 100.0);
  // Null removes the value, and does so without force even though only 2 lines are spoken.
  // Afterwards the default is back, and the false beside it says that nothing is stored.
  EXPECT_TRUE(metaSet(entity(1), "drunk.level", nullptr, false).value().is_null());
  EXPECT_EQ(metaGet(entity(1), "drunk.level"), std::make_pair(Json(0), false));
  EXPECT_EQ(metaGet(entity(1), "no.field"), std::make_pair(Json(nullptr), false));
}

TEST_F(MetaFields, EnsureFillsDefaultsFromTheNeededLineOnAndSkipsSwitchedOffPlugins) {
  people({1});
  MetaDef drunk = number(0, 100, 3);
  drunk.Default = 10;
  ASSERT_TRUE(metaDefine(drunk).has_value());
  MetaDef weapon;
  weapon.Plugin = "weapons";
  weapon.Key = "carried";
  weapon.Type = "text";
  weapon.Default = "none";
  // Init takes precedence over Default: the last check expects the end of this person's id, not
  // "none".
  weapon.Init = [](const npcs::NPC& npc) { return Json("knife of " + npc.ID.substr(28)); };
  ASSERT_TRUE(metaDefine(weapon).has_value());
  MetaDef modField = weapon;
  modField.Plugin = "somemod";
  modField.Init = nullptr;
  ASSERT_TRUE(metaDefine(modField).has_value());
  MetaDef noDefault = modField;
  // With neither a default nor an Init there is nothing to fill in, so this field appears in
  // neither expected map.
  noDefault.Key = "nodefault";
  noDefault.Default = nullptr;
  ASSERT_TRUE(metaDefine(noDefault).has_value());
  // The plug-ins are above the triggers: weapons off and drunk on stand in for them.
  struct SomeOn : PluginsPort {
    // No value means the plug-in isn't one known here, and its fields are filled all the same, as
    // somemod.carried shows.
    std::optional<bool> pluginEnabled(const std::string& plugin) override {
      if (plugin == "weapons") return false;
      if (plugin == "drunk") return true;
      return std::nullopt;
    }
  };
  portOf<PluginsPort>().replace(std::make_shared<SomeOn>());

  spoken(1, 2);
  portOf<npcs::EventsPort>()->metaEnsure(entity(1));  // through the NPC store's port
  auto meta = npcs::npcSnapshot(entity(1)).Meta;
  // Comparing the whole map also proves what was skipped: weapons is off, and drunk is on but has
  // 2 of its 3 lines.
  EXPECT_EQ(meta, (std::map<std::string, Json>{{"somemod.carried", "none"}}));
  spoken(1, 3);
  portOf<PluginsPort>().replace(std::make_shared<PluginsPort>());  // none is a built-in plug-in: every field is filled
  metaEnsure(entity(1));
  meta = npcs::npcSnapshot(entity(1)).Meta;
  EXPECT_EQ(meta, (std::map<std::string, Json>{
                      {"drunk.level", 10}, {"somemod.carried", "none"}, {"weapons.carried", "knife of EEE1"}}));
}

TEST_F(MetaFields, TheSweepClearsPassersByWhoLeftButNotPersistentPeople) {
  people({1, 2, 3});
  MetaDef leave = number(0, 0);
  leave.ClearOnLeave = true;
  ASSERT_TRUE(metaDefine(leave).has_value());
  MetaDef stays = number(0, 0);
  stays.Key = "stays";
  ASSERT_TRUE(metaDefine(stays).has_value());
  for (int id : {1, 2, 3}) {
    ASSERT_TRUE(metaSet(entity(id), "drunk.level", id, false).has_value());
    ASSERT_TRUE(metaSet(entity(id), "drunk.stays", id, false).has_value());
  }
  npcs::withNPC(entity(3), [](npcs::NPC& n) { n.Persistent = true; });
  EXPECT_EQ(metaSweep(), 0);  // everyone is still here
  // Persons 1 and 3 leave together. Person 3 is persistent, so only person 1 loses drunk.level,
  // and drunk.stays remains because it lacks ClearOnLeave.
  people({2});
  EXPECT_EQ(metaSweep(), 1);
  EXPECT_FALSE(npcs::npcSnapshot(entity(1)).Meta.contains("drunk.level"));
  EXPECT_TRUE(npcs::npcSnapshot(entity(1)).Meta.contains("drunk.stays"));
  EXPECT_TRUE(npcs::npcSnapshot(entity(2)).Meta.contains("drunk.level"));
  EXPECT_TRUE(npcs::npcSnapshot(entity(3)).Meta.contains("drunk.level"));
}

TEST_F(MetaFields, TheDashboardListAndGetMeta) {
  people({1});
  MetaDef d = number(0, 100);
  d.Default = 4;
  d.Description = "how drunk";
  ASSERT_TRUE(metaDefine(d).has_value());
  // Written directly into the record, since metaSet refuses a field without a definition.
  npcs::withNPC(entity(1), [](npcs::NPC& n) { n.Meta["gone.field"] = "old"; });
  Json list = metaOf(entity(1));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["field"], "drunk.level");
  EXPECT_EQ(list[0]["value"], 4);
  EXPECT_EQ(list[0]["set"], false);
  EXPECT_EQ(list[0]["description"], "how drunk");
  EXPECT_EQ(
      list[1],
      (Json{
          {"field", "gone.field"}, {"value", "old"}, {"set", true}, {"description", "(no field defined for it now)"}}));

  templates::install(Program::current());  // the function registry that renders see
  auto render = [](const std::string& text) {
    auto r = templates::renderString("t", text, templates::Map{});
    return r.ok() ? r.text : "error: " + r.error->message;
  };
  const std::string id = entity(1);
  EXPECT_EQ(render("{{ get_meta(\"" + id + "\", \"drunk.level\") }}"), "4");
  ASSERT_TRUE(metaSet(id, "drunk.level", 12.5, false).has_value());
  EXPECT_EQ(render("{{ get_meta(\"" + id + "\", \"drunk.level\") }}"), "12.5");
  // The second argument is missing, so rendering fails; render() returns the error as text, which
  // lets the usage hint be searched for.
  EXPECT_NE(render("{{ get_meta(\"" + id + "\") }}").find("get_meta(actor, field)"), std::string::npos);
}

}  // namespace
}  // namespace corvane::events::test
