// The Crime Syndicate plug-in: the store file's reading and news as tables, and the plug-in's tick,
// recognition, prompt lines and actions in the installed program. The mod is on the bus as the plug-in
// lists it; its keys are pressed on a private pipe.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "common/joaat.h"
#include "program/actions/action_registry.h"
#include "program/events/bus.h"
#include "program/plugins/plugin_syndicate.h"
#include "program/web/modapi/mod_bus.h"
#include "program/link/commands.h"
#include "program/link/link_server.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/plugins/plugins_fixture.h"
#include "tests/support/background_view.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

TEST(SyndicateStore, EscapesAndLists) {
  struct Case {
    std::string in, out;
  };
  const Case escapes[] = {{"plain", "plain"},    {R"(a\nb)", "a\nb"}, {R"(a\tb\rc)", "a\tb\rc"},
                          {R"(a\\b)", R"(a\b)"}, {R"(a\;b)", "a;b"},  {R"(end\)", R"(end\)"}};
  for (const Case& c : escapes) EXPECT_EQ(synUnescape(c.in), c.out) << c.in;
  EXPECT_EQ(synSplit("a; ;b;;  c "), (std::vector<std::string>{"a", "b", "  c "}));
  EXPECT_TRUE(synSplit("").empty());
}

TEST(SyndicateStore, TheFileAsReadLastKeyWinsShortEntriesAndBadNumbersSkipped) {
  const std::string text =
      "# the mod's store\r\n"
      "syndicate.rep\t 5 \r\n"
      "syndicate.rep\t42\n"
      "no tab here\n"
      "syndicate.safe\tlots\n"
      "syndicate.alignment\t-30\n"
      "syndicate.total_earned\t1200\n"
      "syndicate.total_ops\t7\n"
      "syndicate.soldiers\t1|Ghost|1|8|6|5|20|6F0783F5|3|0|x;2|Short|0;3|Mule|0|x|2|3|10|zz|1|2|y|z\n"
      "syndicate.managers\tm1|Tony;solo\n"
      "syndicate.active_ops\t9| the docks |1,2,3;8|bank|\n"
      "syndicate.ops_log\tfirst\\; still first;second\n";
  SynReading r = synParse(text);
  EXPECT_EQ(r.Rep, 42);
  EXPECT_EQ(r.Safe, 0);
  EXPECT_EQ(r.Alignment, -30);
  EXPECT_EQ(r.TotalEarned, 1200);
  EXPECT_EQ(r.TotalOps, 7);
  ASSERT_EQ(r.Soldiers.size(), 2u);
  EXPECT_EQ(r.Soldiers[0].Codename, "Ghost");
  EXPECT_TRUE(r.Soldiers[0].Elite);
  EXPECT_EQ(r.Soldiers[0].Model, 0x6F0783F5u);
  EXPECT_EQ(r.Soldiers[0].Cut, 20);
  EXPECT_EQ(r.Soldiers[1].Combat, 0);  // "x" reads 0
  EXPECT_EQ(r.Soldiers[1].Model, 0u);
  EXPECT_EQ(r.Soldiers[1].Status, 2);
  EXPECT_EQ(r.Managers, (std::vector<std::string>{"Tony"}));
  EXPECT_EQ(r.Jobs, (std::vector<std::string>{"a job at the docks (3 soldier(s))", "a job at bank (1 soldier(s))"}));
  // An escaped ";" still separates: cutting comes after unescaping.
  EXPECT_EQ(r.OpsLog, (std::vector<std::string>{"first", " still first", "second"}));
}

SynSoldier soldier(std::int64_t id, std::string name, std::int64_t status) {
  SynSoldier s;
  s.ID = id;
  s.Codename = std::move(name);
  s.Status = status;
  return s;
}

TEST(SyndicateStore, NewsComparesWithThePreviousReading) {
  SynReading before;
  before.Rep = 10;
  before.Soldiers = {soldier(1, "Ace", 0), soldier(2, "Bull", 0), soldier(3, "Cat", 1),
                     soldier(4, "Dot", 2), soldier(5, "Eel", 0),  soldier(6, "Fox", 2)};
  before.OpsLog = {"old entry"};
  SynReading now = before;
  now.Rep = 20;
  now.Soldiers = {soldier(1, "Ace", 2), soldier(2, "Bull", 1), soldier(3, "Cat", 0),
                  soldier(4, "Dot", 0), soldier(6, "Fox", 1),  soldier(7, "Gil", 0)};
  now.OpsLog = {"old entry", "new entry"};
  EXPECT_EQ(synNews(before, now), (std::vector<std::string>{
                                      "Bull got locked up: in jail, bail to be paid.",
                                      "Cat is out of jail.",
                                      "Dot is back from a job.",
                                      "Fox got locked up: in jail, bail to be paid.",
                                      "Gil joined the crew as a soldier.",
                                      "Eel is no longer in the crew (killed, or gone).",
                                      "Ops Log: new entry",
                                      "The crew's Rep went up to 20.",
                                  }));
  now = before;
  now.Rep = 19;
  EXPECT_TRUE(synNews(before, now).empty());  // a rise of 9 is no news
}

TEST(SyndicateStore, TheGroupHashIsThePlayersGroup) { EXPECT_EQ(joaat("PLAYER"), kPlayerGroup); }

TEST(SyndicateStore, StyleWordsByAlignment) {
  const std::pair<int, const char*> cases[] = {{-60, "ruthless"},
                                               {-59, "leaning ruthless"},
                                               {-20, "leaning ruthless"},
                                               {-19, "somewhere between ruthless and professional"},
                                               {19, "somewhere between ruthless and professional"},
                                               {20, "leaning professional"},
                                               {59, "leaning professional"},
                                               {60, "professional"}};
  for (const auto& [alignment, word] : cases) EXPECT_EQ(syndicateStyle(alignment), word) << alignment;
}

class Syndicate : public PluginsTest {
 protected:
  void SetUp() override {
    PluginsTest::SetUp();
    store_ = folder_.path() / "store.txt";
    // No game folder is known here: the store is found through its setting.
    switchPlugin("syndicate", true, Json{{"store_path", store_.string()}});
    listMod();
  }
  // The mod listed on the bus with a new heartbeat: present for the next 15 s of the clock, running for 8.
  void listMod() {
    handleGameLine(fmt::format(R"({{"t":"vmods","bus":true,"mods":[{{"n":"{}","v":"1.0","hb":{}}}]}})", kSyndicateMod,
                               ++heartbeat_));
  }
  // The plug-in's side of a private pipe, served by the program's link.
  void connectGame() {
    const std::string pipe = corvane::test::uniquePipeName();
    program_->startTask("gameLink", [pipe](std::stop_token stop) { runGameLink(stop, pipe); });
    ASSERT_TRUE(game_.connect(pipe));
    ASSERT_TRUE(game_.awaitServed());
  }
  // The VKEY lines sent since the last call.
  std::vector<std::string> keysPressed() {
    sendCmd({"MARK", "end"});
    std::vector<std::string> lines;
    while (auto line = game_.nextLine()) {
      if (*line == "MARK\tend") break;
      if (line->starts_with("VKEY\t")) lines.push_back(*line);
    }
    return lines;
  }
  void write(const std::string& text) {
    std::ofstream(store_) << text;
    // A new modification time for each writing, as the mod's saves a second apart give.
    static int bump = 0;
    std::filesystem::last_write_time(store_,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++bump));
  }
  void tick() {
    PluginPtr self = pluginByID("syndicate");
    self->Tick(*self);
  }
  static std::vector<std::string> newsEvents() {
    std::vector<std::string> out;
    for (const auto& e : events::allEvents())
      if (e.Type == "syndicate") out.push_back(e.Text);
    return out;
  }
  static std::string soldiers(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += fmt::format("{}|S{}|0|5|5|5|10|0000abcd|{}|0|x;", i, i, i);
    return out;
  }
  std::filesystem::path store_;
  int heartbeat_ = 0;
  corvane::test::RawClient game_;
};

TEST_F(Syndicate, TheFirstReadingIsSilentLaterOnesTellAtMostEightAndAnUnchangedTimeIsNotNoticed) {
  write("syndicate.soldiers\t" + soldiers(5) + "\n");
  tick();
  EXPECT_TRUE(newsEvents().empty());
  PluginPtr self = pluginByID("syndicate");
  EXPECT_EQ(self->Status(*self)["soldiers"], 5);
  write("syndicate.soldiers\t" + soldiers(15) + "\n");
  tick();
  auto told = newsEvents();
  ASSERT_EQ(told.size(), 8u);
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told.front(), "Crime syndicate: S10 joined the crew as a soldier.");  // S6 .. S13, the first eight
  EXPECT_EQ(told.back(), "Crime syndicate: S9 joined the crew as a soldier.");
  EXPECT_EQ(std::count(told.begin(), told.end(), "Crime syndicate: S14 joined the crew as a soldier."), 0);
  // A rewrite that keeps the time is not read.
  const auto at = std::filesystem::last_write_time(store_);
  std::ofstream(store_) << "syndicate.soldiers\t\n";
  std::filesystem::last_write_time(store_, at);
  tick();
  EXPECT_EQ(newsEvents().size(), 8u);
  EXPECT_EQ(self->Status(*self)["soldiers"], 15);
}

TEST_F(Syndicate, WithoutTheModNothingIsReadAndWithEventsOffNewsIsDropped) {
  testClock().advance(web::kModPresentFor);  // the listing of the set-up has gone stale
  write("syndicate.soldiers\t" + soldiers(2) + "\n");
  tick();
  PluginPtr self = pluginByID("syndicate");
  EXPECT_EQ(self->Status(*self)["store"], "");
  listMod();
  switchPlugin("syndicate", true, Json{{"events", false}});
  tick();
  write("syndicate.soldiers\t" + soldiers(3) + "\n");
  tick();
  EXPECT_TRUE(newsEvents().empty());
  EXPECT_EQ(self->Status(*self)["soldiers"], 3);
}

TEST_F(Syndicate, SoldiersOfThePlayersGroupAreRecognisedByModelAndKnowTheCrew) {
  write("syndicate.soldiers\t1|Ghost|1|8|6|5|20|abcd|3|0|x;2|Wolf|0|4|4|4|10|ABCD|1|0|x;3|Jail|0|4|4|4|10|abcd|1|1|x\n"
        "syndicate.rep\t55\nsyndicate.alignment\t-70\nsyndicate.safe\t900\nsyndicate.total_earned\t5000\n"
        "syndicate.total_ops\t12\nsyndicate.ops_log\tone;two;three;four\n");
  auto soldier = [](int n, double x) { return SnapPerson(entity(n)).human().at(x, 0, 0); };
  snap({soldier(1, 1).set("grp", kPlayerGroup).set("mk", "0000abcd"),
        soldier(2, 2).set("grp", kPlayerGroup).set("mk", "0000abcd"),
        soldier(3, 3).set("grp", kPlayerGroup).set("mk", "0000abcd"),
        soldier(4, 3).follower().set("grp", kPlayerGroup).set("mk", "0000abcd")});
  tick();
  ASSERT_TRUE(synSoldierOf(entity(1)));
  EXPECT_EQ(synSoldierOf(entity(1))->Codename, "Ghost");
  EXPECT_EQ(synSoldierOf(entity(2))->Codename, "Wolf");
  EXPECT_FALSE(synSoldierOf(entity(3)));  // the third of that model is in jail
  EXPECT_FALSE(synSoldierOf(entity(4)));  // followers are not taken for soldiers
  const npcs::NPC ghost = npcs::npcSnapshot(entity(1));
  EXPECT_EQ(ghost.Name, "Ghost");
  EXPECT_EQ(ghost.Occupation, "elite soldier in Vic's crime syndicate (goes by Ghost)");
  auto lines = pluginContextFor(entity(1));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(
      lines[0],
      "[CREW] You're Ghost, a soldier in Vic's crime syndicate (combat 8/10, stealth 6/10, driving 5/10, 3 job(s) "
      "done, your cut 20%). Vic is your boss: you're loyal, you follow and you fight for them.");
  EXPECT_EQ(
      lines[1],
      "The crew: 3 soldier(s); Rep 55; the boss's style is ruthless; $900 in the Syndicate Safe, $5000 earned over "
      "12 job(s).");
  EXPECT_EQ(lines[2], "Latest in the crew chat (Ops Log): one / two / three");
  EXPECT_TRUE(pluginContextFor(entity(3)).empty());
  PluginPtr self = pluginByID("syndicate");
  EXPECT_EQ(self->Status(*self)["crew_with_you"], 2);
}

// The store path the user sets may name anything: only a regular file of a store's size is read. A
// device, a pipe or a huge file is refused at once with its reason on the plug-in's status and in the
// log, and the tick goes on; a real store is read again once the setting names it.
TEST_F(Syndicate, OnlyARegularFileOfAStoresSizeIsRead) {
  const auto huge = folder_.path() / "huge.txt";
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, 64 * 1024 * 1024);  // sparse: no disk taken
  const auto pipe = folder_.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  write("syndicate.soldiers\t" + soldiers(4) + "\n");
  struct Case {
    std::string path, problem;  // an empty problem: read
    int soldiers;
  } cases[] = {
      // The huge file first: without the check it is read whole (and fails here), the others never end.
      {huge.string(), "it holds 67108864 bytes, more than the 1048576 a store can", 0},
      {"/dev/zero", "it is not a regular file", 0},
      {pipe.string(), "it is not a regular file", 0},
      {store_.string(), "", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto changed =
        post("/api/fw/plugins/syndicate", Json{{"enabled", true}, {"settings", {{"store_path", c.path}}}}.dump());
    ASSERT_EQ(changed.status, 200) << changed.body;
    std::atomic<bool> ticked{false};
    std::jthread tick([&] {
      PluginPtr self = pluginByID("syndicate");
      self->Tick(*self);
      ticked = true;
    });
    ASSERT_TRUE(corvane::test::waitUntil([&] { return ticked.load(); }, 10s)) << "the tick is still reading";
    Json listed = Json::parse(get("/api/fw/plugins").body);
    Json status;
    for (const auto& p : listed)
      if (p["id"] == "syndicate") status = p["status"];
    EXPECT_EQ(status["store_problem"], c.problem.empty() ? "" : c.path + ": " + c.problem);
    EXPECT_EQ(status["soldiers"], c.soldiers);
    if (c.problem.empty()) continue;
    const std::string line = "syndicate: the store " + c.path + " is not read: " + c.problem;
    const auto log = recentLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.ends_with(line); }), 1)
        << line;
  }
}

TEST_F(Syndicate, TheActionsPressTheModsKeysAndTheRecruitmentIsChecked) {
  connectGame();
  pluginPass();
  write("syndicate.soldiers\t\n");
  snap({SnapPerson(entity(1)).human().at(3, 0, 0), SnapPerson(entity(2)).human().at(8, 0, 0)});
  npcs::getNPC(entity(1));
  npcs::getNPC(entity(2));
  auto join = actions::actionByName("JoinSyndicate");
  ASSERT_TRUE(join);
  const Snapshot world = *currentWorld();
  EXPECT_TRUE(join->eligible(world.Peds[0], npcs::npcSnapshot(entity(1)), world));
  EXPECT_FALSE(join->eligible(world.Peds[1], npcs::npcSnapshot(entity(2)), world));  // 8 m is too far
  const std::string name = npcs::npcName(entity(1));
  EXPECT_EQ(join->run(currentWorld(), npcs::npcSnapshot(entity(1)), {}), name + " joins the crew");
  EXPECT_EQ(keysPressed(), (std::vector<std::string>{"VKEY\t79\t0\t200\t160", "VKEY\t79\t0\t900\t160"}));
  // The recruiter took someone else: three seconds later (the check's background piece waits them on the
  // clock) the person is not in the group.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {3s}));
  testClock().advance(3s);
  ASSERT_TRUE(corvane::test::waitUntil([] { return !newsEvents().empty(); }));
  EXPECT_EQ(newsEvents()[0], "Crime syndicate: " + name +
                                 " agreed, but the syndicate's recruiter took someone else "
                                 "nearby (or nobody): " +
                                 name + " isn't in the crew yet.");
  switchPlugin("syndicate", true, Json{{"key_scan", ""}});
  EXPECT_EQ(join->run(currentWorld(), npcs::npcSnapshot(entity(1)), {}), "no recruit key set");
  EXPECT_TRUE(keysPressed().empty());
  auto backup = actions::actionByName("SyndicateCallBackup");
  ASSERT_TRUE(backup);
  EXPECT_FALSE(backup->eligible(world.Peds[0], npcs::npcSnapshot(entity(1)), world));  // not a soldier
}

}  // namespace
}  // namespace corvane::plugins::test
