// Agency in the installed program with the model test server: the lenses from the settings, the ask in
// a lull and the companion's first line through the speech turn queue with its private direction in the
// prompt, forcing on the seeded random source, the buried topics in the save chain's folder, the
// judgement of open proposals on the manual clock, the status and the command through the routes.
#include <cstdlib>
#include <fstream>

#include "platform/files.h"
#include "program/base/background.h"
#include "program/base/random.h"
#include "program/dialogue/ambient.h"
#include "program/dialogue/turns.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "program/link/game_state.h"
#include "program/plugins/plugin_agency.h"
#include "tests/program/config/test_models.h"
#include "tests/program/plugins/plugins_fixture.h"
#include "tools/model-server/model_server.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

// Drives the plug-in by direct ticks against a scripted model. A tick may start background work,
// so a test settles before it reads the requests, the status or the file.
class Agency : public PluginsTest {
 protected:
  void SetUp() override {
    PluginsTest::SetUp();
    // The seeded source goes in before the plug-in is switched on, so that forcing draws the same
    // numbers in each run.
    setRandom(&random_);
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("local", "Local", server_.url("/v1"), "sk-secret-0123456789")};
      Role r = corvane::test::modelRole("local", "chat-model");
      // Both roles point at the same model, so requests under either of them land in server_,
      // where asks() finds them.
      c.Roles = {{"default", r}, {"meta", r}};
    });
    switchPlugin("agency", true);
  }
  // random_ is a member of this fixture, so the pointer to it is withdrawn before the fixture
  // goes, and after the base class has shut down.
  void TearDown() override {
    PluginsTest::TearDown();
    setRandom(nullptr);
  }
  // Two followers beside the player; their names as the records give them.
  void companions() {
    // Tests call this again after moving the clock, since the plug-in works from a fresh picture
    // of the game.
    snap({SnapPerson(entity(1)).human().at(2, 0, 0).follower(), SnapPerson(entity(2)).human().at(4, 0, 0).follower()});
    first_ = npcs::npcName(entity(1));
    second_ = npcs::npcName(entity(2));
    npcs::getNPC(entity(1));
    npcs::getNPC(entity(2));
  }
  // The match is a pattern, so the bracket is escaped. Requests without "Lens (" in them, such as
  // judgements and spoken lines, do not get this reply.
  void answerAsk(const std::string& reply) {
    server_.setScript({{"rules", {{{"api", "chat"}, {"match", "Lens \\("}, {"reply", reply}}}}});
  }
  static void tick() {
    PluginPtr self = pluginByID("agency");
    self->Tick(*self);
  }
  // Ticks once and waits until the work it started has ended.
  static void tickAndSettle() {
    // The ask runs in the background; without this wait a test could count requests or read the
    // status before the answer has been taken in.
    tick();
    ASSERT_TRUE(corvane::test::waitUntil([] { return backgroundIdle(); }));
  }
  static Json status() { return pluginByID("agency")->Status(*pluginByID("agency")); }
  // Returns the texts of the chat messages that hold the given words, in the order the requests
  // came. The default finds the lens asks; other words find judgements or a companion's own
  // prompt. The list grows over a test, so counts are running totals.
  std::vector<std::string> asks(std::string_view contains = "Lens (") const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) {
      tools::Json body = r.json();
      if (r.api != "chat" || !body.contains("messages")) continue;
      for (const auto& m : body["messages"])
        if (m["content"].is_string() && m["content"].get<std::string>().find(contains) != std::string::npos)
          out.push_back(m["content"].get<std::string>());
    }
    return out;
  }
  // Reads the saved list from disk rather than from the plug-in's status; a missing file counts as
  // an empty list.
  static std::vector<std::string> buriedInFile() {
    auto text = platform::readWholeFile(agFile());
    if (!text) return {};
    return Json::parse(*text)["Buried"].get<std::vector<std::string>>();
  }

  SeededRandom random_{11};
  tools::ModelServer server_;
  DashboardHold hold_;
  std::string first_, second_;
};

TEST_F(Agency, TheLensesFollowTheSwitchesAndTheFirstThreeCustomLines) {
  struct Case {
    Json settings;
    std::vector<std::string> ids;
  };
  const Json allOff = {{"lens_aspiration", false},
                       {"lens_observation", false},
                       {"lens_relationship", false},
                       {"lens_activity", false},
                       {"lens_curiosity", false}};
  // The limit of three counts lines, not valid lenses: the line without a colon uses up number 2,
  // so Food becomes custom3 and the fourth line is not reached.
  Json custom = allOff;
  custom["custom_lenses"] = "Money: Is one of them broke?\nno colon here\n  Food :  Hungry? \nFourth: never read";
  // A lens needs a question but not a name: "Empty:" is dropped because nothing but spaces follows
  // the colon, while the nameless second line becomes custom2.
  Json blank = allOff;
  blank["custom_lenses"] = "Empty:   \n:Nameless question";
  // With no settings the five built-in lenses are on. A switch that holds text instead of true or
  // false, like "yes" here, counts as off.
  const Case cases[] = {
      {Json::object(), {"aspiration", "observation", "relationship", "activity", "curiosity"}},
      {Json{{"lens_relationship", false}, {"lens_curiosity", "yes"}}, {"aspiration", "observation", "activity"}},
      {allOff, {}},
      {custom, {"custom1", "custom3"}},
      {blank, {"custom2"}},
  };
  for (const Case& c : cases) {
    // switchPlugin adds to the stored settings, so they are cleared first; otherwise the switches
    // of one case would carry over into the next.
    updateConfig([](Config& config) { config.Plugins["agency"].Settings.reset(); });
    switchPlugin("agency", true, c.settings);
    std::vector<std::string> ids;
    for (const AgLens& lens : agLenses(*pluginByID("agency"))) ids.push_back(lens.ID);
    EXPECT_EQ(ids, c.ids) << c.settings.dump();
  }
  // These are still the settings of the last case, blank, whose single lens has a question and an
  // empty name.
  const auto lenses = agLenses(*pluginByID("agency"));
  ASSERT_EQ(lenses.size(), 1u);
  EXPECT_EQ(lenses[0].Name, "");
  switchPlugin("agency", true, custom);
  // Index 1 is custom3, the second lens that survived; the spaces around its name and question are
  // trimmed.
  EXPECT_EQ(agLenses(*pluginByID("agency"))[1].Name, "Food");
  EXPECT_EQ(agLenses(*pluginByID("agency"))[1].Question, "Hungry?");

  // Nothing is asked with every lens off, nor without companions.
  switchPlugin("agency", true, allOff);
  // allOff has no custom_lenses key, so the custom lenses set above would stay on unless they are
  // erased.
  updateConfig([](Config& config) { config.Plugins["agency"].Settings->erase("custom_lenses"); });
  companions();
  tickAndSettle();
  updateConfig([](Config& config) { config.Plugins["agency"].Settings.reset(); });
  // The built-in lenses are on again here, so what holds the ask back is that nobody is with the
  // player.
  snap({});
  tickAndSettle();
  EXPECT_TRUE(asks().empty());
  EXPECT_EQ(status()["lenses"][0]["next_ask"], "now") << "no clock moves without companions";
}

// Follows one answer through the plug-in: the model names a speaker, the direction goes to the
// feed and the buried list, a turn is queued, and the direction reaches that companion's prompt
// when the turn runs.
TEST_F(Agency, ANamedCompanionGetsTheDirectionAndSpeaksFirstThroughTheQueue) {
  companions();
  const std::string direction = "You want to tell them about the boat you sank last summer.";
  // The reply spells the key "Speaker" and pads the direction with spaces; the key must still be
  // understood and the text trimmed.
  answerAsk(Json{{"Speaker", second_}, {"direction", "  " + direction + " "}, {"proposal", true}}.dump());
  tickAndSettle();
  const auto sent = asks();
  // Five lenses are due, yet one tick sends one ask, for the first of them; the second still shows
  // "now" in the status further down.
  ASSERT_EQ(sent.size(), 1u);
  const std::string& prompt = sent[0];
  const std::string sections[] = {
      "You decide whether one of Vic's companions brings something up on their own right now.",
      "Lens (Stories): Does one of them have a story from their own life",
      "## Companions\n- " + first_ + ": ",
      "\n- " + second_ + ": ",
      "## Where and when\n",
      "## Recent conversation\n",
      "## Recent events\n",
      "## Buried topics (already raised; by ANYONE, never again)\n(none yet)",
      "\"speaker\"",
      "Answer none only when nothing at all fits."};
  // Each search starts where the previous section was found, so this checks the order of the
  // sections as well as their presence.
  std::size_t at = 0;
  for (const std::string& s : sections) {
    const std::size_t found = prompt.find(s, at);
    ASSERT_NE(found, std::string::npos) << s << "\n" << prompt;
    at = found;
  }
  const auto feed = feedTexts();
  EXPECT_NE(std::find(feed.begin(), feed.end(), second_ + " (Stories): " + direction), feed.end());
  // The topic is buried as soon as it is handed out, before the companion has said a word of it.
  EXPECT_EQ(buriedInFile(), std::vector<std::string>{second_ + ": " + direction});

  // The turn waits in the queue under its key; the direction is in that companion's prompt only.
  auto turn = dialogue::nextTurn();
  // This fixture does not start the runTurns task, so the turn stays queued until the test takes
  // it out and runs it by hand.
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->key, "agency");
  EXPECT_EQ(turn->prio, 1);
  // Searching backwards from position 0 can match only at the start, so this is a check of the
  // prefix.
  EXPECT_EQ(turn->text.rfind("(Something's on your mind and you bring it up now, in your own words, to Vic.", 0), 0u);
  EXPECT_TRUE(pluginContextFor(entity(1)).empty());
  const auto lines = pluginContextFor(entity(2));
  // Two lines, because the answer was marked as a proposal: the private direction, and the
  // reminder that the player has not agreed to it.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "(private, only you know) " + direction);
  EXPECT_EQ(lines[1], "You suggested this earlier and Vic has NOT agreed to it: " + direction +
                          ". Don't act as if they did, and don't bring it up again unless they do.");

  // The earlier script answers lens asks; the spoken line is a different request and needs a reply
  // of its own.
  server_.setScript({{"rules", {{{"api", "chat"}, {"reply", "So, the boat. Long story."}}}}});
  auto work = std::make_shared<dialogue::SpeechTurn>();
  turn->run(work);
  const auto replies = asks("(private, only you know) " + direction);
  ASSERT_FALSE(replies.empty()) << "the companion's prompt carries the direction";
  EXPECT_FALSE(asks("Don't announce it; just start talking.").empty()) << "and the trigger reaches the model";

  const Json s = status();
  EXPECT_EQ(s["lenses"][0]["carried"], 1);
  // The two times differ: the lens may ask again after 8 minutes, while the cooldown shown for it
  // is 15 minutes.
  EXPECT_EQ(s["lenses"][0]["next_ask"], "8m0s");
  EXPECT_EQ(s["lenses"][0]["cooldown"], "15m0s");
  EXPECT_EQ(s["lenses"][1]["next_ask"], "now");
  EXPECT_EQ(s["open_proposals"][0]["npc"], second_);
  EXPECT_EQ(s["on_their_minds"][0]["lens"], "Stories");
  EXPECT_EQ(s["buried_topics"], 1);
  testClock().advance(3min + 12s);
  EXPECT_EQ(status()["open_proposals"][0]["age"], "3m12s");
  // 192 s and 50 s make 242 s, just past the 240 s a topic stays on a companion's mind. The tick
  // is what clears it.
  testClock().advance(50s);
  tickAndSettle();
  EXPECT_TRUE(pluginContextFor(entity(2)).size() == 1u) << "the topic leaves after 240 s; the proposal stays";
}

// The counters run on through this test, so the later checks compare with what the earlier asks
// left behind.
TEST_F(Agency, AQuietAnswerCountsAsQuietUnlessForcingPicksSomeoneButNeverForActivity) {
  companions();
  answerAsk(R"(Nothing now: {"speaker": "none", "direction": ""})");
  // With forcing at 0 no random pick can turn the quiet answer into a cue.
  switchPlugin("agency", true, Json{{"forcing", 0}});
  tickAndSettle();
  EXPECT_EQ(status()["lenses"][0]["quiet"], 1);
  EXPECT_TRUE(feedTexts().empty() || feedTexts().back().find("(Stories)") == std::string::npos);

  answerAsk(R"({"speaker": "Somebody Else", "direction": "You have news."})");
  // The quiet answer has put the lens's next ask minutes away; the command makes it due again
  // without moving the clock.
  post("/api/fw/plugins/agency/run", R"({"cmd":"ask_now"})");
  switchPlugin("agency", true, Json{{"forcing", 1}, {"interval_min", 60}});
  tickAndSettle();  // a name that is not a candidate is no speaker: forcing picks one
  const Json s = status();
  EXPECT_EQ(s["lenses"][0]["carried"], 1) << s.dump();
  // Still the 1 from the first ask: an answer turned into a cue by forcing is not counted as
  // quiet.
  EXPECT_EQ(s["lenses"][0]["quiet"], 1);
  ASSERT_EQ(s["on_their_minds"].size(), 1u);
  // The direction written for the unknown name is not used. The forced companion gets a stock line
  // built from the lens's name in lower case.
  EXPECT_EQ(s["on_their_minds"][0]["direction"], "Something about stories has been on your mind; bring it up.");

  // Only the activity lens is on and due, with its chance made certain: quiet stays quiet.
  switchPlugin("agency", true,
               Json{{"lens_aspiration", false},
                    {"lens_observation", false},
                    {"lens_relationship", false},
                    {"lens_curiosity", false},
                    {"activity_chance", 1},
                    {"cue_gap_s", 10},
                    {"npc_gap_min", 1}});
  answerAsk(R"({"speaker": "none"})");
  // Long enough for the waits started by the forced cue to run out, so that they cannot be what
  // keeps the activity lens silent.
  testClock().advance(25min);
  companions();
  tickAndSettle();
  // The status lists the lenses that are switched on, so Activity has moved up to index 0.
  EXPECT_EQ(status()["lenses"][0]["lens"], "Activity");
  // forcing is still 1 from the earlier switch, so a quiet count here shows that the activity lens
  // is exempt from it.
  EXPECT_EQ(status()["lenses"][0]["quiet"], 1);
  EXPECT_EQ(asks("Lens (Activity)").size(), 1u);
}

TEST_F(Agency, TheBuriedListKeepsSixtyShowsThirtyAndFollowsTheSaveChain) {
  std::vector<std::string> old;
  for (int i = 1; i <= 60; ++i) old.push_back(fmt::format("Pat: topic {}", i));
  // The full list is in place before the first tick, so the new topic has to push an old one out.
  ASSERT_TRUE(platform::writeFileAtomic(agFile(), Json{{"Buried", old}}.dump(1)));
  companions();
  // The angle brackets, ampersand and quotes test how the text is escaped on its way into the file
  // and back.
  answerAsk(Json{{"speaker", first_}, {"direction", "You <love> this street & its \"noise\"."}}.dump());
  tickAndSettle();
  const auto sent = asks();
  ASSERT_EQ(sent.size(), 1u);
  // The prompt shows the last 30 of the 60, topics 31 to 60. The line break in the search text
  // ties it to a whole entry.
  EXPECT_EQ(sent[0].find("- Pat: topic 30\n"), std::string::npos);
  EXPECT_NE(sent[0].find("- Pat: topic 31\n"), std::string::npos);
  EXPECT_NE(sent[0].find("- Pat: topic 60"), std::string::npos);
  const auto buried = buriedInFile();
  ASSERT_EQ(buried.size(), 60u);
  // 60 old topics and one new make 61, so topic 1 is dropped from the front and the new one stands
  // last.
  EXPECT_EQ(buried.front(), "Pat: topic 2");
  EXPECT_EQ(buried.back(), first_ + ": You <love> this street & its \"noise\".");
  const std::string text = platform::readWholeFile(agFile()).value_or("");
  EXPECT_TRUE(text.starts_with("{\n \"Buried\": [\n  \"Pat: topic 2\",")) << text.substr(0, 60);
  EXPECT_NE(text.find("\\u003clove\\u003e this street \\u0026"), std::string::npos);
  const auto out = folder_.path() / "buried.out";
  // A second JSON reader must get the same 60 entries and the same last text from the file. This
  // step needs python3 on the path.
  const std::string command = "python3 -c \"import json, sys; b = json.load(open(sys.argv[1]))['Buried']; "
                              "open(sys.argv[2], 'w').write('%d %s' % (len(b), b[-1]))\" '" +
                              agFile().string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(platform::readWholeFile(out).value_or(""), "60 " + first_ + ": You <love> this street & its \"noise\".");

  // A damaged list in the next chain is kept aside; that chain starts empty and the first chain's stays.
  const auto next = programFolder() / "saves" / "next";
  std::filesystem::create_directories(next);
  { std::ofstream(next / "plugin_agency.json") << "{\"Buried\": [1, 2"; }
  ASSERT_TRUE(switchChain("next"));
  EXPECT_EQ(status()["buried_topics"], 0);
  bool kept = false;
  // The damaged file is renamed with a suffix that varies, so the folder is searched by the start
  // of the name.
  for (const auto& entry : std::filesystem::directory_iterator(next))
    kept = kept || entry.path().filename().string().starts_with("plugin_agency.bad-");
  EXPECT_TRUE(kept);
  ASSERT_TRUE(switchChain("default"));
  // Each chain has its own list: the empty one of the next chain has not overwritten the 60 topics
  // of the first.
  EXPECT_EQ(status()["buried_topics"], 60);
}

TEST_F(Agency, OpenProposalsAreJudgedEvery240SecondsAndLeaveAfterAnHourAsOpen) {
  companions();
  answerAsk(Json{{"speaker", first_}, {"direction", "You want to go bowling with them."}, {"proposal", true}}.dump());
  tickAndSettle();
  ASSERT_EQ(status()["open_proposals"].size(), 1u);
  // The key "1" is the number the proposal has in the prompt's list, not an id that lasts.
  server_.setScript({{"rules", {{{"api", "chat"}, {"match", "Open proposals"}, {"reply", R"({"1": "open"})"}}}}});
  struct Step {
    Duration after;
    std::size_t judgements;
    std::size_t open;
  };
  // Times add up from the proposal: judged at 1 s, not at 101 s, again at 241 s (exactly 240 s
  // after the first), at 2641 s, and at 3841 s, when it is over an hour old and leaves although
  // the answer was "open". Five minutes later nothing is left to judge, so the count stays at 4.
  const Step steps[] = {{1s, 1, 1}, {100s, 1, 1}, {140s, 2, 1}, {40min, 3, 1}, {20min, 4, 0}, {5min, 4, 0}};
  for (const Step& s : steps) {
    testClock().advance(s.after);
    companions();  // the game goes on: a fresh snapshot keeps the model calls open
    tickAndSettle();
    EXPECT_EQ(asks("Open proposals:\n1. " + first_ + " proposed: You want to go bowling with them.").size(),
              s.judgements);
    EXPECT_EQ(status()["open_proposals"].size(), s.open);
  }
  const auto judged = asks("Open proposals");
  EXPECT_NE(judged[0].find("For each, did it happen, was it refused, or is it still open? Reply JSON only: "),
            std::string::npos);

  // "refused" takes it off at the next judgement.
  answerAsk(Json{{"speaker", second_}, {"direction", "You'd like to teach them chess."}, {"proposal", true}}.dump());
  post("/api/fw/plugins/agency/run", R"({"cmd":"ask_now"})");
  // Lets the waits left by the first cue pass, so that the second companion can be given a new
  // proposal, which is then number 1 in the list.
  testClock().advance(20min);
  companions();
  tickAndSettle();
  ASSERT_EQ(status()["open_proposals"].size(), 1u);
  server_.setScript({{"rules", {{{"api", "chat"}, {"match", "Open proposals"}, {"reply", R"({"1": "refused"})"}}}}});
  // One second past the 240 s between judgements.
  testClock().advance(241s);
  companions();
  tickAndSettle();
  EXPECT_TRUE(status()["open_proposals"].empty());
}

TEST_F(Agency, NothingIsAskedOutsideALullNorOfCompanionsJustTalkedTo) {
  answerAsk(R"({"speaker": "none"})");
  switchPlugin("agency", true, Json{{"forcing", 0}});
  companions();
  // companions() cannot mark the player as being in a conversation, so the snapshot is built by
  // hand.
  handleGameLine(SnapshotLine()
                     .ms(1000)
                     .focused()
                     .player(SnapPlayer().id(std::string(kPlayerId)).at(0, 0, 0).set("conv", true))
                     .person(SnapPerson(entity(1)).human().at(2, 0, 0).follower())
                     .line());
  tickAndSettle();
  EXPECT_TRUE(asks().empty()) << "the player is in a conversation";
  companions();
  dialogue::setPlayerLineAt();
  // The quiet needed after the player's line is checked from both sides: 74 s is too short, and at
  // 76 s it no longer holds the ask back.
  testClock().advance(74s);
  companions();
  tickAndSettle();
  EXPECT_TRUE(asks().empty()) << "the player spoke 74 s ago";
  testClock().advance(2s);
  // The talk is set 19 s back at the moment the player's own quiet is long enough, so the
  // companions' wait alone blocks this tick. One second later, at 20 s, the ask goes out.
  for (const std::string& id : {entity(1), entity(2)})
    npcs::withNPC(id, [](npcs::NPC& n) { n.LastTalk = Time(timeNow().at() - std::chrono::seconds(19)); });
  companions();
  tickAndSettle();
  EXPECT_TRUE(asks().empty()) << "both were talked to 19 s ago";
  // An ask that was held back does not use up the lens's turn; it stays due and goes out at the
  // first tick that allows it.
  EXPECT_EQ(status()["lenses"][0]["next_ask"], "now");
  testClock().advance(1s);
  companions();
  tickAndSettle();
  EXPECT_EQ(asks().size(), 1u);
}

TEST_F(Agency, TheActivityLensWaitsForItsChanceItsGapAnOpenProposalAndACalmPlayer) {
  // The other lenses are off and the general waits are at zero or short, so that each step below
  // meets just the one obstacle it is about.
  switchPlugin("agency", true,
               Json{{"lens_aspiration", false},
                    {"lens_observation", false},
                    {"lens_relationship", false},
                    {"lens_curiosity", false},
                    {"activity_chance", 0},
                    {"cooldown_min", 0},
                    {"cue_gap_s", 10},
                    {"npc_gap_min", 1}});
  auto activityAsks = [&] { return asks("Lens (Activity)").size(); };
  // Makes the lens due, sends a picture with the given wanted level and ticks. The clock does not
  // move here, so a test controls the gaps itself.
  auto askNow = [&](int wanted = 0) {
    post("/api/fw/plugins/agency/run", R"({"cmd":"ask_now"})");
    handleGameLine(SnapshotLine()
                       .ms(1000)
                       .focused()
                       .player(SnapPlayer().id(std::string(kPlayerId)).at(0, 0, 0).wanted(wanted))
                       .person(SnapPerson(entity(1)).human().at(2, 0, 0).follower())
                       .person(SnapPerson(entity(2)).human().at(4, 0, 0).follower())
                       .line());
    tickAndSettle();
  };
  companions();
  askNow();
  EXPECT_EQ(activityAsks(), 0u) << "a chance of 0";
  // Changes this one setting; the lens switches and short waits set above remain.
  switchPlugin("agency", true, Json{{"activity_chance", 1}});
  askNow(2);
  EXPECT_EQ(activityAsks(), 0u) << "the player is wanted";
  answerAsk(
      Json{{"speaker", first_}, {"direction", "You know a bowling alley for that plan."}, {"proposal", true}}.dump());
  askNow();
  ASSERT_EQ(activityAsks(), 1u);
  ASSERT_EQ(status()["open_proposals"].size(), 1u);

  // 25 minutes is more than the 20-minute gap between suggestions, so the open proposal is the one
  // thing left to block the ask.
  testClock().advance(25min);
  askNow();  // the judgement reads no answer, so the proposal stays open
  EXPECT_EQ(activityAsks(), 1u) << "an open proposal";
  EXPECT_EQ(status()["open_proposals"].size(), 1u);
  // Added beside the reply to the lens, which stays in the script; from now on the judgement gets
  // an answer it can read.
  server_.addRule({{"api", "chat"}, {"match", "Open proposals"}, {"reply", R"({"1": "refused"})"}});
  testClock().advance(241s);
  companions();
  tickAndSettle();  // only the judgement: the lens asks again minutes from now
  EXPECT_TRUE(status()["open_proposals"].empty());
  // Without the proposal mark nothing is left open by this answer, so the checks that follow
  // measure the gap alone.
  answerAsk(Json{{"speaker", second_}, {"direction", "You could drive for that plan."}}.dump());
  askNow();
  EXPECT_EQ(activityAsks(), 2u);

  testClock().advance(19min);
  askNow();
  EXPECT_EQ(activityAsks(), 2u) << "19 minutes since the last suggestion";
  // 19 minutes and 1 minute make exactly 20, which already counts as long enough.
  testClock().advance(1min);
  askNow();
  EXPECT_EQ(activityAsks(), 3u);
}

TEST_F(Agency, AskNowAndTheStatusGoThroughTheDashboardRoutes) {
  auto bad = post("/api/fw/plugins/agency/run", R"({"cmd":"ask_later"})");
  EXPECT_EQ(bad.status, 400);
  // The name of the unknown command is quoted inside the message, so its quotes appear escaped in
  // the JSON body.
  EXPECT_EQ(bad.body, "{\"error\":\"unknown command \\\"ask_later\\\"\"}\n");
  companions();
  answerAsk(R"({"speaker": "none"})");
  tickAndSettle();
  // A quiet answer starts the same 8-minute wait as a carried one, which gives ask_now something
  // to undo.
  EXPECT_EQ(status()["lenses"][0]["next_ask"], "8m0s");
  EXPECT_EQ(post("/api/fw/plugins/agency/run", R"({"cmd":"ask_now"})").body, "\"asking every lens now\"\n");
  Json listed;
  for (const Json& p : Json::parse(get("/api/fw/plugins").body))
    if (p["id"] == "agency") listed = p;
  ASSERT_TRUE(listed.is_object());
  EXPECT_EQ(listed["settings"].size(), 15u);
  EXPECT_TRUE(listed["actions"].is_null());
  EXPECT_EQ(listed["status"]["lenses"][0]["next_ask"], "now");
  EXPECT_EQ(listed["status"]["lenses"].size(), 5u);
  // Leading units that are zero are left out, but a zero between others stays: 3605 s is 1 h, 0
  // min and 5 s. A span of zero still shows its seconds.
  const std::pair<Duration, const char*> spans[] = {{192s, "3m12s"}, {45s, "45s"}, {3605s, "1h0m5s"}, {0s, "0s"}};
  for (auto [span, want] : spans) EXPECT_EQ(agDuration(span), want);
}

}  // namespace
}  // namespace corvane::plugins::test
