// Paired animations on the installed program: the catalogue's two line forms, the merge, the question to
// the game and its answer, PAIR at the plug-in's side of the pipe and the two actions' reach.
#include <future>

#include "platform/files.h"
#include "program/actions/action_registry.h"
#include "program/actions/gestures/paired.h"
#include "program/actions/run_action.h"
#include "tests/program/actions/actions_fixture.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

// Follows paired animations from catalogue text to the PAIR line sent to the game. The catalogue
// tests parse and merge text and need no running program. The Paired fixture loads the actions and
// plays the game: it first says which dictionaries exist, since no row is offered before that,
// then places people with a snapshot and runs an action. An action that sends PAIR waits for the
// reply, so it runs on a second thread while the test answers or lets the clock run out.
TEST(PairedCatalog, TheBuiltInHasItsCommentAnd32Rows) {
  const std::string text = builtinPairedCatalog();
  EXPECT_TRUE(text.starts_with("# ")) << text.substr(0, 80);
  EXPECT_NE(text.substr(0, text.find('\n')).find("1.0.2.1"), std::string::npos);
  EXPECT_FALSE(text.ends_with("\n"));
  auto rows = parsePairedCatalog(text);
  ASSERT_EQ(rows.size(), 32u);
  EXPECT_EQ(rows[0].Name, "hug");
  EXPECT_EQ(rows[31].Name, "pushup");
  for (const auto& row : rows)
    EXPECT_DOUBLE_EQ(row.Hdg, row.Name == "sidehug" || row.Name == "arm around" || row.Name == "pose" ? 0 : 180)
        << row.Name;
}

TEST(PairedCatalog, BothLineFormsAndTheirDefaults) {
  // The "=" form has one dictionary for both people and needs six values, so "few" with five is
  // dropped. In the "|" form an empty second dictionary takes the first, as in Wave, while a
  // missing name or clip drops the line. In spin the unreadable "x" falls back to 1, 0.5 turns
  // Loop on and 1234.9 is cut to 1234.
  struct Case {
    std::string line;
    PairedAnim want;
    bool kept;
  } cases[] = {
      {"greet = 0x0121b1a3, 0x2446f1b3, 0x2446f1b3, 3000, 1.5, 180",
       {"greet", "0x0121b1a3", "0x2446f1b3", "0x0121b1a3", "0x2446f1b3", 1.5, 0, 180, false, 3000},
       true},
      {"  Wave  | a_dict | clip_a |  | clip_b",
       {"wave", "a_dict", "clip_a", "a_dict", "clip_b", 1, 0, 180, false, 0},
       true},
      {"spin | d | ca | db | cb | x | 0.25 | 90 | 0.5 | 1234.9",
       {"spin", "d", "ca", "db", "cb", 1, 0.25, 90, true, 1234},
       true},
      {"# hug | a | b | c | d", {}, false},
      {"short | a | b | c", {}, false},
      {" | a | b | c | d", {}, false},
      {"noclip | a | b | c | ", {}, false},
      {"few = a, b, c, 1, 2", {}, false},
  };
  for (const Case& c : cases) {
    auto rows = parsePairedCatalog(c.line);
    ASSERT_EQ(rows.size(), c.kept ? 1u : 0u) << c.line;
    if (!c.kept) continue;
    const PairedAnim& r = rows[0];
    EXPECT_EQ(std::tie(r.Name, r.DictA, r.ClipA, r.DictB, r.ClipB, r.Loop, r.Ms),
              std::tie(c.want.Name, c.want.DictA, c.want.ClipA, c.want.DictB, c.want.ClipB, c.want.Loop, c.want.Ms))
        << c.line;
    EXPECT_DOUBLE_EQ(r.Fwd, c.want.Fwd) << c.line;
    EXPECT_DOUBLE_EQ(r.Side, c.want.Side) << c.line;
    EXPECT_DOUBLE_EQ(r.Hdg, c.want.Hdg) << c.line;
  }
  // Text starting with 0x is read as a hex number, and gives 0 when it can't be read; other text
  // is hashed with joaat.
  EXPECT_EQ(animHash("0x2534F4CB"), 0x2534f4cbu);
  EXPECT_EQ(animHash("0xzz"), 0u);
  EXPECT_EQ(animHash("mini@hugs"), joaat("mini@hugs"));
}

TEST(PairedCatalog, TheMergeAppendsTheBuiltInLinesTheUserLacks) {
  const std::string builtin = builtinPairedCatalog();
  const std::string comment = builtin.substr(0, builtin.find('\n'));
  // Names are compared without regard to case. In the second case the user's two rows meet 31
  // built-in ones, as HUG stands in for hug: 33. In the third, greet replaces its namesake: 1 + 31
  // = 32. The first case has every row and lacks just the comment line, which is then the one
  // thing added.
  struct Case {
    std::string user;
    std::size_t rows;  // rows of the merged text
    bool justComment;
  } cases[] = {
      {builtin.substr(builtin.find('\n') + 1) + "\n\n", 32, true},
      {"mine | a | b | c | d\nHUG | x | y | z | w\n", 33, false},
      {"greet = 0x1, 0x2, 0x3, 100, 1, 180", 32, false},
      {"", 32, false},
  };
  for (const Case& c : cases) {
    std::string merged = mergePairedCatalog(c.user);
    EXPECT_EQ(parsePairedCatalog(merged).size(), c.rows) << c.user;
    if (c.justComment) {
      EXPECT_TRUE(merged.ends_with("\n" + comment)) << merged.substr(merged.size() - 200);
    }
  }
  // The user's own hug stays and the built-in hug is not added again.
  auto rows = parsePairedCatalog(mergePairedCatalog("HUG | x | y | z | w"));
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const PairedAnim& r) { return r.Name == "hug"; }), 1);
  // The user's lines stay ahead of the appended ones.
  EXPECT_EQ(rows[0].DictA, "x");
}

class Paired : public test::ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    // Without the loaded actions actionByName finds nothing and runActionNow answers "no action".
    loadActions();
  }
  // The game has every dictionary but the one given.
  void answerDicts(std::uint32_t except = 0) {
    std::string have;
    // Goes through the whole catalogue, not the available rows, which are still empty before this
    // answer. A dictionary used twice is listed twice.
    for (const auto& row : pairedAnims())
      for (auto h : {animHash(row.DictA), animHash(row.DictB)})
        if (h != except) have += (have.empty() ? "" : ",") + std::to_string(h);
    handleGameLine(R"({"t":"animdicts","have":[)" + have + "]}");
  }
  std::vector<std::string> linesStarting(std::string_view word) {
    std::vector<std::string> out;
    // sent() hands out a line once, so lines of other kinds taken here are gone for later calls.
    for (auto& line : sent())
      if (line.starts_with(word)) out.push_back(line);
    return out;
  }
  // Runs the action on a task, answers its PAIR as the game would and returns the notice and the PAIR line.
  std::pair<std::string, std::string> runWithAnswer(const std::string& action, Params params,
                                                    const std::string& reply) {
    // The lambda refers to action and params, which stay alive because result.get() below waits
    // for the task.
    auto result = std::async(std::launch::async, [&] { return runActionNow(action, params); });
    std::string pair;
    EXPECT_TRUE(corvane::test::waitUntil([&] {
      for (auto& line : linesStarting("PAIR\t")) pair = line;
      // An action that refuses sends no PAIR, so its end must also stop the wait.
      return !pair.empty() || result.wait_for(0s) == std::future_status::ready;
    }));
    if (!pair.empty()) {
      // "PAIR\t" is five characters long: in "PAIR\t7\tplayer" the next tab is at 6, which leaves
      // the id "7".
      std::string req = pair.substr(5, pair.find('\t', 5) - 5);
      // An empty reply stands for a silent game: the clock runs on until the action gives up by
      // itself.
      if (reply.empty()) {
        EXPECT_TRUE(corvane::test::waitUntil([&] {
          testClock().advance(1s);
          return result.wait_for(0s) == std::future_status::ready;
        }));
      } else {
        client.send(R"({"t":"paired","req":")" + req + R"(",)" + reply + "}\n");
      }
    }
    return {result.get(), pair};
  }
  std::string runActionNow(const std::string& action, const Params& params) {
    ActionPtr def = actionByName(action);
    // This text differs from the empty notice of an action that ran and did nothing, so a missing
    // action can't pass for a refusal.
    if (!def || !def->run) return "no action";
    return def->run(currentWorld(), npcs::npcSnapshot(me), params);
  }
  std::string me = test::entity(1), other = test::entity(2);
};

TEST_F(Paired, NothingIsAvailableBeforeTheGameAnswersAndItIsAskedOncePer90s) {
  snapshot({{.id = me}});
  // Asking for the available rows is also what sends ANIMDICTS; until the answer comes the list is
  // empty.
  EXPECT_TRUE(pairedAvailable().empty());
  auto asked = linesStarting("ANIMDICTS\t");
  ASSERT_EQ(asked.size(), 1u);
  // Hashes go out as decimal numbers, beginning with the dictionary of hug, the first row.
  EXPECT_TRUE(asked[0].starts_with("ANIMDICTS\t" + std::to_string(0x2534f4cbu) + ","));
  EXPECT_EQ(runActionNow("PairedAnimWithPlayer", {{"anim", "hug"}}), "");
  play(60s);
  EXPECT_TRUE(pairedAvailable().empty());
  EXPECT_TRUE(linesStarting("ANIMDICTS\t").empty());
  // 60 + 31 = 91 seconds since the first question, just past the 90.
  play(31s);
  (void)pairedAvailable();
  EXPECT_EQ(linesStarting("ANIMDICTS\t").size(), 1u);
  // A row one of whose dictionaries the game lacks is not offered.
  answerDicts(0x07375895);
  auto rows = pairedAvailable();
  EXPECT_EQ(rows.size(), 31u);
  EXPECT_FALSE(findPaired("headbutt"));
}

TEST_F(Paired, NamesFindTheirRows) {
  answerDicts();
  // Case and outer spaces don't count, and a match may go either way: "big hug" contains a row's
  // name, "hand" is part of one. The empty query needs its own rule, since empty text is contained
  // in every name.
  struct Case {
    std::string query, row;
  } cases[] = {{"Hug", "hug"},        {"  hug ", "hug"}, {"big hug", "hug"},
               {"hand", "handshake"}, {"", ""},          {"moonwalk", ""}};
  for (const Case& c : cases) {
    auto found = findPaired(c.query);
    EXPECT_EQ(found ? found->Name : "", c.row) << c.query;
  }
}

TEST_F(Paired, TheHintsListTheAvailableNamesInTheActionFiles) {
  answerDicts();
  // The files and the loaded actions take up the names some time after the game's answer, so both
  // are waited for.
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    auto text = platform::readWholeFile(folder.path() / "actions" / "PairedAnimWithPerson.yaml");
    return text && text->find("one of: hug, sidehug, arm around") != std::string::npos &&
           text->find("someone right next to you") != std::string::npos;
  }));
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    ActionPtr action = actionByName("PairedAnimWithPlayer");
    return action && action->Params.find("one of: hug,") != std::string::npos;
  }));
}

TEST_F(Paired, WithThePlayerWithinFourMetresInThreeDimensions) {
  answerDicts();
  snapshot({{.id = me, .x = 2, .y = 0, .z = 3.5}});  // 4.03 m away
  EXPECT_EQ(runActionNow("PairedAnimWithPlayer", {{"anim", "hug"}}), "");
  EXPECT_TRUE(linesStarting("PAIR\t").empty());
  // On the ground both places are 2 m away, so height alone decides: the root of 4 + 9 is 3.61 m,
  // within the four.
  snapshot({{.id = me, .x = 2, .y = 0, .z = 3}});
  auto [notice, pair] = runWithAnswer("PairedAnimWithPlayer", {{"anim", "hug"}}, R"("ok":true)");
  EXPECT_EQ(notice, npcs::npcName(me) + ": hug");
  // The request id at the front varies, so just the rest of the line is compared.
  EXPECT_TRUE(pair.ends_with(fmt::format("\tplayer\t{}\t{}\t{}\t{}\t{}\t65\t0\t180\t0\t4533", me, 0x2534f4cbu,
                                         0x49586478u, 0x2534f4cbu, 0x0f70aa24u)))
      << pair;
}

TEST_F(Paired, ARefusalAndASilentGameAreLoggedAndPlayNothing) {
  answerDicts();
  snapshot({{.id = me, .x = 1}});
  auto refused = runWithAnswer("PairedAnimWithPlayer", {{"anim", "kiss"}}, R"("ok":false,"why":"busy")");
  EXPECT_EQ(refused.first, "");
  EXPECT_FALSE(refused.second.empty());
  // The same animation goes out again straight after the refusal, so a refusal doesn't block the
  // next try.
  auto silent = runWithAnswer("PairedAnimWithPlayer", {{"anim", "kiss"}}, "");
  EXPECT_EQ(silent.first, "");
  EXPECT_FALSE(silent.second.empty());
}

TEST_F(Paired, WithAPersonOnTheGroundPlane) {
  answerDicts();
  // The height of 10 m is left out of the distance: on the ground it is 3 m, while in three
  // dimensions it would be about 10.4 m and too far.
  snapshot({{.id = me, .x = 0}, {.id = other, .x = 3, .y = 0, .z = 10}});
  npcs::withNPC(other, [](npcs::NPC& n) { n.Name = "Dora"; });
  auto [notice, pair] =
      runWithAnswer("PairedAnimWithPerson", {{"anim", "handshake"}, {"target", "Dora"}}, R"("ok":true)");
  EXPECT_EQ(notice, npcs::npcName(me) + " and Dora: handshake");
  // The target comes first and the acting person second, in the same places as "player" and the
  // person in the other action.
  EXPECT_NE(pair.find(fmt::format("\t{}\t{}\t", other, me)), std::string::npos) << pair;
  snapshot({{.id = me, .x = 0}, {.id = other, .x = 3, .y = 3}});  // 4.2 m on the ground
  EXPECT_EQ(runActionNow("PairedAnimWithPerson", {{"anim", "handshake"}, {"target", "dora"}}), "");
}

}  // namespace
}  // namespace corvane::actions
