// The TALK prompt, the map blips, the voice pick and the Manage interaction, driven by snapshots and
// the plug-in's reports through the message catalogue, with the commands read back from the link.
#include "program/npcs/meetings.h"
#include "program/npcs/names.h"
#include "program/npcs/npcstore.h"
#include "program/phone/install.h"
#include "program/phone/meetings.h"
#include "program/sessionlog/doclog.h"
#include "program/ui/state.h"
#include "program/web/routes.h"
#include "program/web/server.h"
#include "tests/program/ui/game_ui_fixture.h"

namespace corvane::ui::test {
namespace {

// Works on its own copy of the string. Only the bytes a to z change, so the bytes of a multi-byte
// UTF-8 letter pass through as they are.
std::string upperOf(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Base for the prompt and blip tests. A test sets a scene or hands in a plug-in message, runs one
// sync pass and reads back the commands that pass produced. Commands go out on a change, so an
// empty result means that the earlier state held, not that no prompt is showing.
class NativeUiTest : public GameUiTest {
 protected:
  void SetUp() override {
    GameUiTest::SetUp();
    // This report has to arrive before the first tick: without one, no PROMPT line is sent, as
    // BeforeTheFirstReportNothingIsSent shows.
    handleGameLine(R"({"t":"ui","labels":true,"prompt_text":true})");
  }
  // One HUD tick's prompt and Manage pass (the blips wait 5 s between passes).
  std::vector<std::string> tick(const std::vector<Body>& people, const Me& me) {
    // The scene goes in first because the sync pass decides from the latest world.
    scene(people, me);
    syncNativeUI();
    return sentOf("PROMPT");
  }
  // Taking a prompt down is a PROMPT line too, with the player's own id in place of a person's and
  // nothing after the last tab.
  const std::string kOff = std::string("PROMPT\t") + std::string(kPlayerId) + "\t";
};

// The steps run in order on one prompt state, so a row depends on the rows before it. The limits
// for showing are tighter than those for keeping: 39 degrees brings a prompt and 40 does not, but
// one already up survives 69 degrees and goes by 71.
TEST_F(NativeUiTest, ThePromptFollowsDistanceAngleAndSpeed) {
  std::string maria = entity(1);
  // She starts 30 m off, far outside prompt distance, and is named before the first tick so that
  // the label is known.
  scene({{.id = maria, .y = 30}});
  named(maria, "Maria", "Lopez");
  const std::string on = "PROMPT\t" + maria + "\tTALK - MARIA";
  struct Step {
    const char* what;
    // The offsets are distance times sine sideways and distance times cosine ahead: 3.2 m at 60
    // degrees is 2.77 to the side and 1.6 ahead. The speed is the player's.
    double x, y, speed;
    std::vector<std::string> sent;
  };
  // The player faces +y (heading 0).
  const Step steps[] = {
      {"2.5 m ahead at walking speed 2: a prompt", 0, 2.5, 2, {on}},
      {"3.2 m at 60 degrees: it stays", 3.2 * 0.866, 3.2 * 0.5, 2, {}},
      {"3.5 m: it goes", 3.5 * 0.866, 3.5 * 0.5, 2, {kOff}},
      {"exactly 40 degrees, close: no new prompt", 2 * 0.6428, 2 * 0.7660, 0, {}},
      {"39 degrees: a prompt", 2 * 0.6293, 2 * 0.7771, 0, {on}},
      {"69 degrees: still shown", 2 * 0.9336, 2 * 0.3584, 0, {}},
      {"71 degrees: gone", 2 * 0.9455, 2 * 0.3256, 0, {kOff}},
      {"running at 2.5: none", 0, 2, 2.5, {}},
  };
  // The sideways offset is negated, which puts her on the player's left. The aim is on her in
  // every step, so only place and speed decide.
  for (const auto& s : steps)
    EXPECT_EQ(tick({{.id = maria, .x = -s.x, .y = s.y}}, {.speed = s.speed, .aim = maria}), s.sent) << s.what;
  EXPECT_EQ(nativeUIStatus()["prompt_on"], "");
}

TEST_F(NativeUiTest, StoryPeopleAndScenarioUsersNeverGetThePrompt) {
  std::string a = entity(1), b = entity(2);
  EXPECT_TRUE(tick({{.id = a, .y = 2, .pc = 1}}, {.aim = a}).empty()) << "a story character";
  EXPECT_TRUE(tick({{.id = a, .y = 2, .scen = true}}, {.aim = a}).empty()) << "in a scenario";
  // The second person is 2.24 m from the player at the origin but 3.6 m from the first, so the 3 m
  // are measured from the player.
  EXPECT_TRUE(tick({{.id = a, .y = 2}, {.id = b, .x = 2, .y = -1, .scen = true}}, {.aim = a}).empty())
      << "someone in a scenario within 3 m";
  // The same place and aim without the flags brings the prompt, which shows that the flags caused
  // the refusals above.
  auto shown = tick({{.id = a, .y = 2}}, {.aim = a});
  ASSERT_EQ(shown.size(), 1u);
  std::string label = words(shown[0])[2];
  EXPECT_EQ(label, "TALK - " + upperOf(npcs::npcName(a))) << "the name in capitals";
}

TEST_F(NativeUiTest, AYieldTakesThePromptDownAndHoldsItBackFor20Seconds) {
  std::string a = entity(1);
  // The prompt must be up first, or the yield would have nothing to take down.
  ASSERT_EQ(tick({{.id = a, .y = 2}}, {.aim = a}).size(), 1u);
  // The take-down leaves while the message is handled; no tick runs before it is read back.
  handleGameLine(R"({"t":"prompt_yield"})");
  EXPECT_EQ(sentOf("PROMPT"), std::vector<std::string>{kOff});
  later(20s);
  EXPECT_TRUE(tick({{.id = a, .y = 2}}, {.aim = a}).empty()) << "20 s are not more than 20 s";
  // Now 21 s have passed since the yield, and the prompt returns although nobody has moved.
  later(1s);
  EXPECT_EQ(tick({{.id = a, .y = 2}}, {.aim = a}).size(), 1u);
}

TEST_F(NativeUiTest, BeforeTheFirstReportNothingIsSent) {
  // A fresh report state: a new program part would be the same as never reported.
  auto& s = nativeUiState();
  {
    // The lock covers just this write and is released before the tick reads the state.
    std::lock_guard lock(s.mutex);
    s.reported = false;
  }
  std::string a = entity(1);
  EXPECT_TRUE(tick({{.id = a, .y = 2}}, {.aim = a}).empty());
  EXPECT_FALSE(nativeUIStatus()["reported"].get<bool>());
}

TEST_F(NativeUiTest, TheDashboardShowsWhatTheGamesUiReported) {
  handleGameLine(R"({"t":"nhud","text":true,"titled":false,"subs":true,"why":"no titled messages"})");
  web::Routes routes = web::buildRouteTable();
  // Dispatches straight into the route table with a fresh request and reply for each call, so no
  // listening server is needed.
  auto get = [&](const char* path) {
    web::Request request = web::Request::make("GET", path, "");
    web::Reply reply;
    routes.dispatch(request, reply);
    return Json::parse(reply.body());
  };
  // These values come from the report in SetUp, while the native_hud block below comes from the
  // nhud line, with text shown as help_text and subs as subtitles.
  Json reports = get("/api/nativeui");
  EXPECT_EQ(reports["reported"], true) << reports.dump();
  EXPECT_EQ(reports["text_labels"], true);
  EXPECT_EQ(reports["prompt_text"], true);
  EXPECT_EQ(get("/api/state")["native_hud"],
            (Json{{"help_text", true}, {"titled", false}, {"subtitles", true}, {"why", "no titled messages"}}));
}

TEST_F(NativeUiTest, APressOpensTheTextBoxForThatPersonOrPicksThemForVoice) {
  std::string a = entity(1);
  scene({{.id = a, .y = 2}});
  named(a, "Maria", "Lopez");
  // The id is spliced in between two raw strings. The talk mode is still the default here, which
  // opens the text box.
  handleGameLine(R"({"t":"prompt","id":")" + a + R"("})");
  {
    std::lock_guard lock(uiState().mutex);
    EXPECT_TRUE(uiState().menuOpen);
    EXPECT_EQ(cur(uiState()), kTextBox);
    EXPECT_EQ(uiState().talkTarget, a);
    // Puts the menu back to closed, so that the voice press below starts clean and is not judged
    // by what the first press left.
    uiState().menuOpen = false;
    uiState().pageStack.clear();
    uiState().talkTarget.clear();
  }
  updateConfig([](Config& c) {
    c.TalkPromptMode = "voice";
    c.NearbyRadius = 4;
  });
  // With the bridge up the tip leaves as a UI command, and the bare sent() after it discards
  // everything sent so far, so the one UI line found later is the tip.
  bridge(true);
  sent();
  handleGameLine(R"({"t":"prompt","id":")" + a + R"("})");
  EXPECT_EQ(voicePicked(), a);
  auto tip = sentOf("UI");
  ASSERT_EQ(tip.size(), 1u);
  EXPECT_EQ(words(tip[0])[3], "Voice chat: talking to Maria (hold N and speak)");
  EXPECT_EQ(words(tip[0])[7], "tag:talkpick");
  // At 15 m the pick survives and at 17 m it is gone, one metre either side of the limit.
  scene({{.id = a, .y = 15}});
  EXPECT_EQ(voicePicked(), a) << "nearby_radius 4 holds out to 16 m";
  scene({{.id = a, .y = 17}});
  EXPECT_EQ(voicePicked(), "");
  EXPECT_EQ(voicePicked(), "") << "the pick was cleared";
}

TEST_F(NativeUiTest, MeetupsTakeSlotsZeroToNineAndContactsHomesTheRest) {
  phone::install(Program::current());  // the meet-ups are the phone's
  // Open meet-ups 50 m apart, so that each has an icon of its own.
  auto plan = [](int from, int to) {
    // Replaces the whole list on each call. The counter runs on, so a meeting planned again under
    // the same name gets a new ID.
    phone::editMeetings([&](std::vector<npcs::Meeting>& stored, std::int64_t& next) {
      stored.clear();
      for (int i = from; i < to; ++i) {
        npcs::Meeting m;
        m.ID = next++;
        m.Name = fmt::format("Meet {}", i);
        m.State = "pending";
        // Meet 0 lands at X 100 and Meet 9 at 100 + 50 * 9 = 550, the values expected in the lines
        // below.
        m.X = 100 + 50.0 * i, m.Y = 200, m.Z = 30;
        m.Created = timeNow();
        stored.push_back(m);
      }
      return true;
    });
  };
  // Two more than there are slots: Meet 10 and Meet 11 get no line.
  plan(0, 12);
  std::vector<std::string> lines;
  // The pass is called directly here and the clock is not moved between passes.
  syncBlips(false);
  lines = sentOf("BLIP");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "BLIP\t0\t100.0,200.0,30.0,e4229e31,a0f3c9b8\tMeetup: Meet 0 \u00b7 now");
  EXPECT_EQ(lines[9], "BLIP\t9\t550.0,200.0,30.0,e4229e31,a0f3c9b8\tMeetup: Meet 9 \u00b7 now");
  // Meet 1 moves from slot 1 to slot 0 and Meet 2 from slot 2 to slot 1. The eight slots after
  // them were lit, so each needs an off line.
  plan(1, 3);
  syncBlips(false);
  lines = sentOf("BLIP");
  std::vector<std::string> expected = {"BLIP\t0\t150.0,200.0,30.0,e4229e31,a0f3c9b8\tMeetup: Meet 1 \u00b7 now",
                                       "BLIP\t1\t200.0,200.0,30.0,e4229e31,a0f3c9b8\tMeetup: Meet 2 \u00b7 now"};
  for (int slot = 2; slot < 10; ++slot) expected.push_back(fmt::format("BLIP\t{}\toff", slot));
  EXPECT_EQ(lines, expected) << "the slots move up; the emptied ones go off";
  // A new icon changes one value in the line, and that is enough to send the slot again.
  updateConfig([](Config& c) { c.MeetupIcon = "dot"; });
  syncBlips(false);
  EXPECT_EQ(sentOf("BLIP").at(0), "BLIP\t0\t150.0,200.0,30.0,9a7fb0bf,a0f3c9b8\tMeetup: Meet 1 \u00b7 now");
  // Slots 2 to 9 are already off, so only the two lit ones get an off line.
  updateConfig([](Config& c) { c.MeetupBlips = false; });
  syncBlips(false);
  EXPECT_EQ(sentOf("BLIP"), (std::vector<std::string>{"BLIP\t0\toff", "BLIP\t1\toff"}));
  // This report says labels are false, and the two blips still go out once they are switched on
  // again.
  handleGameLine(R"({"t":"ui","labels":false,"prompt_text":true})");
  updateConfig([](Config& c) { c.MeetupBlips = true; });
  syncBlips(false);
  EXPECT_EQ(sentOf("BLIP").size(), 2u) << "a report makes every blip be sent again";
}

// ---- Manage ----

class ManageTest : public NativeUiTest {
 protected:
  // The companion stays 30 m away while being named, out of range of any Manage offer, so a test's
  // first manageTick is the first to make one.
  void SetUp() override {
    NativeUiTest::SetUp();
    updateConfig([](Config& c) { c.NPCManage = true; });
    bridge(true);
    scene({{.id = comp, .y = 30, .follower = true}});
    named(comp, "Dwayne", "Carter");
  }
  // The UI lines of one tick with the companion at (x, y).
  std::vector<std::string> manageTick(double x, double y, const Me& me = {}, bool veh = false) {
    scene({{.id = comp, .x = x, .y = y, .follower = true, .veh = veh}}, me);
    syncNativeUI();
    return sentOf("UI");
  }
  // Set when the fixture is constructed, which is before SetUp uses it.
  std::string comp = entity(7);
};

// Asks ctxTarget directly, passing the prompt's person by hand, so no prompt has to be brought up.
// A range outside the accepted bounds falls back to 2.5 and is not clamped: with 9 configured,
// someone 2.6 m away is still refused.
TEST_F(ManageTest, TheManagedPersonFollowsRangeFacingAndSpeed) {
  struct Case {
    const char* what;
    double range;
    double x, y;
    Me me;
    // Whether the companion is passed in as the prompt's current person. That alone decides the
    // first two rows, where 4.2 m lies beyond the range of 4.
    bool promptTarget;
    bool chosen;
  };
  const Case cases[] = {
      {"range 4: the prompt target 4.2 m away", 4, 0, 4.2, {}, true, true},
      {"range 4: 4.2 m away and no prompt target", 4, 0, 4.2, {}, false, false},
      {"range 0.5 counts as 2.5: 2 m ahead", 0.5, 0, 2, {}, false, true},
      {"range 9 counts as 2.5: 2.6 m ahead", 9, 0, 2.6, {}, false, false},
      {"beside but behind", 2.5, -1.5, -1, {}, false, false},
      {"shooting", 2.5, 0, 2, {.shooting = true, .aim = ""}, false, false},
      {"moving faster than 3.5", 2.5, 0, 2, {.speed = 4, .aim = ""}, false, false},
  };
  for (const auto& c : cases) {
    updateConfig([&](Config& cfg) { cfg.NPCManageRange = c.range; });
    scene({{.id = comp, .x = c.x, .y = c.y, .follower = true}}, c.me);
    EXPECT_EQ(ctxTarget(currentWorld().get(), c.promptTarget ? comp : ""), c.chosen ? comp : "") << c.what;
  }
  // The last case left the range at 2.5 and the companion is 2 m ahead, so the protection is what
  // empties the label.
  scene({{.id = comp, .y = 2, .follower = true, .prot = true}});
  EXPECT_EQ(prompt2Label(comp), "") << "a protected story person is never managed";
}

// Follows one choice all the way: the offer's answer opens the page, and the page's answer sends
// the action and then a card telling the result.
TEST_F(ManageTest, TakingManageOpensPageOneAndItsAnswersRunTheirOptions) {
  auto offer = manageTick(0, 2);
  ASSERT_EQ(offer.size(), 1u);
  auto w = words(offer[0]);
  EXPECT_EQ(w[1], "group");
  EXPECT_EQ(w[2], "Dwayne");
  EXPECT_EQ(w[4], "600");
  EXPECT_EQ(w[5], "Manage");
  ASSERT_TRUE(w[7].starts_with("tag:cvctx/r")) << w[7];
  // The prefix tag:cvctx/ is 10 characters long, so the rest, starting at the r, is the id the
  // answer must carry.
  answer(w[7].substr(10), 1);
  std::string page = awaitCommand("UI\tgroup");
  ASSERT_FALSE(page.empty());
  auto p = words(page);
  EXPECT_TRUE(p[2].starts_with("Dwayne ")) << "the full name: " << p[2];
  EXPECT_EQ(p[2], npcFull(comp));
  EXPECT_EQ(p[5], "Fix Follow|Fix Combat|Wait Here|More");
  EXPECT_TRUE(manageTick(0, 2).empty()) << "no new offer for the chosen companion";

  // Answers count from 1, so 2 picks Fix Combat, which arrives as the combat argument of comp_fix.
  answer(p[7].substr(10), 2);
  std::string act = awaitCommand("ACT\tcomp_fix");
  EXPECT_EQ(act, "ACT\tcomp_fix\t" + comp + "\t" + std::string(kPlayerId) + "\tcombat");
  std::string toast = awaitCommand("UI\tcard");
  EXPECT_EQ(words(toast)[3], "Dwayne: combat reset");
}

TEST_F(ManageTest, APageAnsweredZeroDoesNothingAndMinusOneShowsTheAlert) {
  scene({{.id = comp, .y = 2, .follower = true, .veh = true}});
  npcManagePage(comp, 2);
  std::string page = awaitCommand("UI\tgroup");
  auto p = words(page);
  EXPECT_EQ(p[5], "Follow in Car|Follow on Foot|Remove Companion") << "in a car: no Give Gun";
  // Opening the page again while the first is unanswered replaces it, and both ids are kept so
  // that each can be answered.
  npcManagePage(comp, 2);
  std::string replaced = awaitCommand("UI\tgroup");
  answer(p[7].substr(10), -1);  // the replaced group's id: its callback is gone
  answer(words(replaced)[7].substr(10), 0);
  // On foot again for page one. Its answer of -1 goes to a page that is still live, so this one
  // does raise the card.
  scene({{.id = comp, .y = 2, .follower = true}});
  npcManagePage(comp, 1);
  auto third = words(awaitCommand("UI\tgroup"));
  answer(third[7].substr(10), -1);
  std::string alert = awaitCommand("UI\tcard");
  EXPECT_EQ(words(alert)[3], "The game's interaction menu isn't available (needs DOVU's game UI bridge)");
  EXPECT_TRUE(sentOf("UI").empty()) << "nothing more: the replaced page and the 0 answer showed nothing";
}

TEST_F(ManageTest, AGunHandOverIsReportedEitherWay) {
  handleGameLine(R"({"t":"gave_gun","id":")" + comp + R"(","ok":true,"armed":true})");
  auto ok = sentOf("UI");
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(words(ok[0])[3], "Dwayne got a gun");
  // This person is in no scene and was given no name, so the message falls back to Local.
  handleGameLine(R"({"t":"gave_gun","id":")" + entity(99) + R"(","ok":false,"armed":false})");
  auto failed = sentOf("UI");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(words(failed[0])[3], "Couldn't give Local a gun: the game's loadout call isn't available in this build");
}

}  // namespace
}  // namespace corvane::ui::test
