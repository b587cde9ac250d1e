// NHUD lines from the real program over the real pipe into the real plug-in in the simulated game, whose
// image carries the game's HUD functions as fakes: what the game shows, what the fakes found written into
// its records, faults that turn one feature off, the check word, the reports as the program reads them,
// and the reports sent again after every hello.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/messages.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/plugin/support/program_side.h"
#include "tools/simhost/game_process.h"
#include "tools/simhost/pages.h"

namespace corvane::test {
namespace {

using simhost::Fake;

class HudLines : public ::testing::Test {
 protected:
  void SetUp() override {
    onMessage<NhudMsg>("test", [this](const NhudMsg& m, const std::string&) {
      std::lock_guard lock(mutex);
      reports.push_back(m);
    });
    host->setEnvironmentBlock(game.environmentBlock());
    ASSERT_TRUE(program.waitForGame(*host));
  }
  simhost::GameImage& image() { return game.image(); }
  // The HUD's fakes entered so far, in order (the snapshot calls the wallet's on its own).
  std::vector<Fake> hudCalls() {
    std::vector<Fake> hud;
    for (Fake f : image().called())
      if (static_cast<int>(f) <= static_cast<int>(Fake::SubtitleRemove)) hud.push_back(f);
    return hud;
  }
  // Sends the commands and runs frames until the plug-in has handled them.
  void send(const std::vector<Command>& commands) {
    std::string mark = "mark " + std::to_string(++marks);
    for (const Command& c : commands) sendCmd(c);
    sendCmd({"LOG", mark});
    ASSERT_TRUE(runFramesUntil(*host, [&] { return host->logCount(mark) == 1; }));
  }
  std::vector<NhudMsg> received() {
    std::lock_guard lock(mutex);
    return reports;
  }
  bool reportsReach(std::size_t count) {
    return runFramesUntil(*host, [&] { return received().size() >= count; });
  }

  PrivateRuntimeFolder runtime;
  GameFolder folder;
  simhost::GameProcess game;
  ProgramSide program;
  std::unique_ptr<simhost::SimHost> host = startPlugin(folder);
  int marks = 0;
  std::mutex mutex;  // guards reports, filled on the program's line consumer
  std::vector<NhudMsg> reports;
};

TEST_F(HudLines, AHelpTextIsCutTo251BytesAndTheProgramReadsTheReport) {
  std::string text(300, 'h');
  text.replace(250, 1, "X");
  send({cmd::nhudHelp(0, text), cmd::nhudHelp(7, "short")});
  ASSERT_EQ(image().helpTexts.size(), 2u);
  EXPECT_EQ(image().helpTexts[0].text, text.substr(0, 251));
  EXPECT_EQ(image().helpTexts[0].seconds, 5.0f) << "a time below 1 gives 5 s";
  EXPECT_TRUE(image().helpTexts[0].onQueue);
  EXPECT_EQ(image().helpTexts[1].seconds, 7.0f);
  ASSERT_TRUE(reportsReach(1));
  NhudMsg first = received()[0];
  EXPECT_TRUE(first.Text && first.Titled && first.Subs);
  EXPECT_EQ(first.Why, "");
  EXPECT_EQ(received().size(), 1u) << "the check runs once";
}

TEST_F(HudLines, ATitledMessageWithAnEmptyBodyGoesThroughConstructorPushAndTearDown) {
  send({cmd::nhudTitle(0, "Corvane", "")});
  ASSERT_EQ(image().titled.size(), 1u);
  const simhost::TitledMessage& m = image().titled[0];
  EXPECT_EQ(m.title, "Corvane");
  EXPECT_EQ(m.body, "");
  EXPECT_EQ(m.seconds, 4.0f);
  EXPECT_TRUE(m.pushed);
  EXPECT_TRUE(m.released);
  EXPECT_TRUE(m.tornDown);
  EXPECT_EQ(hudCalls(), (std::vector<Fake>{Fake::TitledCtor, Fake::TitledPush, Fake::Release, Fake::RequestDtor}));
}

TEST_F(HudLines, AFaultingPushTurnsTitledMessagesOffWhileHelpTextsGoOnUntilTheCheckWord) {
  image().makeFault(Fake::TitledPush);
  send(
      {cmd::nhudTitle(3, "First", "faults"), cmd::nhudTitle(3, "Second", "not tried"), cmd::nhudHelp(2, "still here")});
  EXPECT_EQ(image().calls(Fake::TitledPush), 1);
  EXPECT_TRUE(image().titled.empty());
  ASSERT_EQ(image().helpTexts.size(), 1u);
  EXPECT_EQ(image().helpTexts[0].text, "still here");
  image().makeFault(Fake::TitledPush, false);
  send({{"NHUD", "check"}, cmd::nhudTitle(3, "Third", "shown")});
  ASSERT_TRUE(reportsReach(2));
  EXPECT_TRUE(received()[1].Titled) << "the check sets the flags from the bytes again";
  ASSERT_EQ(image().titled.size(), 1u);
  EXPECT_EQ(image().titled[0].title, "Third");
}

TEST_F(HudLines, SubtitlesRemovalsAndClearsReachTheGameAsTheyShould) {
  send({{"NHUD", "sub", "0", ""},
        {"NHUD", "sub", "0", "first line"},
        {"NHUD", "sub", "1500", "second"},
        {"NHUD", "subrm", "0"},
        {"NHUD", "subrm", "2"},
        {"NHUD", "clear"},
        {"NHUD", "xyz"}});
  ASSERT_EQ(image().subtitles.size(), 2u);
  EXPECT_EQ(image().subtitles[0].text, "first line");
  EXPECT_EQ(image().subtitles[0].milliseconds, 3000u) << "a time below 1 gives 3,000 ms";
  EXPECT_TRUE(image().subtitles[0].wellFormed);
  EXPECT_EQ(image().subtitles[1].milliseconds, 1500u);
  EXPECT_EQ(image().removedSubtitles, std::vector<std::uint32_t>{2});
  EXPECT_EQ(image().clearedKinds, std::vector<std::int32_t>{4});
  image().makeFault(Fake::SubtitleRemove);
  send({{"NHUD", "subrm", "1"}, {"NHUD", "sub", "0", "after a failed removal"}});
  EXPECT_EQ(image().subtitles.size(), 3u) << "a fault in a removal only ends that call";
}

TEST_F(HudLines, WithoutAQueueOrAReadableSubtitleManagerNothingIsCalled) {
  image().setGlobal(plugin::world::build::kUiQueueGlobal, 0);
  std::uintptr_t guarded = image().allocate(simhost::kPage, true);
  simhost::setPages(guarded, simhost::kPage, simhost::PageKind::Guard);
  image().setGlobal(plugin::world::build::kSubtitleManagerGlobal, guarded);
  send({cmd::nhudHelp(2, "nowhere"), cmd::nhudTitle(2, "T", "B"), {"NHUD", "clear"}, {"NHUD", "sub", "0", "hidden"}});
  EXPECT_TRUE(hudCalls().empty());
}

// The reports again after a hello, for a program that comes later: here the program's end drops the link
// and the plug-in connects again.
TEST(MemoryReports, AreSentAgainAfterEveryHello) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  simhost::GameProcess game;
  auto host = startPlugin(folder);
  host->setEnvironmentBlock(game.environmentBlock());
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.connected(); }));
  // The first ready frame's check, then the check word's.
  server.send("NHUD\tcheck\n");
  ASSERT_TRUE(runFramesUntil(
      *host, [&] { return server.linesOfType("nhud").size() == 2 && server.linesOfType("mmem").size() == 1; }));
  server.dropClient();
  ASSERT_TRUE(runFramesUntil(
      *host, [&] { return server.linesOfType("hello").size() == 2 && server.linesOfType("mmem").size() == 2; }));
  auto nhud = server.linesOfType("nhud");
  ASSERT_EQ(nhud.size(), 3u);
  EXPECT_EQ(nhud[1], nhud[2]);
  EXPECT_EQ(nhud[2], R"({"t":"nhud","text":true,"titled":true,"subs":true,"why":""})");
  auto lines = server.lines();
  auto hello = std::find_if(lines.rbegin(), lines.rend(),
                            [](const std::string& l) { return l.find("\"t\":\"hello\"") != std::string::npos; });
  ASSERT_NE(hello, lines.rend());
  EXPECT_NE(std::prev(hello)->find("\"t\":\"nhud\""), std::string::npos) << "right after the hello";
}

}  // namespace
}  // namespace corvane::test
