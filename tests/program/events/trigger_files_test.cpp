// Trigger files: the built-in files written on first start, user files and their load errors, reloads
// that keep counters and mods' triggers, and mods that may not take a user's trigger.
#include <gtest/gtest.h>

#include "program/events/trigger.h"
#include "program/events/yaml.h"
#include "tests/program/events/trigger_fixture.h"
#include "tests/program/events/events_fixture.h"
#include "tests/program/events/yaml_peer.h"

namespace corvane::events::test {
namespace {

// Runs trigger files through their whole life in a temporary folder: write, load or reload, then
// read back the trigger list and the load errors. loadTriggers also writes built-in files that are
// missing, while reloadTriggers only reads what is there, so tests that want a known set use the
// latter. Errors are kept per file name and triggers per trigger name. That is why two files can
// compete for one trigger, and why a file and a mod can too.
class TriggerFiles : public EventsTest {
 protected:
  std::filesystem::path folder() const { return folder_.path() / "triggers"; }
  // Creates the folder when needed, since tests that only reload never have it made by
  // loadTriggers.
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(folder());
    corvane::test::writeFile(folder() / name, text);
  }
  // The pointer leads into the caller's list and is lost when that list is assigned anew, so tests
  // look triggers up again after each triggerList.
  static const Trigger* find(const std::vector<Trigger>& list, std::string_view name) {
    for (const auto& t : list)
      if (t.Name == name) return &t;
    return nullptr;
  }
};

// The exact text of one generated file, with the comment line, the order of the keys and the
// quoting. Only the content needs quotes, because it begins with a brace.
constexpr const char* kWantedFile =
    "# Corvane trigger (Glenmoor trigger format). Docs: the dashboard's Triggers page.\n"
    "name: corvane_wanted_player_thought\n"
    "description: The player has a thought when the police chase heats up.\n"
    "eventCriteria:\n"
    "  eventType: wanted_level_changed\n"
    "  schemaConditions:\n"
    "  - fieldPath: stars\n"
    "    operator: greater_equal\n"
    "    value: 3\n"
    "response:\n"
    "  type: player_thought\n"
    "  content: \"{{ player.name }} has {{ event_json.stars }} wanted stars and the VCPD is closing in.\"\n"
    "audience: player\n"
    "enabled: false\n"
    "probability: 0.5\n"
    "cooldownSeconds: 300\n"
    "priority: 1\n";

TEST_F(TriggerFiles, TheBuiltInFilesAreWrittenOnceAndLoadBack) {
  loadTriggers();
  // Compared as text and not as parsed values, so a change in how triggers are written is noticed
  // even if the file would still load the same.
  EXPECT_EQ(corvane::test::readFile(folder() / "corvane_wanted_player_thought.yaml"), kWantedFile);
  EXPECT_TRUE(triggerLoadErrors().empty());
  auto list = triggerList();
  ASSERT_EQ(list.size(), 5u);
  // The round trip: each built-in trigger is written as YAML and parsed again, and must keep its
  // settings. Only the source and the file name are new.
  for (const auto& built : builtinTriggers()) {
    SCOPED_TRACE(built.Name);
    const Trigger* loaded = find(list, built.Name);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Source, "file");
    EXPECT_EQ(loaded->FileName, built.Name + ".yaml");
    EXPECT_EQ(toJson(loaded->Response), toJson(built.Response));
    EXPECT_EQ(loaded->RawCriteria, built.RawCriteria);
    EXPECT_EQ(loaded->Probability, built.Probability);
    EXPECT_EQ(loaded->CooldownSeconds, built.CooldownSeconds);
    EXPECT_EQ(loaded->Enabled, built.Enabled);
    EXPECT_EQ(loaded->Audience, built.Audience);
  }
  // The files read the same in a second YAML reader.
  auto peer = peerRead(folder());
  // One entry per file, under the file's name.
  ASSERT_TRUE(peer.is_object());
  for (const auto& built : builtinTriggers()) {
    auto ours = yamlParse(corvane::test::readFile(folder() / (built.Name + ".yaml")));
    ASSERT_TRUE(ours.has_value());
    // Compares our own parser with the other reader value by value, so a file that only our parser
    // understands would fail even though it loads back here.
    EXPECT_EQ(oursTyped(*ours), peer[built.Name + ".yaml"]) << built.Name;
  }

  // An edited file is kept, a deleted one comes back at the next start.
  write("corvane_death_thought.yaml", "name: corvane_death_thought\neventCriteria: {eventType: death}\n"
                                      "response: {type: notification, content: edited}\n");
  // One file is edited and another deleted before the second load, which shows that a built-in
  // file is written only when its name is absent from the folder.
  std::filesystem::remove(folder() / "corvane_wanted_player_thought.yaml");
  loadTriggers();
  EXPECT_EQ(corvane::test::readFile(folder() / "corvane_wanted_player_thought.yaml"), kWantedFile);
  list = triggerList();
  ASSERT_NE(find(list, "corvane_death_thought"), nullptr);
  // The content "edited" can come only from the user's file, so the start neither overwrote it nor
  // used the built-in trigger in its place.
  EXPECT_EQ(find(list, "corvane_death_thought")->Response.Content, "edited");
}

// One faulty file and what is recorded for it.
struct LoadError {
  const char* text;
  const char* error;  // the whole message, or its start when it ends with "..."
};

TEST_F(TriggerFiles, EachFaultyFileFailsWithItsMessage) {
  // The shortest trigger that loads, for setting beside the faulty ones and for repairing one of
  // them at the end.
  const std::string ok = "name: t\neventCriteria: {eventType: death}\nresponse: {type: notification, content: hi}\n";
  // Each text breaks one thing. Criteria may be one map or a list of them, and in a list each
  // entry is checked: the second one's unknown type fails the file. Operators are matched with
  // their case, so "Equals" is unknown. Patterns are compiled at load time, so a bad one is
  // reported here and not at the first event.
  const LoadError cases[] = {
      {"description: x\n", "name is required"},
      {"name: t\nresponse: {type: notification}\n", "eventCriteria is required"},
      {"name: t\neventCriteria: 5\nresponse: {type: notification}\n", "eventCriteria is required"},
      {"name: t\neventCriteria:\n  schemaConditions: []\n", "eventCriteria.eventType is required"},
      {"name: t\neventCriteria:\n- eventType: death\n- eventType: nope\n",
       "unknown eventType \"nope\" (see Game Assets > Event types)"},
      {"name: t\neventCriteria:\n  eventType: death\n  schemaConditions:\n  - {fieldPath: a, operator: Equals, value: 1}\n",
       "unknown operator \"Equals\""},
      {"name: t\neventCriteria:\n  eventType: death\n  schemaConditions:\n  - {fieldPath: a, operator: regex, value: \"(\"}\n",
       "bad regex: ..."},
      {"name: t\neventCriteria:\n  eventType: death\n  schemaConditions:\n  - {fieldPath: a, operator: regex, value: \"a(?=b)\"}\n",
       "bad regex: look-around is not supported: (?="},
      {"name: t\neventCriteria:\n  eventType: death\n  schemaConditions:\n  - {fieldPath: a, operator: regex, value: \"a{5000}\"}\n",
       "bad regex: bad repetition operator: {5000} (counts go up to 1000)"},
      {"name: t\neventCriteria: {eventType: death}\nresponse: {content: hi}\n", "response.type is required"},
      {"name: t\neventCriteria: {eventType: death}\nresponse: {type: notification, content: \"{{ x\"}\n", "..."},
      {"name: t\nenabled: [1]\n", "cannot decode array into \"enabled\" (expected boolean)"},
      {"- name: t\n", "cannot decode array into ..."},
      {"name: a\n---\nname: b\n", "cannot decode array into ..."},
      {"name: t\nbad line\n", "line 2: expected \"key: value\", got \"bad line\""},
  };
  // Numbering from 10 keeps all the numbers at two digits, so the files sort in the order of the
  // cases.
  for (std::size_t i = 0; i < std::size(cases); ++i) write("f" + std::to_string(10 + i) + ".yaml", cases[i].text);
  write("good.yaml", ok);
  // Only the .yaml ending is read. This file must appear neither among the errors nor among the
  // triggers.
  write("ignored.yml", "not: read");
  reloadTriggers();
  auto errors = triggerLoadErrors();
  // An exact count, so an error for good.yaml or ignored.yml would fail here.
  EXPECT_EQ(errors.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string file = "f" + std::to_string(10 + i) + ".yaml";
    SCOPED_TRACE(cases[i].text);
    ASSERT_TRUE(errors.contains(file));
    std::string want = cases[i].error;
    // Cuts off the three dots and compares the start: "bad regex: ..." needs a message that begins
    // with "bad regex: ". A case of "..." alone leaves an empty start that fits anything, so it
    // rests on the check below that the message isn't empty.
    if (want.ends_with("...")) EXPECT_TRUE(errors[file].starts_with(want.substr(0, want.size() - 3))) << errors[file];
    else EXPECT_EQ(errors[file], want);
    EXPECT_FALSE(errors[file].empty());
  }
  // Faulty files don't keep the others from loading: good.yaml is the one trigger left.
  ASSERT_EQ(triggerList().size(), 1u);
  EXPECT_EQ(triggerList()[0].Name, "t");
  // The file names no audience, so this is the default.
  EXPECT_EQ(triggerList()[0].Audience, "player");
  // The same text through parseTrigger, as the dashboard checks a file before saving it.
  EXPECT_EQ(parseTrigger(cases[0].text).error().message, "name is required");

  // A fixed file loses its error at the next reload.
  write("f10.yaml", ok);
  reloadTriggers();
  EXPECT_FALSE(triggerLoadErrors().contains("f10.yaml"));
}

TEST_F(TriggerFiles, EnabledReadsYesAndSettingsSwitchTriggers) {
  // A plain yes is read as true, and b.yaml, which says nothing, is off.
  write("a.yaml", "name: a\nenabled: yes\neventCriteria: {eventType: death}\nresponse: {type: notification}\n");
  write("b.yaml", "name: b\neventCriteria: {eventType: death}\nresponse: {type: notification}\n");
  reloadTriggers();
  auto list = triggerList();
  EXPECT_TRUE(find(list, "a")->Enabled);
  EXPECT_FALSE(find(list, "b")->Enabled);
  // The switches in the settings win over the files in both directions, and at once: there is no
  // reload before the list is read again.
  updateConfig([](Config& c) { c.TriggerStates = {{"a", false}, {"b", true}}; });
  list = triggerList();
  EXPECT_FALSE(find(list, "a")->Enabled);
  EXPECT_TRUE(find(list, "b")->Enabled);
}

TEST_F(TriggerFiles, ReloadsKeepCountersOfKeptNamesAndModTriggers) {
  write(
      "1.yaml",
      "name: same\nenabled: true\neventCriteria: {eventType: death}\nresponse: {type: short_lived_event, content: one}\n");
  // The same trigger name in a second file, with other content to tell which of the two is used.
  write(
      "2.yaml",
      "name: same\nenabled: true\neventCriteria: {eventType: death}\nresponse: {type: short_lived_event, content: two}\n");
  write(
      "3.yaml",
      "name: renamed\nenabled: true\neventCriteria: {eventType: death}\nresponse: {type: short_lived_event, content: x}\n");
  reloadTriggers();
  ASSERT_TRUE(registerAPITrigger("name: modded\nenabled: true\neventCriteria: {eventType: death}\n"
                                 "response: {type: short_lived_event, content: m}\n",
                                 "Mod A")
                  .has_value());
  auto list = triggerList();
  EXPECT_EQ(find(list, "same")->Response.Content, "two");  // the later file in name order wins
  EXPECT_EQ(find(list, "same")->FileName, "2.yaml");
  EXPECT_EQ(find(list, "modded")->Source, "api:Mod A");

  // None of the three triggers has a cooldown, so both fires count for each of them.
  Event death = makeEvent({.type = "death", .text = "someone died"});
  fireTriggers(death);
  testClock().advance(std::chrono::seconds(1));
  fireTriggers(death);
  // The file keeps its name but its trigger gets a new one. Counters follow the trigger's name, so
  // it starts again at 0 and "renamed" is gone.
  write(
      "3.yaml",
      "name: renamed_again\nenabled: true\neventCriteria: {eventType: death}\nresponse: {type: short_lived_event, content: x}\n");
  reloadTriggers();
  list = triggerList();
  EXPECT_EQ(find(list, "same")->Fired, 2);
  EXPECT_FALSE(find(list, "same")->LastFired.isZero());
  // The mod's trigger has no file to be read from again, so the reload has to carry it over
  // together with its count.
  EXPECT_EQ(find(list, "modded")->Fired, 2);
  EXPECT_EQ(find(list, "renamed_again")->Fired, 0);
  EXPECT_EQ(find(list, "renamed"), nullptr);
}

TEST_F(TriggerFiles, AModTriggerNeverSilentlyTakesAUsersFile) {
  write("mine.yaml", "name: mine\neventCriteria: {eventType: death}\nresponse: {type: notification}\n");
  reloadTriggers();
  const std::string text = "name: mine\neventCriteria: {eventType: death}\nresponse: {type: short_lived_event}\n";
  // The name is taken by a file, so the mod is refused and told which file it is. The user's
  // trigger stays as it was.
  auto refused = registerAPITrigger(text, "Mod A");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "trigger \"mine\" is defined by the file mine.yaml; register it under another name");
  EXPECT_EQ(triggerList()[0].Source, "file");
  // Text from a mod goes through the same checks as a file and gives the same message.
  EXPECT_EQ(registerAPITrigger("name: x\n", "Mod A").error().message, "eventCriteria is required");

  // A user's file that comes after a mod's trigger of that name is not used, and says why.
  ASSERT_TRUE(
      registerAPITrigger("name: theirs\neventCriteria: {eventType: death}\nresponse: {type: notification}\n", "Mod A")
          .has_value());
  // The reverse order: the mod has the name first and the file arrives later. Whoever held the
  // name before keeps it, and the loser is told why.
  write("theirs.yaml", "name: theirs\neventCriteria: {eventType: death}\nresponse: {type: short_lived_event}\n");
  reloadTriggers();
  auto list = triggerList();
  EXPECT_EQ(find(list, "theirs")->Source, "api:Mod A");
  EXPECT_EQ(triggerLoadErrors()["theirs.yaml"], "\"theirs\" is registered by the mod Mod A; this file is not used");
}

}  // namespace
}  // namespace corvane::events::test
