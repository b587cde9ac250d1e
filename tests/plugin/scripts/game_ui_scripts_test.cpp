// The two scripts the plug-in writes, run by the simulated game's script host on Lua 5.1 against the
// plug-in's real mailboxes, and what the storage polls make of what they save, as Python reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "plugin/scripts/scripts.h"
#include "tests/plugin/scripts/ui_session.h"
#include "tests/plugin/support/static_plugin.h"
#include "tests/support/temp_folder.h"
#include "tools/simhost/scenario.h"

namespace corvane::test {
namespace {

// The id the script host gave the last shown item of a kind ("notice", "hud", "group").
int lastItem(const simhost::ScriptHost& scripts, const std::string& kind) {
  // Each match overwrites the one before, so the newest item of the kind wins: an event "notice
  // 3|choice|..." gives 3, since atoi stops at the bar. With no such event the result is 0.
  int id = 0;
  for (const auto& e : scripts.events())
    if (e.rfind(kind + " ", 0) == 0) id = std::atoi(e.c_str() + kind.size() + 1);
  return id;
}

// A session whose scripts already run: the constructor waits until both bridges have reported to
// the server, so a test can send its entry straight away and finds a ui_bridge line to read.
struct ScriptsSession : UiSession {
  ScriptsSession() {
    waitReady();
    startScripts();
    // EXPECT and not ASSERT, because gtest's fatal assertions can't be used in a constructor. If
    // the wait fails, the test body still runs.
    EXPECT_TRUE(
        until([&] { return !server.linesOfType("ui_bridge").empty() && !server.linesOfType("app_bridge").empty(); }));
  }
  // The blank after the kind matters: without it "group" would count the "group_close" events too.
  std::size_t shown(const std::string& kind) { return scriptHost->count(kind + " "); }
};

// Checks the two files without starting the scripts. The expectations are on the text alone, apart
// from the two addresses, which are compared with the live mailboxes.
TEST(GameUiScripts, TheWrittenScriptsCarryTheirHeadersAndParseAsLua51) {
  UiSession s;
  std::string ui = readText(s.scripts / "corvane_ui.luau");
  std::string apps = readText(s.scripts / "corvane_apps.luau");
  EXPECT_EQ(ui.rfind("-- Corvane 2.1.26: Corvane.asi writes this file at every game start", 0), 0u);
  EXPECT_NE(ui.find("(vise.gameui); needs DOVU 0.3.2 or later.\n"), std::string::npos);
  EXPECT_NE(apps.find("needs DOVU 0.4 or later.\n"), std::string::npos);
  // The five numbers are compared as literal text, so a change to one of them, or to their order
  // on the line, has to be made here as well.
  EXPECT_NE(apps.find("local HUD_SEQ, HUD_DATA, ANCH_SEQ, ANCH_DATA, HUD_CAP = 32800, 33328, 32808, 32816, 49152\n"),
            std::string::npos);
  EXPECT_NE(apps.find("local VS_BASE, VS_SIZE = 82480, 224\n"), std::string::npos);
  // The addresses are the mailboxes themselves.
  auto* appBox = reinterpret_cast<const char*>(std::stoull(headerValue(apps, "APP")));
  // The plug-in runs inside the test's process, so the number from the header can be compared with
  // the address of the live object. stoull reads base ten: the header has to spell the address in
  // decimal.
  EXPECT_EQ(appBox, reinterpret_cast<const char*>(&s.apps()));
  EXPECT_STREQ(reinterpret_cast<const char*>(std::stoull(headerValue(ui, "MAIL"))), "CVUIMB1");
  std::string uiTag = headerValue(ui, "SESSION"), appsTag = headerValue(apps, "SESSION");
  EXPECT_FALSE(uiTag.empty());
  EXPECT_LE(uiTag.size(), 31u);
  // Digits only, which keeps the tag clear of the bar that parts the fields of a storage line such
  // as "tag|1|0||".
  EXPECT_EQ(uiTag.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_NE(uiTag, appsTag);
  EXPECT_EQ(s.host->logCount("Corvane: wrote scripts\\corvane_ui.luau (game notices through vise.gameui)"), 1u);
  EXPECT_EQ(
      s.host->logCount("Corvane: wrote scripts\\corvane_apps.luau (settings page and phone app on DOVU 0.4's UI kit)"),
      1u);
  // Luau runs what Lua 5.1 parses: no type annotations, compound assignment or continue.
  for (const char* file : {"corvane_ui.luau", "corvane_apps.luau"}) {
    // -p parses without running the script or writing an output file. The quotes keep a path with
    // blanks in one piece. Where luac5.1 isn't installed the command fails, and the test with it.
    std::string command = "luac5.1 -p '" + (s.scripts / file).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << file;
  }
}

// The file is cut at 47,999 bytes, and a text that reaches that size counts as cut even if it fits
// exactly: 47,998 leaves the bridge on, 47,999 turns it off, and 60,000 ends as a file of 47,999
// with the bridge off.
TEST(GameUiScripts, AnAppsTextThatFillsItsBufferTurnsTheBridgeOff) {
  StaticPlugin plugin;
  TempFolder folder{"corvane-scripts"};
  std::string dir = folder.path().string() + "/";
  std::filesystem::path file = folder.path() / "corvane_apps.luau";
  struct Case {
    std::size_t total;
    bool on;
  };
  const std::string didntFit = "Corvane: corvane_apps.luau didn't fit";
  for (const Case c : {Case{47'998, true}, Case{47'999, false}, Case{60'000, false}}) {
    // The header's tag may change its length between writes: write until the text has the size asked,
    // and judge the write that has it.
    std::size_t before = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
      // An empty body leaves only the header, whose size is then taken off the total: a header of
      // 500 bytes would leave 47,498 dashes for the first case.
      plugin::scripts::writeAppsScriptBody(dir.c_str(), "");
      std::size_t header = std::filesystem::file_size(file);
      // Taken between the two writes, so that only the write being judged can add to the count.
      before = plugin.host.logCount(didntFit);
      plugin::scripts::writeAppsScriptBody(dir.c_str(), std::string(c.total - header, '-').c_str());
      // After four misses the size check below the loop fails. The 60,000 case needs no second
      // try, since the file is cut to 47,999 whatever the header's length.
      if (std::filesystem::file_size(file) == std::min<std::size_t>(c.total, 47'999)) break;
    }
    EXPECT_EQ(std::filesystem::file_size(file), std::min<std::size_t>(c.total, 47'999)) << c.total;
    EXPECT_EQ(plugin::scripts::appsBridgeOn(), c.on) << c.total;
    EXPECT_EQ(plugin.host.logCount(didntFit) - before, c.on ? 0u : 1u) << c.total;
  }
}

TEST(GameUiScripts, APickedNoticeAnswersOnceOverTenPolls) {
  ScriptsSession s;
  EXPECT_EQ(s.python("ui_bridge").front(), R"({"t": "ui_bridge", "ready": true, "hint": true, "status": "ready"})");
  // The tabs part the kind, title, body, seconds, options, a field left empty here and the request
  // that the answer names.
  s.send("UI\tchoice\tTitle\tBody\t6\tYes|No\t\tr12");
  ASSERT_TRUE(s.until([&] { return s.shown("notice") == 1; }));
  EXPECT_EQ(s.scriptHost->events().back(),
            "notice " + std::to_string(lastItem(*s.scriptHost, "notice")) + "|choice|Title|Body||6|Yes,No");
  // Picks count the options from 1, so 2 is "No".
  s.scriptHost->pick(lastItem(*s.scriptHost, "notice"), 2);
  ASSERT_TRUE(s.until([&] { return !s.server.linesOfType("ui_answer").empty(); }));
  s.runFor(5'000);  // ten polls see the same answer
  EXPECT_EQ(s.python("ui_answer"), std::vector<std::string>{R"({"t": "ui_answer", "req": "r12", "a": 2})"});
}

// Where the game's script host runs the UI scripts, the program's notices go to the game's UI and not to
// its help text: a scene's await-notice sees them there.
TEST(GameUiScripts, AScenarioAwaitsANoticeOfTheGamesUi) {
  ScriptsSession s;
  int frames = 0;
  // runScenario runs the frames itself and returns only at its end, so the notice has to be sent
  // from within a frame. Testing for exactly the fifth frame sends it once.
  s.host->addFrameStep([&](std::uint64_t) {
    if (++frames == 5) s.send("UI\tcard\t\tBack with you: Dee\t5\t\t\t");
  });
  auto result = simhost::runScenario(*s.host,
                                     "await-notice 30 Back with you: Dee\n"
                                     "await-help 1 Back with you\n"
                                     "await-notice 1 Nobody\n",
                                     s.scriptHost.get());
  EXPECT_EQ(result.errors, (std::vector<std::string>{"line 2: await-help: no \"Back with you\" within 1 s",
                                                     "line 3: await-notice: no \"Nobody\" within 1 s"}));
}

TEST(GameUiScripts, AHudEntryLeftAloneAnswersNoneAfterItsTimePlusTwoSeconds) {
  ScriptsSession s;
  // The entry asks for 4 s, but at least 8 are granted and 2 more added: after 10,000 ms without a
  // pick the answer is 0 and the item is cancelled.
  s.send("UI\thud 3\tAsk\tWhat now?\t4\tGo|Stay\t\tr20");
  ASSERT_TRUE(s.until([&] { return s.shown("hud") == 1; }));
  EXPECT_NE(s.scriptHost->events().back().find("|3|Ask|What now?||4|Go,Stay"), std::string::npos);
  std::uint64_t shownAt = simhost::SimHost::now();
  ASSERT_TRUE(s.until([&] { return !s.server.linesOfType("ui_answer").empty(); }));
  std::uint64_t took = simhost::SimHost::now() - shownAt;
  EXPECT_GE(took, 10'000u) << "max(4, 8) + 2 s";
  // The 600 ms on top leave room for the next storage poll, which comes every 500 ms, and a few
  // frames.
  EXPECT_LE(took, 10'600u) << "and the next poll";
  EXPECT_EQ(s.python("ui_answer"), std::vector<std::string>{R"({"t": "ui_answer", "req": "r20", "a": 0})"});
  EXPECT_EQ(s.scriptHost->count("cancel " + std::to_string(lastItem(*s.scriptHost, "hud"))), 1u);
}

TEST(GameUiScripts, ATaggedEntryReplacesTheItemShownUnderItsTagAndAnswersUnderItsRequest) {
  ScriptsSession s;
  s.send("UI\tgroup\tPick\t\t0\tA|B\t\ttag:menu");
  ASSERT_TRUE(s.until([&] { return s.shown("group") == 1; }));
  // Kept before the second entry is sent, since lastItem gives the new group's id from then on.
  int first = lastItem(*s.scriptHost, "group");
  // The request follows the slash: the entry takes the place of what "menu" showed and answers as
  // r30.
  s.send("UI\tgroup\tPick again\t\t0\tC|D\t\ttag:menu/r30");
  ASSERT_TRUE(s.until([&] { return s.shown("group") == 2; }));
  EXPECT_EQ(s.scriptHost->count("group_close " + std::to_string(first)), 1u);
  s.scriptHost->pick(first, 1);  // the old group is gone: its pick counts for nothing
  s.scriptHost->pick(lastItem(*s.scriptHost, "group"), 2);
  ASSERT_TRUE(s.until([&] { return !s.server.linesOfType("ui_answer").empty(); }));
  // Two more polls, in which an answer from the closed group would still turn up and make the list
  // too long.
  s.runFor(1'000);
  EXPECT_EQ(s.python("ui_answer"), std::vector<std::string>{R"({"t": "ui_answer", "req": "r30", "a": 2})"});
}

TEST(GameUiScripts, BlipEntriesPlaceAndRemoveLabelledBlips) {
  ScriptsSession s;
  // The body holds the blip's name and its coordinates, parted by a bar. A placed blip answers 1,
  // one without coordinates -1.
  s.send("UI\tblip\tHome\thome|10,20,30\t0\t\t\tr40");
  s.send("UI\tblip\tNowhere\tlost\t0\t\t\tr41");  // no coordinates
  ASSERT_TRUE(s.until([&] { return s.server.linesOfType("ui_answer").size() == 2; }));
  EXPECT_EQ(s.python("ui_answer"), (std::vector<std::string>{R"({"t": "ui_answer", "req": "r40", "a": 1})",
                                                             R"({"t": "ui_answer", "req": "r41", "a": -1})"}));
  EXPECT_EQ(s.scriptHost->count("blip 1|10,20,30|96085f9c|Home"), 1u);
  // The program goes by the name it gave; the script has to turn "home" back into the game's id,
  // here 1.
  s.send("UI\tunblip\thome\t\t0\t\t\t");
  ASSERT_TRUE(s.until([&] { return s.scriptHost->count("unblip 1") == 1; }));
}

TEST(GameUiScripts, AnEmptyGroupGoesToTheGameAsItIsAndItsRefusalAnswersMinusOne) {
  ScriptsSession s;
  s.send("UI\tgroup\t\t\t0\t\t\tr60");
  ASSERT_TRUE(s.until([&] { return !s.server.linesOfType("ui_answer").empty(); }));
  // A refusal is -1 and not 0, which is the answer of an entry that ran out without a pick.
  EXPECT_EQ(s.python("ui_answer"), std::vector<std::string>{R"({"t": "ui_answer", "req": "r60", "a": -1})"});
  // Matched only up to the bracket, so the reason that follows is left open.
  EXPECT_EQ(s.scriptHost->count("log|Corvane: vise.gameui.group refused ("), 1u);
}

TEST(GameUiScripts, AStorageFileOfAnEarlierRunGivesNothing) {
  // The plain UiSession, because this test writes the storage files itself and running scripts
  // would save there too.
  UiSession s;
  s.waitReady();
  s.writeStorage("corvane_ui", "12345|1|0|r50:1|old");
  s.writeStorage("corvane_apps", "12345|77|1|0|1a|1:s=x=1");
  s.runFor(2'000);
  EXPECT_TRUE(s.server.linesOfType("ui_bridge").empty());
  EXPECT_TRUE(s.server.linesOfType("ui_answer").empty());
  EXPECT_TRUE(s.server.linesOfType("app_bridge").empty());
  EXPECT_TRUE(s.server.linesOfType("app_ev").empty());
  // This run's tag is heard.
  s.writeStorage("corvane_ui", s.sessionTag("corvane_ui.luau") + "|1|0||");
  // Without this half, the silence above could also mean that the polls weren't running. The
  // line's last field is empty, and so is the status reported.
  ASSERT_TRUE(s.until([&] { return !s.server.linesOfType("ui_bridge").empty(); }));
  EXPECT_EQ(s.python("ui_bridge").front(), R"({"t": "ui_bridge", "ready": true, "hint": true, "status": ""})");
}

TEST(GameUiScripts, AnswersAreWrittenAsPlainNumbersOrNone) {
  UiSession s;
  s.waitReady();
  // Seven entries give six answers: m6 has no colon and is dropped. Only digits with an optional
  // minus count as a number, so "x1", "", "1e5" and "2,3}" become 0. Copied as it stands, the last
  // would break the JSON line.
  s.writeStorage("corvane_ui", s.sessionTag("corvane_ui.luau") + "|1|0|m1:7;m2:-1;m3:x1;m4:;m5:1e5;m6;m7:2,3}|ok");
  ASSERT_TRUE(s.until([&] { return s.server.linesOfType("ui_answer").size() >= 6; }));
  EXPECT_EQ(s.python("ui_answer"), (std::vector<std::string>{
                                       R"({"t": "ui_answer", "req": "m1", "a": 7})",
                                       R"({"t": "ui_answer", "req": "m2", "a": -1})",
                                       R"({"t": "ui_answer", "req": "m3", "a": 0})",
                                       R"({"t": "ui_answer", "req": "m4", "a": 0})",
                                       R"({"t": "ui_answer", "req": "m5", "a": 0})",
                                       R"({"t": "ui_answer", "req": "m7", "a": 0})",
                                   }));
}

TEST(GameUiScripts, ASettingsToggleArrivesAsAnEventAndARestartedScriptCountsFromOne) {
  ScriptsSession s;
  // Rows are parted by \x1d and fields by \x1f; the first row has eleven fields, the second ten.
  // The literal is split where a hex digit follows an escape: "\x1fA" in one piece would be read
  // as a single escape, too large for a char.
  s.send("APPSET\tvoice\x1f"
         "Audio\x1ftoggle\x1fVoices\x1f"
         "0\x1f\x1f\x1f\x1f\x1f\x1fSpeak aloud\x1d"
         "short\x1f"
         "Audio\x1ftoggle\x1fTen fields\x1f"
         "0\x1f\x1f\x1f\x1f\x1f");
  // Gives the script time to take in the settings before the page is asked for.
  s.runFor(200);
  s.send("APPOPEN");
  ASSERT_TRUE(s.until([&] { return s.scriptHost->pageOpen(); }));
  EXPECT_EQ(s.scriptHost->events().back(), "page|Audio/Voices=false") << "the row of ten fields is left out";
  // The page knows the setting by its label, "Voices"; the event carries its key, "voice".
  ASSERT_TRUE(s.scriptHost->changeSetting("Voices", "1"));
  ASSERT_TRUE(s.until([&] { return !s.server.linesOfType("app_ev").empty(); }));
  EXPECT_EQ(s.python("app_ev"), std::vector<std::string>{R"({"t": "app_ev", "e": "s=voice=1"})"});

  s.startScripts();  // a new instance numbers its events from 1 again
  // No APPSET follows the restart: the new instance has to find the earlier settings, or the page
  // would have no "Voices" to change.
  s.runFor(200);
  s.send("APPOPEN");
  ASSERT_TRUE(s.until([&] { return s.scriptHost->pageOpen(); }));
  ASSERT_TRUE(s.scriptHost->changeSetting("Voices", "0"));
  // If events were still judged by the first instance's numbers, the new number 1 would pass for
  // one already reported and this wait would time out.
  ASSERT_TRUE(s.until([&] { return s.server.linesOfType("app_ev").size() == 2; }));
  EXPECT_EQ(s.python("app_ev").back(), R"({"t": "app_ev", "e": "s=voice=0"})");
  s.runFor(2'000);
  EXPECT_EQ(s.server.linesOfType("app_ev").size(), 2u);
}

TEST(GameUiScripts, AVoiceSlotPlaysAtThePersonAndStopsOnVstop) {
  ScriptsSession s;
  const auto& person = s.host->world().people[0];
  s.send("VPLAY\t1\t" + idText(person.id) + "\tcorvane_voice/v1.wav\t0\t0\t0");
  ASSERT_TRUE(s.until([&] { return s.scriptHost->count("play ") == 1; }));
  char want[160];
  // The sound is expected 0.6 above the person's position. The text starts at the first bar, since
  // the sound's id in front of it isn't known yet.
  std::snprintf(want, sizeof want, "|corvane_voice/v1.wav|%g,%g,%g|2,40,1", person.position.x, person.position.y,
                static_cast<double>(person.position.z + 0.6f));
  EXPECT_NE(s.scriptHost->events().back().find(want), std::string::npos) << s.scriptHost->events().back();
  // Skips the five characters of "play " and ends before the first bar: "play 7|..." gives "7".
  std::string sound = s.scriptHost->events().back().substr(5, s.scriptHost->events().back().find('|') - 5);
  // The command names the slot, so the script has to know which sound it started there.
  s.send("VSTOP\t1");
  ASSERT_TRUE(s.until([&] { return s.scriptHost->count("stop " + sound) == 1; }));
}

// Follows text records to the draws on a screen of 1920 by 1080: asterisks split a text into plain
// and highlighted runs, a near copy right behind it is dropped, and characters outside Latin-1 are
// spelled in ASCII.
TEST(GameUiScripts, TheHudDrawsARepeatedTextOnceInLatin1AtASnappedSize) {
  ScriptsSession s;
  // The UTF-8 bytes are an ellipsis, curly quotes, a long dash and an arrow, expected back as
  // "...", straight quotes, "-" and "->".
  const std::string text = "Hi\xe2\x80\xa6 \xe2\x80\x9cthere\xe2\x80\x9d \xe2\x80\x94 *bold* \xe2\x86\x92";
  s.send("FRAME");
  s.send("R\t0.1\t0.1\t0.2\t0.05\t00000080");
  s.send("T\t0.1\t0.1\t0.02\tFFFFFFFF\t0\t" + text);
  s.send("T\t0.1005\t0.1\t0.02\tFFFFFFFF\t0\t" + text);           // the overlay's bold copy
  s.send("T\t0.5\t0.5\t0.02\t000000FF\t2\t\x02left\tright *x*");  // plain, right-aligned, dark
  s.send("END");
  // Waits for a text and not for a draw of any kind, which the rectangle alone would satisfy.
  ASSERT_TRUE(s.until([&] {
    for (const auto& d : s.scriptHost->lastDraws())
      if (d.kind == 'T') return true;
    return false;
  }));
  std::vector<simhost::DrawCall> texts;
  for (const auto& d : s.scriptHost->lastDraws())
    if (d.kind == 'T') texts.push_back(d);
  ASSERT_EQ(texts.size(), 4u) << "plain, highlighted, plain: once; then the plain line";
  EXPECT_EQ(texts[3].text, "left right *x*") << "its tab kept as a blank, its asterisks as they are";
  // 14 characters at half the font size are 14 * 27 / 2 = 189 px, so a text that ends at 0.5 *
  // 1920 = 960 starts at 771.
  EXPECT_EQ(texts[3].x, 960 - static_cast<int>(texts[3].text.size() * 27 / 2)) << "right-aligned at x";
  EXPECT_EQ(texts[0].text, "Hi... \"there\" - ");
  EXPECT_EQ(texts[1].text, "bold");
  EXPECT_EQ(texts[2].text, " ->");
  EXPECT_EQ(texts[0].x, 192);
  EXPECT_EQ(texts[0].y, 108);
  EXPECT_NEAR(texts[1].g, 0xb2 / 255.0, 1e-3) << "highlighted in pink";
  EXPECT_NEAR(texts[0].g, 1.0, 1e-3);
  for (const auto& t : texts) EXPECT_EQ(t.fontSize, 27) << "0.02 of 1080 is 22 px, 28 at 1.25, snapped to 27";
  EXPECT_EQ(s.scriptHost->fontsLoaded(), std::vector<std::string>{"corvane_fonts/corvane.ttf@27"});
  EXPECT_EQ(s.scriptHost->lastDraws().front().kind, 'R');
  // The last two digits of a colour are its opacity: 80 hex is 128 of 255.
  EXPECT_NEAR(s.scriptHost->lastDraws().front().a, 0x80 / 255.0, 1e-3);
}

TEST(GameUiScripts, AnEqualTextAfterAnotherRecordIsDrawnAgain) {
  ScriptsSession s;
  s.send("FRAME");
  s.send("T\t0.1\t0.1\t0.02\tFFFFFFFF\t0\tagain");
  s.send("R\t0.1\t0.1\t0.2\t0.05\t00000080");
  s.send("T\t0.1\t0.1\t0.02\tFFFFFFFF\t0\tagain");  // a second line of its own, not a bold copy
  s.send("END");
  auto kinds = [&] {
    std::string k;
    for (const auto& d : s.scriptHost->lastDraws()) k += d.kind;
    return k;
  };
  ASSERT_TRUE(s.until([&] { return !kinds().empty(); }));
  // The order counts as well: the rectangle stays between the two texts, as it was sent.
  EXPECT_EQ(kinds(), "TRT");
}

TEST(GameUiScripts, APictureIsDrawnAsARoundPlaceholderWithinItsBox) {
  ScriptsSession s;
  s.send("FRAME");
  s.send("I\t0.1\t0.1\t0.1\t0\t80\tportrait.png");  // 192 px wide, as tall as wide
  s.send("END");
  ASSERT_TRUE(s.until([&] { return !s.scriptHost->lastDraws().empty(); }));
  // The box starts at 0.1 * 1920 = 192 and 0.1 * 1080 = 108 with sides of 192, which puts the
  // circle's centre at (288, 204).
  const double cx = 192 + 96, cy = 108 + 96, radius = 96;
  int discWidest = 0, discTop = 0, figureWidest = 0;
  bool discTopSeen = false;
  for (const auto& d : s.scriptHost->lastDraws()) {
    ASSERT_EQ(d.kind, 'R');
    EXPECT_NEAR(d.a, 0x80 / 255.0, 1e-3);
    // Every row lies inside the circle (a pixel of rounding allowed).
    for (double rowY : {d.y + 0.5, d.y + d.h - 0.5}) {
      // Half the circle's width at this height: at rowY 108.5, 95.5 above the centre, it is
      // sqrt(9216 - 9120.25), about 9.8. The max keeps a row that rounding puts just outside from
      // taking the root of a negative number.
      double half = std::sqrt(std::max(0.0, radius * radius - (rowY - cy) * (rowY - cy)));
      EXPECT_GE(d.x, cx - half - 2) << "row at " << d.y;
      EXPECT_LE(d.x + d.w, cx + half + 2) << "row at " << d.y;
    }
    // The red part alone tells the two colours apart; a rectangle of a third colour fails the
    // assert below.
    bool disc = std::abs(d.r - 0.30f) < 1e-3;
    bool figure = std::abs(d.r - 0.62f) < 1e-3;
    ASSERT_TRUE(disc || figure) << d.r;
    if (disc) {
      discWidest = std::max(discWidest, d.w);
      // Takes the first disc rectangle for the top one, which holds while the rows are drawn from
      // the top down.
      if (!discTopSeen) discTop = d.w, discTopSeen = true;
    } else {
      figureWidest = std::max(figureWidest, d.w);
    }
  }
  EXPECT_NEAR(discWidest, 192, 2);
  EXPECT_LT(discTop, 60) << "the disc's first row is narrow: it is round";
  EXPECT_GT(figureWidest, 0) << "a head and shoulders on it";
  EXPECT_LT(figureWidest, discWidest);
}

TEST(GameUiScripts, SlidersAndChoicesRaiseTheirValues) {
  ScriptsSession s;
  // Volume starts at 5 in a range of 0 to 2, so the page shows 2. A choice carries its values and
  // their labels as two lists with \x1e between the items. The knob has its eleven fields and is
  // left out for its kind alone.
  s.send("APPSET\tvol\x1f"
         "Audio\x1fslider\x1fVolume\x1f"
         "5\x1f\x1f\x1f"
         "0\x1f"
         "2\x1f"
         "0.1\x1fHow loud\x1d"
         "mode\x1f"
         "Audio\x1f"
         "choice\x1fMode\x1f"
         "b\x1f"
         "a\x1e"
         "b\x1e"
         "c\x1f"
         "Alpha\x1e"
         "Beta\x1eGamma\x1f\x1f\x1f\x1fWhich\x1d"
         "odd\x1f"
         "Audio\x1fknob\x1fOdd\x1f"
         "1\x1f\x1f\x1f\x1f\x1f\x1f"
         "An unknown kind");
  s.runFor(200);
  s.send("APPOPEN");
  ASSERT_TRUE(s.until([&] { return s.scriptHost->pageOpen(); }));
  EXPECT_EQ(s.scriptHost->events().back(), "page|Audio/Volume=2;Audio/Mode=") << "the value clamped, the knob left out";
  // Six significant digits are kept: 0.1234567 arrives as 0.123457 and 0.0000001 as 1e-07, where
  // six decimals would have made it zero.
  ASSERT_TRUE(s.scriptHost->changeSetting("Volume", "0.1234567"));
  ASSERT_TRUE(s.scriptHost->changeSetting("Volume", "0.0000001"));
  // The change gives the position, 3; the event carries the value there, "c", and not the label
  // "Gamma".
  ASSERT_TRUE(s.scriptHost->changeSetting("Mode", "3"));
  ASSERT_TRUE(s.until([&] { return s.server.linesOfType("app_ev").size() == 3; }));
  EXPECT_EQ(s.python("app_ev"), (std::vector<std::string>{R"({"t": "app_ev", "e": "s=vol=0.123457"})",
                                                          R"({"t": "app_ev", "e": "s=vol=1e-07"})",
                                                          R"({"t": "app_ev", "e": "s=mode=c"})"}));
  s.send("APPOPEN");
  ASSERT_TRUE(s.until([&] { return !s.scriptHost->pageOpen(); })) << "a second toggle closes the page";
}

TEST(GameUiScripts, ThePhoneScreenIsDrawnWhileTheGamesPhoneIsOpen) {
  ScriptsSession s;
  s.send("APPPHONE\tCorvane\x1fMessages\x1fUp and down to choose\x1f\x1f"
         "12:30\x1d"
         "C\x1f"
         "Ann\x1fsee you\x1f"
         "2\x1d"
         "c\x1f"
         "Bob\x1ftyping...\x1f"
         "0\x1d"
         "n\x1f"
         "All read\x1fgood");
  s.runFor(200);
  s.scriptHost->options().phoneOpen = true;
  ASSERT_TRUE(s.until([&] {
    // The session's first app_bridge line came before the phone was opened, so the wait looks for
    // a line that says it is open.
    for (const auto& line : s.python("app_bridge"))
      if (line.find("\"phone\": true") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(s.python("app_bridge").back(),
            R"({"t": "app_bridge", "kit": true, "phone": true, "hud": true, "aud": true})");
  std::vector<std::string> texts;
  bool selection = false;
  for (const auto& d : s.scriptHost->lastDraws()) {
    if (d.kind == 'T') {
      texts.push_back(d.text);
      EXPECT_EQ(d.fontSize, 19) << d.text << ": 0.0175 of 1080, rounded";
    }
    if (d.kind == 'R' && std::abs(d.r - 0.22f) < 1e-3 && d.x == 1400 && d.w == 400) selection = true;
  }
  // What is missing counts too: Ann's 2 is drawn but Bob's 0 is not, and the "good" of the last
  // row doesn't appear as text.
  EXPECT_EQ(texts, (std::vector<std::string>{"Corvane", "12:30", "Messages", "Up and down to choose", "Ann", "see you",
                                             "2", "Bob", "typing...", "All read"}));
  EXPECT_TRUE(selection) << "the capital C is the selected row";
}

}  // namespace
}  // namespace corvane::test
