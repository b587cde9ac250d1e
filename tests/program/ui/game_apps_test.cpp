// The game apps bridge through the message catalogue: the app_bridge report and its log lines, the phone
// app model that replaces the drawn phone (sent with APPPHONE), the settings page model (APPSET) and
// the changes the page sends back (app_ev), and the dashboard's /api/apps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/phone/texting.h"
#include "program/speech/ui_port.h"
#include "program/ui/game_apps.h"
#include "program/ui/overlay.h"
#include "program/web/server.h"
#include "tests/program/ui/phone_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"

namespace corvane::ui::test {
namespace {

// Plays the plug-in's side of the game apps bridge: JSON lines go in through handleGameLine, and
// the models that come back are compared as text. A model is a list of items parted by \x1d whose
// fields are parted by \x1f, and this splitter takes both apart, keeping empty fields. The phone
// model is built by render and sent by hudTick only when it differs from the last one sent. Most
// checks therefore first empty the queue of sent lines or the log, then act, tick and look at what
// is new.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// Adds the bridge's reports, the reading of models and a cursor into the log to the phone fixture.
class GameApps : public HudPhoneTest {
 protected:
  // The hello comes after the base set-up and before the queue is emptied, so a test starts with a
  // greeted bridge and sees just the lines it causes itself.
  void SetUp() override {
    HudPhoneTest::SetUp();
    onAppHello();
    (void)sent();
  }
  // The four flags are written as JSON booleans; the doubled braces are fmt's escape for single
  // ones.
  void bridge(bool kit, bool phone, bool hud, bool aud) {
    handleGameLine(fmt::format(R"({{"t":"app_bridge","kit":{},"phone":{},"hud":{},"aud":{}}})", kit, phone, hud, aud));
  }
  // Building the line with Json escapes whatever the event holds, so odd values still arrive as
  // valid JSON.
  void appEvent(const std::string& e) { handleGameLine(Json{{"t", "app_ev"}, {"e", e}}.dump()); }
  // The phone app model of this moment, as render leaves it for the sync.
  std::string view() {
    (void)render();
    // The lock is taken after render has returned, and it covers the copy of the model.
    std::lock_guard lock(uiState().mutex);
    return phonePages().phoneView;
  }
  // Drops the first item, which is the page's heading, and leaves the rows. split returns at least
  // one item, even for an empty model, so the erase always has something to remove.
  std::vector<std::string> rowsOf(const std::string& model) {
    std::vector<std::string> items = split(model, '\x1d');
    items.erase(items.begin());
    return items;
  }
  // The log lines written since the last call.
  std::vector<std::string> newLog() {
    std::vector<std::string> all = recentLog();
    // The min keeps the start inside the list when recentLog returns fewer lines than were already
    // seen.
    std::vector<std::string> out(all.begin() + static_cast<long>(std::min(logSeen, all.size())), all.end());
    logSeen = all.size();
    return out;
  }
  // Keeps the lines that contain the text; an empty text matches every line.
  static std::vector<std::string> holding(const std::vector<std::string>& lines, std::string_view text) {
    std::vector<std::string> out;
    for (const auto& line : lines)
      if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
  }
  // Moves the log cursor on as a side effect, so logged("") is the way to discard what has been
  // written so far. To check several texts against the same lines, take newLog once and filter it
  // with holding.
  std::vector<std::string> logged(std::string_view text) { return holding(newLog(), text); }
  std::size_t logSeen = 0;
};

TEST_F(GameApps, TheAddNumberPageIsSentAsTheWorkedExampleAndClosingSendsOneEmptyModel) {
  // The game clock is set to 14:05 on 7 February 2026, a Saturday, which the model's heading shows
  // as "Sat 14:05".
  handleGameLine(corvane::test::SnapshotLine()
                     .gameTimer(999)
                     .focused()
                     .clock(14, 5, 6, 7, 2, 2026)
                     .player(corvane::test::SnapPlayer().at(0, 0, 0).heading(0))
                     .people()
                     .line());
  bridge(false, true, false, false);
  press(kF2);
  press(kDown);  // the add-number row (after the new-group row)
  press(kEnter);
  ASSERT_EQ(top(), kAddNumber);
  type("5550100182");
  (void)sent();
  hudTick();
  // Heading first (title, empty, key hint, empty, time), then one input row of kind f with the ten
  // digits grouped as a phone number. The literal is broken before the f because a hex escape
  // takes in all hex digits that follow, so "\x1df" would be read as a single escape.
  const std::string model = "Add contact\x1f\x1fNumbers only - Enter: save - Backspace: back\x1f\x1fSat 14:05\x1d"
                            "f\x1f(555) 010-0182\x1fPhone number";
  std::vector<std::string> lines = sent();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "APPPHONE\t" + model), 1);
  for (const auto& line : lines) EXPECT_EQ(line.find("Add contact\n"), std::string::npos) << "not drawn: " << line;
  hudTick();
  EXPECT_TRUE(sentOf("APPPHONE").empty()) << "an unchanged model is not sent again";
  press(kEsc);
  press(kEsc);
  // Two ticks after closing, so that an empty model sent again on the second one would show up as
  // an extra line.
  hudTick();
  hudTick();
  EXPECT_EQ(sentOf("APPPHONE"), std::vector<std::string>{"APPPHONE\t"});
}

// Both limits are reached in turn. A hundred 8-byte texts stop at 40 rows, 060 to 099. Thirty
// 1000-byte texts stop at 11, 019 to 029: a row costs at least 1004 bytes with its kind, field
// mark and separator, so a twelfth would make 12048.
TEST_F(GameApps, AThreadModelKeepsToFortyMessagesAndTwelveThousandBytes) {
  struct Case {
    std::size_t messages, length;
    std::size_t rows;
  };
  bridge(false, true, false, false);
  int person = 1;
  // Each case gets a person of its own, so the second thread does not contain the first one's
  // texts.
  for (const Case& c : {Case{100, 8, 40}, Case{30, 1000, 11}}) {
    std::string key = contact(person, fmt::format("Pal {}", person));
    ++person;
    for (std::size_t i = 0; i < c.messages; ++i) {
      // The three-digit number and its blank take 4 bytes and the filler the rest, so the text has
      // exactly the wanted length. The number shows later which messages were kept.
      std::string text = fmt::format("{:03} ", i) + std::string(c.length - 4, 'a' + static_cast<char>(i % 26));
      phone::npcTexts(key, text, "", "reply");
      testClock().advance(200s);  // no text counts as a repeat of the one before
    }
    openThread(key);
    {
      // The block ends the lock before view() is called, because view() takes the same mutex
      // itself.
      std::lock_guard lock(uiState().mutex);
      uiState().menuOpen = true;
    }
    std::vector<std::string> rows = rowsOf(view());
    std::vector<std::string> messages;
    std::size_t bytes = 0;
    for (const auto& row : rows)
      if (row.starts_with("m<")) {
        messages.push_back(row);
        // The added byte is the \x1d that parts this row from its neighbour.
        bytes += row.size() + 1;
      }
    EXPECT_EQ(messages.size(), c.rows) << c.messages;
    EXPECT_LE(bytes, 12000u);
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().starts_with(fmt::format("m<\x1f{:03} ", c.messages - 1))) << "the newest last";
    EXPECT_TRUE(messages.front().starts_with(fmt::format("m<\x1f{:03} ", c.messages - c.rows)));
    EXPECT_EQ(rows.back(), "i\x1f\x1fText message");
    // Closes the phone so that the next case opens its thread from a closed menu.
    closeMenu();
  }
}

TEST_F(GameApps, SeparatorsInATextArriveAsSpacesAndScrollHidesTheTypingRow) {
  bridge(false, true, false, false);
  std::string dee = contact(1, "Dee Marsh");
  phone::npcTexts(dee,
                  "two\nlines\x1f"
                  "and a unit",
                  "", "reply");
  phone::npcTexts(dee, "second one", "", "reply");
  phone::npcTexts(dee, "third one", "", "reply");
  phone::typingStarted(dee);
  press(kF2);
  std::vector<std::string> list = rowsOf(view());
  ASSERT_FALSE(list.empty());
  // A contact row holds its kind, the name, the preview and the unread count. Typing takes the
  // place of the preview and leaves the count of 3. The literal is broken where a D or a 3 would
  // otherwise be read as part of the hex escape.
  EXPECT_EQ(list.front(), "C\x1f"
                          "Dee Marsh\x1ftyping...\x1f"
                          "3")
      << "typing, the unread count kept";
  press(kEnter);
  std::vector<std::string> thread = rowsOf(view());
  bool found = false;
  for (const auto& row : thread) found = found || row.find("two lines and a unit") != std::string::npos;
  EXPECT_TRUE(found) << ::testing::PrintToString(thread);
  EXPECT_NE(std::find(thread.begin(), thread.end(), "t\x1f\x1f"), thread.end());
  // Each press scrolls one message up. Two of the three texts are then below the view, which puts
  // a note row at the top and takes the typing row away.
  press(kUp);
  press(kUp);
  thread = rowsOf(view());
  EXPECT_EQ(thread.front(), "n\x1f(2 newer below)\x1f"
                            "dim");
  EXPECT_EQ(std::find(thread.begin(), thread.end(), "t\x1f\x1f"), thread.end());
  // Ends the typing begun above so that it does not outlast the test.
  phone::typingEnded(dee);
}

TEST_F(GameApps, TheHudFlagGivesTheOverlayAnEmptyFrameWhileThePluginGetsTheFullOne) {
  std::string dee = contact(1, "Dee Marsh");
  bridge(false, false, true, false);
  // The phone has to be open with a contact in it, or an empty overlay would prove nothing.
  press(kF2);
  (void)sent();
  hudTick();
  std::vector<std::string> lines = sent();
  bool drawn = false;
  for (const auto& line : lines) drawn = drawn || line.find("\tDee Marsh") != std::string::npos;
  EXPECT_TRUE(drawn) << "the plug-in gets the phone";
  {
    // The overlay's commands are read under the lock of the state they are shared through.
    std::lock_guard lock(overlayShared().mutex);
    EXPECT_TRUE(overlayShared().cmds->empty());
  }
  bridge(false, false, false, false);
  hudTick();
  std::lock_guard lock(overlayShared().mutex);
  EXPECT_FALSE(overlayShared().cmds->empty()) << "the overlay draws it again";
}

TEST_F(GameApps, BridgeReportsLogWhatChanged) {
  // With this setting off, the voices line is expected to name the program's own playback. The log
  // is emptied afterwards, so the first case counts only its own lines.
  updateConfig([](Config& c) { c.ViseSpatialVoices = false; });
  (void)logged("");
  struct Case {
    bool kit, phone, hud, aud;
    std::size_t apps, hudLines, voices;
    std::string voiceWords;
  };
  // The rows run in order on one bridge, so each expects only what differs from the row before.
  // The fourth turns on aud alone and logs one voices line; the last turns on kit and phone and
  // logs just the apps line.
  const Case cases[] = {
      {false, false, false, false, 1, 0, 0, ""},  // the first after a hello, though nothing differs
      {false, false, false, false, 0, 0, 0, ""},
      {false, false, true, false, 0, 1, 0, ""},
      {false, false, true, true, 0, 0, 1, "Corvane.exe's own playback"},
      {false, false, true, true, 0, 0, 0, ""},
      {true, true, true, true, 1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    bridge(c.kit, c.phone, c.hud, c.aud);
    // Taken once and filtered three times, since a second newLog call would come back without
    // these lines.
    std::vector<std::string> lines = newLog();
    EXPECT_EQ(holding(lines, "in-game apps: settings page").size(), c.apps);
    EXPECT_EQ(holding(lines, "Corvane's HUD (subtitles, text box, phone, notices)").size(), c.hudLines);
    std::vector<std::string> voices = holding(lines, "NPC voices: ");
    ASSERT_EQ(voices.size(), c.voices);
    if (c.voices) {
      EXPECT_NE(voices[0].find(c.voiceWords), std::string::npos) << voices[0];
    }
  }
  // These read the state left by the last case, where all four flags are on. The web reply carries
  // kit and phone, but not hud and aud.
  EXPECT_TRUE(portOf<speech::UiPort>()->scriptPlaysSounds());
  EXPECT_TRUE(gameSettingsPageOn());
  web::Routes routes = web::buildRouteTable();
  web::Request request = web::Request::make("GET", "/api/apps", "");
  web::Reply reply;
  routes.dispatch(request, reply);
  EXPECT_EQ(Json::parse(reply.body()), (Json{{"seen", true}, {"kit", true}, {"phone", true}}));
}

// The models are the same at both rounds, so the second sending can come only from the hello. The
// last part repeats the wait and the tick without a hello and expects silence.
TEST_F(GameApps, EveryHelloSendsBothModelsAgain) {
  for (int hello = 0; hello < 2; ++hello) {
    handleGameLine(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})");
    playOn(2s);
    hudTick();
    std::vector<std::string> lines = sent();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "APPSET\t" + gsModel()), 1) << hello;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "APPPHONE\t"), 1) << hello;
  }
  playOn(2s);
  hudTick();
  EXPECT_TRUE(sentOf("APPSET").empty()) << "the same model is not sent again";
  EXPECT_TRUE(sentOf("APPPHONE").empty());
}

// The page model of the default configuration against tests/program/ui/golden/settings_page.txt
// (written anew with CORVANE_UPDATE_GOLDEN=1).
TEST_F(GameApps, TheSettingsPageModelOfTheDefaultConfiguration) {
  // The configuration is loaded from a new, empty folder, so the model shows the defaults.
  corvane::test::TempFolder fresh{"settings-page"};
  loadConfig(fresh.path());
  std::string model = gsModel();
  std::filesystem::path file = corvane::test::testsRoot() / "program/ui/golden/settings_page.txt";
  // Writing comes before the comparison, so an update run compares the model with the file it has
  // just written. The stream is a temporary that closes at the end of the statement, which puts
  // the bytes on disk before they are read back.
  if (std::getenv("CORVANE_UPDATE_GOLDEN")) std::ofstream(file, std::ios::binary) << model;
  EXPECT_EQ(model, corvane::test::readFile(file));
  std::vector<std::string> rows = split(model, '\x1d');
  // All items here have the same 11 fields and rows[0] is already a setting, so they are split
  // directly instead of through rowsOf, which would drop the first.
  ASSERT_EQ(rows.size(), 21u);
  for (const auto& row : rows) EXPECT_EQ(split(row, '\x1f').size(), 11u) << row;
  updateConfig([](Config& c) {
    c.SubtitleMode = "native";
    c.NearbyRadius = 16;
    c.Volume = 0.85;
  });
  rows = split(gsModel(), '\x1d');
  // Field 4 holds the current value in the page's own words: the stored "native" appears as
  // "overhead", and 0.85 keeps both decimals. Rows are found by position, so a setting added
  // further up shifts these indexes.
  EXPECT_EQ(split(rows[0], '\x1f')[4], "1");
  EXPECT_EQ(split(rows[2], '\x1f')[4], "overhead");
  EXPECT_EQ(split(rows[4], '\x1f')[4], "16");
  EXPECT_EQ(split(rows[8], '\x1f')[4], "0.85");
  EXPECT_EQ(split(rows[8], '\x1f')[9], "0.1");
}

TEST_F(GameApps, ChangesFromTheSettingsPageAreCheckedStoredAndNotSentBack) {
  struct Case {
    std::string event;
    std::function<std::string(const Config&)> read;
    std::string want;
    bool logs;
  };
  auto radius = [](const Config& c) { return fmt::format("{}", c.NearbyRadius); };
  auto volume = [](const Config& c) { return fmt::format("{}", c.Volume); };
  auto formation = [](const Config& c) { return c.Formation; };
  // The cases share one configuration, so a rejected value is expected to leave what an earlier
  // case stored. Numbers out of range are clamped and still logged (55 becomes 40, -1 becomes 0),
  // while abc, NaN and inf change nothing. Blanks round the key and the value are dropped. Choices
  // must match in case: "Wedge" is refused, "wedge" accepted, and "TRUE" switches subtitles off
  // because it is not exactly "true".
  const Case cases[] = {
      {"s=nearby_radius=55", radius, "40", true},
      {"s=nearby_radius=abc", radius, "40", false},
      {"s=nearby_radius=NaN", radius, "40", false},
      {"s=nearby_radius=inf", radius, "40", false},
      {"s= nearby_radius = 7 ", radius, "7", true},
      {"s=volume=-1", volume, "0", true},
      {"s=subtitles=TRUE", [](const Config& c) { return std::string(c.Subtitles ? "on" : "off"); }, "off", true},
      {"s=subtitles=true", [](const Config& c) { return std::string(c.Subtitles ? "on" : "off"); }, "on", true},
      {"s=formation=Wedge", formation, "", false},
      {"s=formation=wedge", formation, "wedge", true},
      {"s=hearing_radius=3", [](const Config& c) { return fmt::format("{}", c.HearingRadius); }, "30", false},
      {"s=formation", formation, "wedge", false},
      {"x=formation=line", formation, "wedge", false},
      // Split at the first "=": the key is subtitles, the value "a=b" (not "1" or "true": off).
      {"s=subtitles=a=b", [](const Config& c) { return std::string(c.Subtitles ? "on" : "off"); }, "off", true},
  };
  for (const Case& c : cases) {
    (void)logged("");
    appEvent(c.event);
    EXPECT_EQ(c.read(*C()), c.want) << c.event;
    EXPECT_EQ(logged("setting from the game's Corvane page: ").size(), c.logs ? 1u : 0u) << c.event;
  }
  // The page already shows the chosen value: the next sync sends nothing.
  playOn(2s);
  // This sync carries the changes made by the cases above; its lines are thrown away so that the
  // next check sees only the effect of the new event.
  hudTick();
  (void)sent();
  appEvent("s=nearby_radius=12");
  playOn(2s);
  hudTick();
  EXPECT_TRUE(sentOf("APPSET").empty());
  updateConfig([](Config& config) { config.NearbyRadius = 20; });  // a change from elsewhere reaches the page
  playOn(2s);
  hudTick();
  EXPECT_EQ(sentOf("APPSET").size(), 1u);

  // Switching the AI off from the page has a second effect besides the stored value: a notice to
  // the player.
  appEvent("s=ai_on=0");
  EXPECT_FALSE(C()->AIOn);
  bool toast = false;
  for (const auto& line : sentOf("UI"))
    toast = toast || line.find("Corvane AI off: no AI calls until you switch it back on") != std::string::npos;
  EXPECT_TRUE(toast);
}

}  // namespace
}  // namespace corvane::ui::test
