// The prompt folder: installing and upgrading the defaults, names, the cache, rendering, the variables a
// prompt sees, and the editor's list, save and reset.
#include "program/templates/prompts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/npcs/npcstore.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/install.h"
#include "program/templates/senses_port.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"

namespace corvane::templates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::testClock;

Value S(const char* s) { return Value::string(s); }

std::size_t logLinesWith(std::string_view text) {
  auto lines = recentLog();
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// A later modification time than the file has, so the cache sees the change however coarse the clock.
void touchLater(const fs::path& path) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
}

class Prompts : public testing::Test {
 protected:
  Prompts() {
    setClock(&testClock());
    program_.setFolder(folder_.path());
    install(program_);
  }
  fs::path prompts() const { return folder_ / "prompts"; }
  Map reactionVars() const {
    return Map{{"Name", S("Rosa")}, {"Event", S("a car hit a hydrant")}, {"World", S("Sunny.")}};
  }

  Program program_;
  test::TempFolder folder_{"prompts"};
};

TEST_F(Prompts, AnEmptyFolderGetsEveryDefaultAndItsMirror) {
  ASSERT_EQ(defaultPrompts().size(), 37u);
  loadPrompts();
  for (const auto& [name, text] : defaultPrompts()) {
    EXPECT_EQ(test::readFile(promptPath(name)), text + "\n") << name;
    EXPECT_EQ(test::readFile(prompts() / "_defaults" / (name + ".prompt")), text + "\n") << name;
  }
  EXPECT_EQ(promptPath("submodules/voice"), prompts() / "submodules" / "voice.prompt");
  EXPECT_TRUE(fs::is_regular_file(prompts() / "_defaults" / "submodules" / "voice.prompt"));
  EXPECT_FALSE(fs::exists(prompts() / "legacy-1.1"));
}

TEST_F(Prompts, UnchangedFilesFollowTheDefaultEditedOnesStay) {
  fs::create_directories(prompts() / "_defaults");
  // reaction: untouched since the older default was installed; narration: edited by the user;
  // thought: no mirror yet, so nothing says whether it was edited.
  test::writeFile(prompts() / "reaction.prompt", "older default\n");
  test::writeFile(prompts() / "_defaults" / "reaction.prompt", "older default\n");
  test::writeFile(prompts() / "narration.prompt", "my narrator\n");
  test::writeFile(prompts() / "_defaults" / "narration.prompt", "older default\n");
  test::writeFile(prompts() / "thought.prompt", "my thought\n");
  loadPrompts();
  EXPECT_EQ(test::readFile(prompts() / "reaction.prompt"), std::string(*defaultPrompt("reaction")) + "\n");
  EXPECT_EQ(test::readFile(prompts() / "narration.prompt"), "my narrator\n");
  EXPECT_EQ(test::readFile(prompts() / "thought.prompt"), "my thought\n");
  EXPECT_EQ(test::readFile(prompts() / "_defaults" / "narration.prompt"),
            std::string(*defaultPrompt("narration")) + "\n");
  EXPECT_EQ(renderPrompt("narration"), "my narrator");

  // A deleted default still renders from the default, and comes back at the next start.
  fs::remove(prompts() / "reaction.prompt");
  EXPECT_EQ(promptText("reaction"), *defaultPrompt("reaction"));
  EXPECT_NE(renderPrompt("reaction", reactionVars()).find("a car hit a hydrant"), std::string::npos);
  loadPrompts();
  EXPECT_TRUE(fs::exists(prompts() / "reaction.prompt"));
}

// A start writes only the files whose bytes differ: an untouched folder is left as it is (times kept),
// and a mirror someone changed is put back.
TEST_F(Prompts, ASecondStartWritesOnlyWhatDiffers) {
  loadPrompts();
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(prompts()))
    if (entry.is_regular_file()) {
      fs::last_write_time(entry.path(), old);
      files.push_back(entry.path());
    }
  ASSERT_EQ(files.size(), 2 * defaultPrompts().size());
  const auto changed = prompts() / "_defaults" / "reaction.prompt";
  test::writeFile(changed, "changed by hand\n");
  fs::last_write_time(changed, old);
  loadPrompts();
  for (const auto& file : files)
    if (file != changed) {
      EXPECT_EQ(fs::last_write_time(file), old) << file;
    }
  EXPECT_EQ(test::readFile(changed), std::string(*defaultPrompt("reaction")) + "\n");
}

// The start parses the prompts into the cache at once: an edit in the same tick of the file system's
// clock (same modification time) is still seen, by its size.
TEST_F(Prompts, AnEditWithTheSameModificationTimeIsSeen) {
  loadPrompts();
  const auto file = promptPath("reaction");
  EXPECT_NE(renderPrompt("reaction", reactionVars()).find("a car hit a hydrant"), std::string::npos);
  const auto time = fs::last_write_time(file);
  test::writeFile(file, "Edited by hand.\n");
  fs::last_write_time(file, time);
  testClock().advance(1100ms);  // the file's check is due
  EXPECT_EQ(renderPrompt("reaction", reactionVars()), "Edited by hand.");
}

TEST_F(Prompts, OldFormatFilesMoveToTheirOwnFolder) {
  fs::create_directories(prompts());
  test::writeFile(prompts() / "dialogue.tmpl", "old");
  test::writeFile(prompts() / "reaction.tmpl.bak", "old");
  auto before = logLinesWith("v1.1 prompt files");
  loadPrompts();
  EXPECT_TRUE(fs::exists(prompts() / "legacy-1.1" / "dialogue.tmpl"));
  EXPECT_TRUE(fs::exists(prompts() / "legacy-1.1" / "reaction.tmpl.bak"));
  EXPECT_FALSE(fs::exists(prompts() / "dialogue.tmpl"));
  EXPECT_EQ(logLinesWith("moved 2 v1.1 prompt files to prompts\\legacy-1.1 (v1.2 uses Glenmoor-style .prompt files)"),
            before + 1);
  for (const auto& row : promptList()) EXPECT_FALSE(row.Name.starts_with("legacy-1.1/")) << row.Name;
}

TEST_F(Prompts, ABrokenFileRendersFromTheDefaultWithOneLogLine) {
  loadPrompts();
  std::string good = renderPrompt("reaction", reactionVars());
  test::writeFile(prompts() / "reaction.prompt", "{% if %}broken");
  touchLater(prompts() / "reaction.prompt");
  testClock().advance(1100ms);
  auto before = logLinesWith("prompt reaction has an error");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(renderPrompt("reaction", reactionVars()), good);
  EXPECT_EQ(logLinesWith("prompt reaction has an error (reaction: line 1: if : unexpected end): using the default"),
            before + 1);
  // A further change of the file is noticed (and logged) once more.
  test::writeFile(prompts() / "reaction.prompt", "{% for %}");
  touchLater(prompts() / "reaction.prompt");
  testClock().advance(1100ms);
  EXPECT_EQ(renderPrompt("reaction", reactionVars()), good);
  EXPECT_EQ(logLinesWith("prompt reaction has an error"), before + 2);

  // A custom prompt with a syntax error has no default: it renders as empty text.
  test::writeFile(prompts() / "custom.prompt", "{% if %}");
  auto custom = renderPromptErr("custom", Map{});
  EXPECT_TRUE(custom.ok());
  EXPECT_EQ(custom.text, "");
}

// A parsed file is looked at again at most once a second, so renders cost no file-system calls: an edit of
// the prompt or of one it includes shows in the first render after its check is due, not before.
TEST_F(Prompts, AnEditedFileIsPickedUpOnceItsCheckIsDue) {
  loadPrompts();
  test::writeFile(prompts() / "custom.prompt", "one {{ x }} [{% include \"submodules/part\" %}]");
  test::writeFile(prompts() / "submodules" / "part.prompt", "a");
  const Map vars{{"x", S("x")}};
  std::string shown = renderPrompt("custom", vars);
  EXPECT_EQ(shown, "one x [a]");
  struct Case {
    fs::path file;
    std::string text, rendered;
  } cases[] = {
      {prompts() / "custom.prompt", "two {{ x }} [{% include \"submodules/part\" %}]", "two x [a]"},
      {prompts() / "submodules" / "part.prompt", "b", "two x [b]"},
  };
  for (const auto& c : cases) {
    test::writeFile(c.file, c.text);
    touchLater(c.file);
    testClock().advance(500ms);
    EXPECT_EQ(renderPrompt("custom", vars), shown) << c.file << ": checked again within the second";
    testClock().advance(600ms);
    shown = renderPrompt("custom", vars);
    EXPECT_EQ(shown, c.rendered) << c.file;
  }
}

TEST_F(Prompts, NamesWithOrWithoutEndingsAreOnePrompt) {
  loadPrompts();
  std::string plain = renderPrompt("reaction", reactionVars());
  ASSERT_FALSE(plain.empty());
  for (const char* name : {"reaction.tmpl", "reaction.prompt", "/reaction/", "\\reaction", "reaction.prompt.tmpl"})
    EXPECT_EQ(renderPrompt(name, reactionVars()), plain) << name;
  EXPECT_EQ(cleanPromptName("a\\b.prompt"), "a/b");
}

TEST_F(Prompts, BadNamesAreRefusedByEveryOperation) {
  loadPrompts();
  // Files just outside the prompt folder that a bad name could reach.
  test::writeFile(folder_ / "secret.prompt", "SECRET {{ 1 }}");
  test::writeFile(folder_ / "config.json", "{}");
  for (std::string name : {"../secret", "..", "a/../../secret", "sub//x", "a b", "", "./reaction", "..\\secret",
                           "../config.json", "x:y"}) {
    std::string cleaned = cleanPromptName(name);
    EXPECT_EQ(promptText(name), "") << name;
    auto loaded = loadPromptTemplate(name);
    ASSERT_FALSE(loaded) << name;
    EXPECT_EQ(loaded.error().message, "bad prompt name " + quote(cleaned));
    auto rendered = renderPromptErr(name, Map{});
    ASSERT_FALSE(rendered.ok()) << name;
    EXPECT_EQ(rendered.text, "");
    auto saved = savePrompt(name, "x");
    ASSERT_FALSE(saved) << name;
    EXPECT_EQ(saved.error().message, "prompt names use letters, digits, _ and - (folders with /)");
    auto reset = resetPrompt(name);
    ASSERT_FALSE(reset) << name;
    EXPECT_EQ(reset.error().message, "bad prompt name " + quote(cleaned));
  }
  EXPECT_EQ(test::readFile(folder_ / "secret.prompt"), "SECRET {{ 1 }}");
  EXPECT_EQ(test::readFile(folder_ / "config.json"), "{}");
  EXPECT_TRUE(loadPromptTemplate("submodules/voice"));
  EXPECT_TRUE(goodPromptName("a-b/C_9"));
}

TEST_F(Prompts, SavingAndResetting) {
  loadPrompts();
  std::string original = renderPrompt("reaction", reactionVars());

  // A text that does not parse changes neither the file nor what renders.
  auto refused = savePrompt("reaction", "{% for %}");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "reaction: line 1: for needs 'x in list'");
  EXPECT_EQ(test::readFile(prompts() / "reaction.prompt"), std::string(*defaultPrompt("reaction")) + "\n");
  EXPECT_EQ(renderPrompt("reaction", reactionVars()), original);

  ASSERT_TRUE(savePrompt("reaction.tmpl", "Mine: {{ name }}\n\n\n"));
  EXPECT_EQ(test::readFile(prompts() / "reaction.prompt"), "Mine: {{ name }}\n");
  EXPECT_EQ(renderPrompt("reaction", reactionVars()), "Mine: Rosa");
  EXPECT_FALSE(fs::exists(prompts() / "reaction.prompt.tmp"));

  ASSERT_TRUE(resetPrompt("reaction"));
  EXPECT_EQ(renderPrompt("reaction", reactionVars()), original);

  ASSERT_TRUE(savePrompt("mine/extra", "extra"));
  EXPECT_EQ(test::readFile(prompts() / "mine" / "extra.prompt"), "extra\n");
  ASSERT_TRUE(resetPrompt("mine/extra"));
  EXPECT_FALSE(fs::exists(prompts() / "mine" / "extra.prompt"));
  auto gone = renderPromptErr("mine/extra", Map{});
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error->message, "no prompt \"mine/extra\"");
  for (const auto& row : promptList()) EXPECT_NE(row.Name, "mine/extra");
  EXPECT_FALSE(resetPrompt("mine/extra"));
}

TEST_F(Prompts, RenderedTextIsTidied) {
  loadPrompts();
  ASSERT_TRUE(savePrompt("tidy", " \n\nA  \n\n\n\n\nB\n \n"));
  EXPECT_EQ(renderPrompt("tidy"), "A  \n\nB");
  // After a render error, the text before it, tidied the same way.
  ASSERT_TRUE(savePrompt("half", "\n\nbefore\n\n\n\n{{ nope() }}"));
  auto before = logLinesWith("prompt half: half: unknown function or decorator \"nope\"");
  EXPECT_EQ(renderPrompt("half"), "before");
  EXPECT_EQ(logLinesWith("prompt half: half: unknown function or decorator \"nope\""), before + 1);
}

// A render sees the caller's keys under snake-case names only, as promptVars shows them, with more names
// than a small map holds: a snake-case key wins over the keys renamed to it, and the caller's player
// wins over the player object.
TEST_F(Prompts, ARenderSeesTheCallersKeysInSnakeCase) {
  loadPrompts();
  Map vars{{"Name", S("Rosa")},
           {"TargetName", S("Ann")},
           {"target_name", S("Bea")},
           {"NpcID", S("n1")},
           {"Mood", S("calm")},
           {"mood", S("angry")},
           {"Player", S("Vic")},
           {"a", S("1")},
           {"b", S("2")},
           {"c", S("3")},
           {"d", S("4")},
           {"e", S("5")}};
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"{{ name }}|{{ Name }}|{{ NAME }}", "Rosa||"},
      {"{{ target_name }}|{{ TargetName }}", "Bea|"},
      {"{{ mood }}", "angry"},
      {"{{ npc_id }}|{{ npc }}", "n1|someone"},
      {"{{ player }}", "Vic"},
      {"{{ a }}{{ b }}{{ c }}{{ d }}{{ e }}[{{ f }}]", "12345[]"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(savePrompt("keys", c.text));
    EXPECT_EQ(renderPrompt("keys", vars), c.want) << c.text;
  }
  Map own = vars;
  own["player"] = S("Lower");
  ASSERT_TRUE(savePrompt("keys", "{{ player }}"));
  EXPECT_EQ(renderPrompt("keys", own), "Lower");
}

TEST_F(Prompts, TheListShowsGroupsAndEdits) {
  std::vector<PromptInfo> beforeLoad = promptList();
  EXPECT_EQ(beforeLoad.size(), 37u);  // the defaults alone
  loadPrompts();
  test::writeFile(prompts() / "narration.prompt", "\n\n" + std::string(*defaultPrompt("narration")) + "\n\n\n");
  test::writeFile(prompts() / "thought.prompt", "changed");
  test::writeFile(prompts() / "my" / "own.prompt", "own");
  test::writeFile(prompts() / "notes.txt", "not a prompt");
  auto rows = promptList();
  EXPECT_EQ(rows.size(), 38u);
  auto row = [&](std::string_view name) {
    auto it = std::ranges::find(rows, name, &PromptInfo::Name);
    return it == rows.end() ? PromptInfo{} : *it;
  };
  EXPECT_FALSE(row("narration").Modified);
  EXPECT_TRUE(row("thought").Modified);
  EXPECT_EQ(row("thought").Size, 7);
  EXPECT_TRUE(row("thought").Default);
  EXPECT_EQ(row("my/own").Group, "Custom");
  EXPECT_FALSE(row("my/own").Default);
  EXPECT_FALSE(row("my/own").Modified);
  EXPECT_EQ(toJson(row("my/own")).dump(),
            R"({"name":"my/own","has_default":false,"modified":false,"size":3,"group":"Custom"})");
  EXPECT_TRUE(std::ranges::is_sorted(rows, [](const PromptInfo& a, const PromptInfo& b) {
    return std::tie(a.Group, a.Name) < std::tie(b.Group, b.Name);
  }));

  struct Group {
    const char* name;
    const char* group;
  } groups[] = {
      {"submodules/voice", "Submodules"},
      {"dialogue_user", "Dialogue"},
      {"setting", "Dialogue"},
      {"emote_pick", "Decisions & actions"},
      {"decision_mood", "Decisions & actions"},
      {"gm_plan", "Game Master"},
      {"memory_segment", "Memory & bios"},
      {"persona_name", "Memory & bios"},
      {"thought", "Triggers"},
      {"describe_person", "Vision"},
      {"ruruzuvad_items", "Other"},
      {"phone_text", "Other"},
      {"my/own", "Custom"},
      {"dialogue_mine", "Dialogue"},
  };
  for (const auto& g : groups) EXPECT_EQ(promptGroup(g.name), g.group) << g.name;
}

TEST(PromptVariables, SnakeKeys) {
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {{"NpcID", "npc_id"}, {"TargetName", "target_name"},
               {"world", "world"},  {"npc_id", "npc_id"},
               {"ID", "id"},        {"aBcD", "a_bc_d"},
               {"a1B", "a1_b"},     {"HTTPServer", "httpserver"},
               {"Player", "player"}};
  for (const auto& c : cases) EXPECT_EQ(snakeKey(c.key), c.want) << c.key;
}

TEST(PromptVariables, ThePlayerAndThePersonSpokenFor) {
  Program program;
  std::string name = npcs::playerName();
  Map vars =
      promptVars(Map{{"NpcID", S("abc")}, {"TargetName", S("Ann")}, {"world", S("w")}, {"Player", S(name.c_str())}});
  EXPECT_EQ(jString(vars["player"]), name);
  EXPECT_EQ(jString(jGet(vars["player"], "name")), name);
  EXPECT_EQ(jString(vars["target_name"]), "Ann");
  EXPECT_EQ(jString(vars["world"]), "w");
  EXPECT_EQ(jString(vars["npc"]), "someone");  // nobody is known before the game is seen
  EXPECT_FALSE(jTruthy(jGet(vars["npc"], "isValid")));

  // Another text under Player is the caller's own choice.
  EXPECT_EQ(jString(promptVars(Map{{"Player", S("Vic")}})["player"]), "Vic");
  EXPECT_EQ(jString(promptVars(Json{{"npc_id", ""}, {"x", 1}})["x"]), "1");
}

TEST(PromptVariables, APersonWhoHasNotSeenThePlayer) {
  Program program;
  // The senses' stealth reader: only the hider has not seen the player.
  struct Stealth : SensesPort {
    std::optional<Value> hiddenPlayerFor(std::string_view id) override {
      if (id != "hider") return std::nullopt;
      return Value::map(Map{{"__str__", Value::string("someone")}, {"isHidden", Value::boolean(true)}});
    }
  };
  portOf<SensesPort>().replace(std::make_shared<Stealth>());
  // The dialogue engine's words for the player, which the world text below holds.
  struct PlayerWords : DialoguePort {
    std::string playerText() override { return "Jason, on foot"; }
  };
  portOf<DialoguePort>().replace(std::make_shared<PlayerWords>());
  Map given{{"npc_id", S("hider")},
            {"player_items", S("phone")},
            {"world", S("It rains. The player: Jason, on foot. Night.")}};
  Map vars = promptVars(given);
  EXPECT_TRUE(jTruthy(jGet(vars["player"], "isHidden")));
  EXPECT_EQ(jString(vars["player_items"]), "");
  EXPECT_EQ(jString(vars["world"]), "It rains. Someone may be nearby, unseen.. Night.");

  given["npc_id"] = S("seer");
  Map seen = promptVars(given);
  EXPECT_FALSE(jTruthy(jGet(seen["player"], "isHidden")));
  EXPECT_EQ(jString(seen["player_items"]), "phone");
  EXPECT_EQ(jString(seen["world"]), "It rains. The player: Jason, on foot. Night.");
}

}  // namespace
}  // namespace corvane::templates
