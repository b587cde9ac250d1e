// Formation and pace on the installed program: the typed /formation and /pace lines through the
// player's line road, the two actions, FORM at the plug-in's side of the pipe on hello, on every change
// of its seven keys and every 30 s, and the companion's prompt line.
#include "program/actions/belongings/formation.h"
#include "program/actions/run_action.h"
#include "program/actions/ui_port.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/points.h"
#include "program/npcs/npclines.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

class Formation : public test::ActionsTest {
 protected:
  // The in-game UI above the actions is not installed here: its hint lines go to the test.
  class HintsStandIn final : public UiPort {
   public:
    explicit HintsStandIn(Formation& test) : test_(test) {}
    void uiHintMsg(const std::string& text) override {
      std::lock_guard lock(test_.mutex);
      test_.hints.push_back(text);
    }

   private:
    Formation& test_;
  };

  void SetUp() override {
    ActionsTest::SetUp();
    portOf<UiPort>().replace(std::make_shared<HintsStandIn>(*this));
    corvane::test::catchNotices([this](std::string_view, std::string_view, std::string_view text) {
      std::lock_guard lock(mutex);
      notices.push_back(std::string(text));
    });
    loadActions();
    // The follower flag in the snapshot and the mark in the store are set separately; the prompt
    // note test needs Following to be true.
    snapshot({{.id = me, .follower = true}});
    npcs::setFollowing(me, true);
    (void)sent();
  }
  // Reads everything sent since the last read and drops what isn't FORM, so a second call returns
  // just the newer lines. Callers that poll have to collect the results.
  std::vector<std::string> forms() {
    std::vector<std::string> out;
    for (auto& line : sent())
      if (line.starts_with("FORM\t")) out.push_back(line);
    return out;
  }
  // Hints are not cleared between cases; this is the newest one, or an empty string before the
  // first.
  std::string lastHint() {
    std::lock_guard lock(mutex);
    return hints.empty() ? std::string() : hints.back();
  }
  const std::string me = test::entity(1);
  std::mutex mutex;  // guards hints and notices
  std::vector<std::string> hints, notices;
};

// "3 30 0 1 1 75 1" as the tab-separated FORM line.
std::string formLine(std::string_view words) {
  // Spaces become tabs, so "1 5 0 1 1 75 1" gives FORM and seven fields, in a form that can be
  // read in the tables.
  std::string out = "FORM\t";
  for (char c : words) out += c == ' ' ? '\t' : c;
  return out;
}

// The cases run in order on one config. The refused and bare commands in the middle leave "line"
// and 0.5 m standing, which the pace case at the end still sends as "1 5".
TEST_F(Formation, TypedCommandsChangeTheSettingsAndSendForm) {
  struct Case {
    std::string typed;
    std::string hint;
    std::string form;  // the FORM line last sent, empty for none
  };
  // The second field is the spacing in tenths of a metre, rounded: 3 gives 30, 2.25 gives 23 and
  // 5e-1 gives 5. A spacing of 12 is out of range, so the wedge is taken and the 3 m stay.
  const std::vector<Case> cases = {
      {"/formation wedge 3", "Companions: in a V behind you", "3 30 0 1 1 75 1"},
      {"/Formation WEDGE 12", "Companions: in a V behind you", "3 30 0 1 1 75 1"},  // the spacing kept
      {"/formation circle 2.25", "Companions: in a circle around you", "4 23 0 1 1 75 1"},
      {"/formation line 5e-1", "Companions: in a line abreast of you", "1 5 0 1 1 75 1"},
      {"/formation triangle", "Formations: loose, line, column, wedge, circle", ""},
      {"/formation", "Formation: line (/formation loose|line|column|wedge|circle [spacing m])", ""},
      {"/pace jog", "Pace: walk, run, sprint or auto (your pace)", ""},
      {"/pace", "Pace: walk, run, sprint or auto (your pace)", ""},
      {"  /PACE Sprint ", "Companions' pace: sprint", "1 5 3 1 1 75 1"},
  };
  for (const auto& c : cases) {
    // The line counts as handled even when the name is unknown or missing: the player gets a hint
    // and the text doesn't go on to the person.
    ASSERT_TRUE(dialogue::playerSays(me, c.typed, "typed")) << c.typed;
    EXPECT_EQ(lastHint(), c.hint) << c.typed;
    auto sentForms = forms();
    if (c.form.empty()) EXPECT_TRUE(sentForms.empty()) << c.typed;
    else {
      ASSERT_FALSE(sentForms.empty()) << c.typed;
      // Just the last line is compared, because one command can change both the formation and the
      // spacing and so send more than once.
      EXPECT_EQ(sentForms.back(), formLine(c.form)) << c.typed;
    }
  }
  // The values are stored in lower case, whatever the player typed: "Sprint" is kept as "sprint".
  EXPECT_EQ(C()->Formation, "line");
  EXPECT_EQ(C()->FormationSpacing, 0.5);
  EXPECT_EQ(C()->CompanionPace, "sprint");
  // Not a formation command: the line goes on to the person.
  EXPECT_FALSE(formationCommand("/formations wedge"));
  // The command has to start the line, leading spaces aside, and its word has to match whole.
  EXPECT_FALSE(formationCommand("let's go /formation wedge"));
}

// Changes the config directly, past the checks of the typed commands, so FORM itself has to cope
// with odd values. The changes add up from row to row.
TEST_F(Formation, FormSendsEveryKeyAsTheCommandWantsIt) {
  struct Case {
    std::function<void(Config&)> change;
    std::string form;
  };
  // The fields are formation, spacing in tenths, pace, fighting, passenger seat, catch-up distance
  // and drawing guns. A spacing of 0 goes out as 20, the default 2 m; an unknown formation goes
  // out as 0, loose; a catch-up of -4 goes out as 0. Upper and lower case make no difference.
  const std::vector<Case> cases = {
      {[](Config& c) { c.FormationSpacing = 2.25; }, "0 23 0 1 1 75 1"},
      {[](Config& c) { c.FormationSpacing = 0; }, "0 20 0 1 1 75 1"},
      {[](Config& c) { c.FormationSpacing = 2.25; }, "0 23 0 1 1 75 1"},
      {[](Config& c) { c.Formation = "Column"; }, "2 23 0 1 1 75 1"},
      {[](Config& c) { c.Formation = "blob"; }, "0 23 0 1 1 75 1"},
      {[](Config& c) { c.CompanionPace = "RUN"; }, "0 23 2 1 1 75 1"},
      {[](Config& c) { c.CompanionsFight = false; }, "0 23 2 0 1 75 1"},
      {[](Config& c) { c.KeepPassengerSeat = false; }, "0 23 2 0 0 75 1"},
      {[](Config& c) { c.CompanionCatchUpM = -4; }, "0 23 2 0 0 0 1"},
      // A change from anywhere (the dashboard's settings, the in-game page) reaches the plug-in at once.
      {[](Config& c) { c.CompanionsDrawGuns = false; }, "0 23 2 0 0 0 0"},
  };
  for (const auto& c : cases) {
    (void)updateConfig(c.change);
    // Exactly one line for one update, unlike the typed commands above, where several would pass.
    EXPECT_EQ(forms(), std::vector<std::string>{formLine(c.form)}) << c.form;
  }
  (void)updateConfig([](Config& c) { c.PlayerName = "Jay"; });
  EXPECT_TRUE(forms().empty()) << "other keys send nothing";

  // The ticker the program starts: every 30 s while connected.
  std::optional<TaskFn> ticker;
  // Takes the task from the program's own startup list by name, so the test also fails if it is no
  // longer registered there.
  for (const auto& task : startupSteps().tasks.entries())
    if (task.name == "runFormation") ticker = task.run;
  ASSERT_TRUE(ticker);
  // Written by the ticker's thread and read by this one while it waits, hence atomic.
  std::atomic<std::thread::id> tickerThread;
  std::jthread running([&](std::stop_token stop) {
    tickerThread = std::this_thread::get_id();
    (*ticker)(stop);
  });
  // The clock may move only once the ticker sleeps with its 30 s due. Moved earlier, the 29 s
  // would not count towards that sleep.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return testClock().dueIn(tickerThread.load()) == 30s; }));
  play(29s);
  EXPECT_TRUE(forms().empty());
  play(1s);
  std::vector<std::string> ticked;
  // The ticker sends from its own thread, so the line may arrive a little after the clock has
  // moved.
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    for (auto& line : forms()) ticked.push_back(line);
    return !ticked.empty();
  }));
  EXPECT_EQ(ticked, std::vector<std::string>{formLine("0 23 2 0 0 0 0")});
  // The ticker is ended first, so that the FORM looked for below is the hello's.
  running.request_stop();
  running.join();
  // The hello sends it as well.
  client.send(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})"
              "\n");
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    // A marker sent behind whatever is already queued tells this pass where to stop reading; if no
    // FORM came before it, the next pass sends another.
    sendCmd({"MARK", "end"});
    while (auto line = client.nextLine()) {
      if (*line == "MARK\tend") break;
      if (line->starts_with("FORM\t")) return true;
    }
    return false;
  }));
}

TEST_F(Formation, TheActionsChangeValidSettingsOnly) {
  // The run's in-game notice, empty for none.
  auto run = [&](std::string_view name, Params params) {
    // Moves past the guard against repeats, which would otherwise stop the same action from
    // running again.
    play(46s);
    (void)sent();
    {
      std::lock_guard lock(mutex);
      // Emptied before the run, so an empty result means that this run showed no notice.
      notices.clear();
    }
    runAction(currentWorld(), name, std::move(params), npcs::npcSnapshot(me));
    std::lock_guard lock(mutex);
    return notices.empty() ? std::string() : notices.back();
  };
  // Puts the expected words through the same split as a real notice and takes the second part, the
  // text that the catcher stores.
  auto shown = [](std::string_view text) { return noticeOf(text).second; };
  // The parameter is trimmed and lower-cased before it is matched and stored, and the spacing
  // arrives as text.
  EXPECT_EQ(run("SetFormation", {{"formation", " Column "}, {"spacing", "4"}}),
            shown("Companions: single file behind you"));
  EXPECT_EQ(C()->Formation, "column");
  EXPECT_EQ(C()->FormationSpacing, 4);
  EXPECT_EQ(run("SetFormation", {{"formation", "blob"}}), "");
  EXPECT_EQ(C()->Formation, "column");
  // The two parameters are judged apart: loose is accepted although 40 m is refused, so the
  // spacing stays at 4.
  EXPECT_EQ(run("SetFormation", {{"formation", "loose"}, {"spacing", "40"}}), shown("Companions: loosely around you"));
  EXPECT_EQ(C()->FormationSpacing, 4) << "beyond 10 m kept";
  EXPECT_EQ(run("SetPace", {{"pace", "Walk"}}), shown("Companions' pace: walk"));
  EXPECT_EQ(C()->CompanionPace, "walk");
  EXPECT_EQ(run("SetPace", {{"pace", "crawl"}}), "");
  EXPECT_EQ(C()->CompanionPace, "walk");
}

TEST_F(Formation, OnlyCompanionsAreToldTheirFormation) {
  (void)updateConfig([](Config& c) {
    c.Formation = "wedge";
    c.CompanionPace = "";
  });
  // A local copy: the flags changed further down affect this value and not the stored person.
  npcs::NPC npc = npcs::npcSnapshot(me);
  ASSERT_TRUE(npc.Following);
  const auto note = formationNote(npc);
  ASSERT_EQ(note.size(), 1u);
  EXPECT_EQ(note[0],
            "You're keeping in a V behind you, at Jason's pace. If Jason tells you how to walk (\"line up\", \"get "
            "behind me\", \"spread out\", \"keep up\", \"slow down\"), use SetFormation / SetPace.");
  (void)updateConfig([](Config& c) { c.CompanionPace = "run"; });
  // The pace is read from the config at the time of the call, so the same copy of the person gives
  // new words.
  EXPECT_TRUE(formationNote(npc)[0].starts_with("You're keeping in a V behind you, at a run. If Jason"));
  npc.Following = false;
  npc.Guard = true;
  // A guard gets the note as well, without following; with both flags off there is none.
  EXPECT_EQ(formationNote(npc).size(), 1u);
  npc.Guard = false;
  EXPECT_TRUE(formationNote(npc).empty());
  // The note is one of the reply's prompt notes.
  bool listed = false;
  for (const auto& entry : dialogue::dialoguePoints().promptNotes.entries()) listed |= entry.name == "formationNote";
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace corvane::actions
