// The action files: the defaults and user copies written at start, the files read back into the
// registry, and the load errors that keep a file out.
#include <filesystem>

#include "platform/files.h"
#include "program/actions/action_files.h"
#include "program/actions/action_registry.h"
#include "program/actions/builtins.h"
#include "tests/program/actions/actions_fixture.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

namespace fs = std::filesystem;

// The fixture for the tests on the folder itself. Each action has up to two files of the same base
// name: the user's copy in the actions folder and the program's original under _defaults. A start
// decides what to do with a copy by comparing the two, so the tests set up a situation by writing
// either side, calling loadActions and reading both back.
class ActionFiles : public test::ActionsTest {
 protected:
  fs::path user(std::string_view name) { return actionsFolder() / (std::string(name) + ".yaml"); }
  fs::path shipped(std::string_view name) { return actionsFolder() / "_defaults" / (std::string(name) + ".yaml"); }
  // A missing file reads as "<missing>", so a failed comparison shows it in its message. Two
  // missing files would compare equal, so a test that compares a pair also needs a check on the
  // content of one of them.
  static std::string read(const fs::path& path) { return platform::readWholeFile(path).value_or("<missing>"); }
  // ASSERT_TRUE needs a function returning void and leaves only this helper: after a failed write
  // the test is marked failed but runs on.
  static void write(const fs::path& path, std::string_view text) { ASSERT_TRUE(platform::writeFileAtomic(path, text)); }
};

TEST_F(ActionFiles, AnEmptyFolderGetsEveryFilledBuiltinTwice) {
  loadActions();
  const auto builtins = builtinActions();
  // The families add up as 8 + 3 + 12 + 2 + 2 + 10 + 11 + 11 = 59. A built-in added or removed
  // changes this number and the words beside it.
  ASSERT_EQ(builtins.size(), 59u) << "the companionship family fills its eight places, the looks and gestures three, "
                                     "the belongings twelve, the weapons and the formation two each, the moving "
                                     "family ten, the cars and the fights eleven each";
  for (const auto& a : builtins) {
    const std::string text = read(user(a->Name));
    // This check also keeps the next one honest, since two absent files would be equal there.
    EXPECT_TRUE(text.starts_with(kActionFileHeader)) << a->Name;
    EXPECT_EQ(text, read(shipped(a->Name))) << a->Name;
    ActionPtr registered = actionByName(a->Name);
    ASSERT_TRUE(registered) << a->Name;
    // The registry holds what was read back from the user's copy and not the built-in itself,
    // which is why the source is "file" for a built-in too.
    EXPECT_EQ(registered->Source, "file");
    EXPECT_EQ(registered->FileName, a->Name + ".yaml");
  }
  EXPECT_FALSE(fs::exists(user("FollowInCar"))) << "an unfilled place has no file";
  EXPECT_FALSE(actionByName("FollowInCar"));
  // The mask keeps the nine read, write and execute bits and drops set-id and sticky bits. The
  // folder must be exactly 0755 and, below, a file exactly 0644.
  EXPECT_EQ((fs::status(actionsFolder()).permissions() & fs::perms::all),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
  EXPECT_EQ((fs::status(user("WaitHere")).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // The file of one built-in as it is written: keys in the format's order, empty optional ones left out.
  EXPECT_EQ(read(user("StepOutOfCar")).substr(kActionFileHeader.size()),
            "name: StepOutOfCar\n"
            "description: \"Get out of the car and stand next to it (fed up with waiting, need air, a smoke, a call), "
            "while staying with whoever you're with: you don't leave, you just wait outside and get back in when "
            "they're ready to go.\"\n"
            "category: Rides\n"
            "effect: \"applies Corvane_StepOutPackage: leaves the car and waits beside it; still with the player (gets "
            "back in when the player drives off, gets out, or asks)\"\n"
            "executor:\n"
            "  type: builtin\n"
            "  name: StepOutOfCar\n"
            "parameterMapping:\n"
            "- type: speaker\n"
            "- type: dynamic\n"
            "  name: minutes\n"
            "  description: \"how long you'll stand outside at most (1-10, default 5)\"\n"
            "eligibilityRules:\n"
            "- conditions:\n"
            "  - decoratorName: in_player_vehicle\n"
            "    arguments:\n"
            "    - currentActor\n"
            "    comparisonOperator: ==\n"
            "    expectedValue: true\n"
            "  logicalOperator: AND\n"
            "  required: true\n"
            "- conditions:\n"
            "  - decoratorName: player_in_vehicle\n"
            "    arguments:\n"
            "    - currentActor\n"
            "    comparisonOperator: ==\n"
            "    expectedValue: true\n"
            "  logicalOperator: AND\n"
            "  required: true\n"
            "- conditions:\n"
            "  - decoratorName: is_in_combat\n"
            "    arguments:\n"
            "    - currentActor\n"
            "    comparisonOperator: ==\n"
            "    expectedValue: false\n"
            "  logicalOperator: AND\n"
            "  required: true\n"
            "tags:\n"
            "- rides\n"
            "eventString: \"{{ actor.name }} did this: applies Corvane_StepOutPackage: leaves the car and waits beside "
            "it; still with {{ player.name }} (gets back in when {{ player.name }} drives off, gets out, or asks)\"\n"
            "isShortLived: true\n"
            "enabled: true\n"
            "defaultPriority: 5\n");
}

// The first load fills both folders, the edits in between stand for the time the program was off,
// and the second load is the restart. The four actions cover the four states: edited, deleted,
// untouched but outdated, and edited with an outdated original.
TEST_F(ActionFiles, ARestartKeepsEditsRestoresDeletionsAndUpdatesUntouchedCopies) {
  loadActions();
  // The edit is a YAML comment at the end, so the file means the same as before. It must be kept
  // all the same, because texts are compared and not the actions they describe.
  const std::string edited = read(user("WaitHere")) + "# my note\n";
  write(user("WaitHere"), edited);
  fs::remove(user("ComeAlong"));
  // A copy the user never touched, written by an older program: it follows the new default.
  const std::string older =
      std::string(kActionFileHeader) + "name: StepOutOfCar\ndescription: old words\nenabled: true\n";
  write(user("StepOutOfCar"), older);
  // Writing the same old text on both sides is what makes the copy count as untouched: it equals
  // the original it came from, though neither equals the present default.
  write(shipped("StepOutOfCar"), older);
  // An edited copy whose default changed since: it stays.
  const std::string mine =
      std::string(kActionFileHeader) + "name: GetInPlayerVehicle\ndescription: my words\nenabled: true\n";
  write(user("GetInPlayerVehicle"), mine);
  // The original differs from the user's text here, which marks the copy as edited. Only the file
  // under _defaults may be renewed.
  write(shipped("GetInPlayerVehicle"), older);

  loadActions();
  EXPECT_EQ(read(user("WaitHere")), edited);
  EXPECT_EQ(read(user("ComeAlong")), read(shipped("ComeAlong")));
  EXPECT_EQ(read(user("StepOutOfCar")), read(shipped("StepOutOfCar")));
  // Without this line the check above would also pass if the restart had left both old files
  // alone.
  EXPECT_NE(read(user("StepOutOfCar")), older);
  EXPECT_EQ(read(user("GetInPlayerVehicle")), mine);
  EXPECT_EQ(actionByName("GetInPlayerVehicle")->Description, "my words");
  EXPECT_NE(read(shipped("GetInPlayerVehicle")), older) << "the default is the program's own";
}

TEST_F(ActionFiles, TheRetiredBecomeBodyguardIsKeptOnlyWhenEdited) {
  struct Case {
    std::optional<std::string> copy, original;
    std::optional<std::string> kept;
  };
  // In order: an edited copy moves to the .old file; a copy equal to its original is dropped; a
  // copy without an original can't be shown to be untouched, so it is kept; an original alone
  // leaves no .old file.
  const Case cases[] = {
      {"name: BecomeBodyguard\ndescription: mine\n", "name: BecomeBodyguard\ndescription: shipped\n",
       "name: BecomeBodyguard\ndescription: mine\n"},
      {"name: BecomeBodyguard\n", "name: BecomeBodyguard\n", std::nullopt},
      {"name: BecomeBodyguard\n", std::nullopt, "name: BecomeBodyguard\n"},
      {std::nullopt, "name: BecomeBodyguard\n", std::nullopt},
  };
  for (const auto& c : cases) {
    fs::create_directories(actionsFolder() / "_defaults");
    // The .old file of the case before would otherwise be taken for the result of this one.
    // fs::remove doesn't mind a file that isn't there.
    fs::remove(actionsFolder() / "BecomeBodyguard.yaml.old");
    if (c.copy) write(user("BecomeBodyguard"), *c.copy);
    if (c.original) write(shipped("BecomeBodyguard"), *c.original);
    loadActions();
    EXPECT_FALSE(fs::exists(user("BecomeBodyguard")));
    // Only the fourth case keeps its original. In the first two it goes together with the copy,
    // and in the third there was none.
    EXPECT_EQ(fs::exists(shipped("BecomeBodyguard")), !c.copy && c.original) << "without a copy nothing is retired";
    // Where nothing is to be kept the expected value is nullopt, so the .old file must be absent
    // and not merely empty.
    EXPECT_EQ(platform::readWholeFile(actionsFolder() / "BecomeBodyguard.yaml.old"), c.kept);
    // The third case needs a folder without an original. One left over from the second would equal
    // its copy, and the copy would be dropped instead of kept.
    fs::remove(shipped("BecomeBodyguard"));
  }
}

TEST_F(ActionFiles, ABadFileIsKeptOutWithItsErrorAndTheOthersLoad) {
  fs::create_directories(actionsFolder());
  struct Case {
    std::string_view file, text, error;
  };
  // Each error is a part of the message to look for, and the empty one is found in any text, so
  // Broken.yaml only has to have an entry. The executor type is matched with case, as "Game"
  // shows, and an unknown decorator keeps a file out even in a rule that isn't required.
  const Case cases[] = {
      {"Broken.yaml", "name: [unclosed\n", ""},  // the reader's own words
      {"Nameless.yaml", "description: no name here\nenabled: true\n", "no name"},
      {"Wordless.yaml", "name: Wordless\nexecutor:\n  type: game\n", "executor.command is required for game actions"},
      {"Cased.yaml", "name: Cased\nexecutor:\n  type: Game\n  command: flee\n", "unknown executor.type \"Game\""},
      {"Missing.yaml", "name: Missing\nexecutor:\n  name: Nope\n", "no built-in action \"Nope\" (executor.name)"},
      {"Misspelt.yaml",
       "name: Misspelt\nexecutor:\n  type: game\n  command: wave\neligibilityRules:\n  - conditions:\n"
       "      - decoratorName: is_folower\n    required: false\n",
       "eligibility uses unknown decorator \"is_folower\""},
      {"Faraway.yaml", "name: Faraway\nexecutor:\n  type: http\n  url: http://example.com/hook\n",
       "executor.url must be on this PC"},
  };
  for (const auto& c : cases) write(actionsFolder() / c.file, c.text);
  // A good custom file among the bad ones. It gives neither effect nor category, so it also shows
  // what is filled in for them.
  write(actionsFolder() / "Shout.yaml",
        "name: Shout\ndescription: Shout at them.\nexecutor:\n  type: game\n  command: flee\nenabled: true\n");
  loadActions();
  const auto errors = actionFileErrors();
  for (const auto& c : cases) {
    auto it = errors.find(std::string(c.file));
    // This has to be an ASSERT, since the next line reads through the iterator and must not do so
    // at the end of the map.
    ASSERT_NE(it, errors.end()) << c.file;
    EXPECT_NE(it->second.find(c.error), std::string::npos) << c.file << ": " << it->second;
  }
  // As many errors as bad files: neither Shout.yaml nor a built-in's file may have one.
  EXPECT_EQ(errors.size(), std::size(cases));
  EXPECT_FALSE(actionByName("Cased"));
  ActionPtr shout = actionByName("Shout");
  ASSERT_TRUE(shout);
  EXPECT_EQ(shout->Effect, "Corvane.asi command flee");
  EXPECT_EQ(shout->Category, "Custom");
  EXPECT_TRUE(actionByName("WaitHere")) << "the built-ins' files still load";
}

TEST_F(ActionFiles, DefinitionsFromFilesTakeTheirExecutorsParametersAndNames) {
  ActionFile http{.Name = "Callback", .Description = "Call the mod.", .ScriptName = "MyScript"};
  http.Executor.URL = "http://127.0.0.1:9000/run";
  // Two of these four become parameters. The speaker is not one the model fills in, and "Dynamic"
  // with a capital is not "dynamic".
  http.ParameterMapping = {{.Type = "speaker"},
                           {.Type = "dynamic", .Name = "where", .Description = "the \"place\""},
                           {.Type = "Dynamic", .Name = "ignored"},
                           {.Type = "dynamic", .Name = "how", .Description = "fast"}};
  auto def = defFromFile("file", "Callback.yaml", http);
  ASSERT_TRUE(def) << def.error().message;
  EXPECT_EQ(def->File.Executor.Type, "http") << "a script name without a type means http";
  EXPECT_EQ(def->Effect, "runs in a mod (http://127.0.0.1:9000/run)");
  // The parameters keep the file's order, "where" before "how", and the quotes inside a
  // description are escaped so that the text stays valid JSON.
  EXPECT_EQ(def->Params, R"({"where": "the \"place\"", "how": "fast"})");

  ActionFile named{.Name = "Tag along", .Description = "d"};
  // The built-in is found without regard to case, and the action may have a different name from
  // the built-in that runs it.
  named.Executor.Name = "followplayer";
  auto builtin = defFromFile("file", "", named);
  ASSERT_TRUE(builtin) << builtin.error().message;
  EXPECT_EQ(builtin->Effect, builtinNamed("FollowPlayer")->Effect) << "the built-in FollowPlayer runs it";
  EXPECT_TRUE(builtin->run);

  ActionFile nameless;
  EXPECT_FALSE(defFromFile("file", "", nameless)) << "a file naming no built-in runs nothing";
}

// The files are read in name order and a later one replaces an earlier one whose action name
// differs only in case: wave2.yaml comes after Wave.yaml, and zz_follow.yaml after the
// FollowPlayer.yaml written by the load.
TEST_F(ActionFiles, OfTwoFilesForOneNameTheLaterInNameOrderWins) {
  loadActions();
  write(actionsFolder() / "Wave.yaml", "name: Wave\ndescription: first\nexecutor:\n  type: game\n  command: wave\n");
  write(actionsFolder() / "wave2.yaml", "name: WAVE\ndescription: second\nexecutor:\n  type: game\n  command: wave\n");
  write(actionsFolder() / "zz_follow.yaml", "name: followplayer\ndescription: mine\n");
  // The name ends in .old and not in .yaml, so it isn't read. This is what lets a retired action's
  // file stay in the same folder.
  write(actionsFolder() / "nested.yaml.old", "name: Old\n");
  fs::create_directories(actionsFolder() / "sub");
  write(actionsFolder() / "sub" / "Deep.yaml", "name: Deep\nexecutor:\n  type: game\n  command: x\n");
  reloadActions();
  EXPECT_EQ(actionByName("wave")->Description, "second");
  // A lookup drops the spaces around the name as well as ignoring case.
  ActionPtr follow = actionByName("  FOLLOWPLAYER ");
  ASSERT_TRUE(follow);
  EXPECT_EQ(follow->Description, "mine");
  EXPECT_EQ(follow->FileName, "zz_follow.yaml");
  EXPECT_FALSE(actionByName("Old"));
  EXPECT_FALSE(actionByName("Deep")) << "sub-folders are not read";
}

TEST(ActionFileText, ParametersPhrasesAndEventStrings) {
  // The speaker comes first, then the parameters sorted by name: "b" is written before "a" but
  // comes out after it.
  EXPECT_EQ(
      dumpJson(toJson(paramsToMapping(R"({"b": "second", "a": "first"})"))),
      R"([{"type":"speaker"},{"type":"dynamic","name":"a","description":"first"},{"type":"dynamic","name":"b","description":"second"}])");
  // Text that isn't an object of strings gives the speaker alone and no error. One value that is a
  // number, as in {"a": 1}, is enough for that.
  for (std::string_view unreadable : {"", "not json", R"({"a": 1})", "[]"})
    EXPECT_EQ(dumpJson(toJson(paramsToMapping(unreadable))), R"([{"type":"speaker"}])") << unreadable;

  struct Case {
    std::string name, effect, event;
  };
  // A name with a phrase of its own uses it whatever the effect says, as "x" for CallPolice shows.
  // Otherwise the trimmed effect is used with "the player" turned into the template's name, and a
  // blank effect leaves only "did" and the action's name.
  const Case cases[] = {
      {"Flee", "", "{{ actor.name }} ran away from {{ player.name }}"},
      {"CallPolice", "x", "{{ actor.name }} called the police on {{ player.name }}"},
      {"Wave", "  ", "{{ actor.name }} did Wave"},
      {"Wave", " waves at the player ", "{{ actor.name }} did this: waves at {{ player.name }}"},
      {"flee", "", "{{ actor.name }} did flee"},  // names are matched with case
  };
  for (const auto& c : cases) {
    ActionDef def{.Name = c.name, .Effect = c.effect};
    EXPECT_EQ(autoEvent(def), c.event) << c.name;
  }
  ActionDef follow{.Name = "FollowPlayer", .Category = "Fear & fight", .DefaultOn = true};
  ActionFile file = builtinFile(follow);
  EXPECT_EQ(file.EventString, "{{ actor.name }} began following {{ player.name }}");
  // The tag comes from the category in lower case, with the whole " & " turned into one
  // underscore.
  EXPECT_EQ(file.Tags, std::vector<std::string>{"fear_fight"});
  EXPECT_TRUE(file.Enabled);
  EXPECT_EQ(file.DefaultPriority, 5);
  EXPECT_EQ(file.Executor.Name, "FollowPlayer");
}

}  // namespace
}  // namespace corvane::actions
