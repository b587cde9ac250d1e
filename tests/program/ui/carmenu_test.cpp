// The car controls menu in the HUD: opened by the plug-in's "radiomenu" line, offered every key first
// through the key order, drawn into the frame, and its choices sent to the plug-in as VEHCTL.
#include <gtest/gtest.h>

#include <thread>

#include "program/link/link_server.h"
#include "program/ui/pages.h"
#include "program/vehicles/carmenu.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/ui/ui_fixture.h"

namespace corvane::ui::test {
namespace {

// These are Windows virtual-key codes.
constexpr int kUp = 38, kDown = 40, kEnter = 13, kEsc = 27, kBack = 8, kF3 = 114, kN = 78;

class CarMenu : public UiTest {
 protected:
  // The client plays the plug-in's end of the pipe. The link has to be serving it before a test
  // presses keys, or a VEHCTL line would have nobody to go to. The microphone is plugged in so
  // that an empty push-to-talk record means something.
  void SetUp() override {
    UiTest::SetUp();
    // The thread gets its own copy of the pipe name and does not read the fixture's member.
    link_ = std::jthread([name = pipe_](std::stop_token stop) { runGameLink(stop, name); });
    ASSERT_TRUE(client_.connect(pipe_));
    ASSERT_TRUE(client_.awaitServed());
    ptt.plugIn();
  }
  void TearDown() override {
    vehicles::closeCarMenu();
    // A jthread would stop and join by itself when destroyed, but that comes after
    // UiTest::TearDown. Doing it here ends the link before the base fixture is taken down.
    link_.request_stop();
    link_.join();
    UiTest::TearDown();
  }
  void open(int stations, int playing) {
    // Doubled braces are how fmt writes a single one. The playing station counts from 0, and -1
    // means that the radio is off.
    handleGameLine(fmt::format(R"({{"t":"radiomenu","n":{},"i":{}}})", stations, playing));
  }
  // The VEHCTL lines sent since the last read.
  std::vector<std::string> vehctl() {
    std::vector<std::string> out;
    client_.readQueued(std::chrono::milliseconds(50), [&](const std::string& line) {
      // Other lines may share the pipe, so only the VEHCTL ones are kept.
      if (line.starts_with("VEHCTL")) out.push_back(line);
    });
    return out;
  }

  std::string pipe_ = corvane::test::uniquePipeName();
  std::jthread link_;
  corvane::test::RawClient client_;
  Microphone ptt;
};

// Rows 0 to 3 are windows and lights, and the stations follow from row 4. The number sent is the
// count of steps forward from the playing station, wrapping round: from station 3 to 6 is 3, and
// from 3 back to 2 is 7 of 8. With the radio off, station 1 is one step away. No steps means no
// line.
TEST_F(CarMenu, TheChosenRowGoesToThePlugIn) {
  struct Case {
    const char* name;
    int stations, playing;
    std::vector<int> keys;
    std::vector<std::string> sent;
  } cases[] = {
      {"StationSixFromThree", 8, 2, {kDown, kDown, kDown, kEnter}, {"VEHCTL\tradio_set\t3"}},
      {"StationTwoFromThree", 8, 2, {kUp, kEnter}, {"VEHCTL\tradio_set\t7"}},
      {"TheStationPlaying", 8, 2, {kEnter}, {}},
      {"StationOneFromOff", 8, -1, {kDown, kDown, kDown, kDown, kEnter}, {"VEHCTL\tradio_set\t1"}},
      {"TheLastStationFromOff", 8, -1, {kUp, kEnter}, {"VEHCTL\tradio_set\t8"}},
      {"WindowsDown", 8, -1, {kEnter}, {"VEHCTL\twindows_down"}},
      {"LightsOff", 8, -1, {kDown, kDown, kDown, kEnter}, {"VEHCTL\tlights_off"}},
      {"DownOnTheLastRowWraps", 8, 7, {kDown, kDown, kEnter}, {"VEHCTL\twindows_up"}},
      {"NoStations", 0, -1, {kUp, kEnter}, {}},
      {"EscapeSendsNothing", 8, 2, {kDown, kEsc}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.stations, c.playing);
    for (int k : c.keys) press(k);
    // Each case ends in Enter or Escape, and both close the menu even when nothing is sent.
    EXPECT_FALSE(vehicles::carMenuIsOn());
    EXPECT_EQ(vehctl(), c.sent);
  }
}

TEST_F(CarMenu, OpensOnThePlayingStationAndTakesEveryKeyWhileOpen) {
  open(8, 2);
  // Station index 2 comes after the four fixed rows, so it is row 6.
  EXPECT_EQ(vehicles::carMenuRows()[6], "Radio: station 3 (playing)");
  EXPECT_EQ(vehicles::carMenuCursor(), 6);
  press(kF3);
  press(kN);
  EXPECT_FALSE(menuOpen()) << "the menu key went to the car menu";
  EXPECT_TRUE(ptt.entries().empty()) << "push-to-talk went to the car menu";
  EXPECT_TRUE(vehicles::carMenuIsOn());
  press(kBack);
  EXPECT_FALSE(vehicles::carMenuIsOn());
  // The same key opens the main menu once the car menu is closed, which shows that it was held
  // back before.
  press(kF3);
  EXPECT_TRUE(menuOpen());
}

TEST_F(CarMenu, IsDrawnIntoTheFrameWhileOpen) {
  EXPECT_TRUE(frameLines().empty());
  open(0, -1);
  press(kDown);
  // The rows are 0.032 apart, and the panel is 5 * 0.032 + 0.01 = 0.17 high. The highlight comes
  // just before the text of the second row, where the Down key moved it, so that the text is drawn
  // over it.
  EXPECT_EQ(frameLines(), (std::vector<std::string>{
                              "R\t0.3700\t0.2800\t0.2600\t0.0340\t0E1117F2",
                              "T\t0.3820\t0.2870\t0.0220\t5DE0C9FF\t0\tCar controls",
                              "R\t0.3700\t0.3180\t0.2600\t0.1700\t0E1117D8",
                              "T\t0.3840\t0.3300\t0.0190\tECEEF2FF\t0\tWindows: roll down",
                              "R\t0.3740\t0.3550\t0.2520\t0.0280\t2B3644F2",
                              "T\t0.3840\t0.3620\t0.0190\tECEEF2FF\t0\tWindows: roll up",
                              "T\t0.3840\t0.3940\t0.0190\tECEEF2FF\t0\tLights: on",
                              "T\t0.3840\t0.4260\t0.0190\tECEEF2FF\t0\tLights: off",
                              "T\t0.3840\t0.4580\t0.0190\tECEEF2FF\t0\tRadio: (no stations found)",
                              "R\t0.3700\t0.4940\t0.2600\t0.0260\t0E1117C0",
                              "T\t0.3820\t0.4990\t0.0160\t9CA3AFFF\t0\tUp/Down: choose  -  Enter: apply  -  Esc: close",
                          }));
  press(kEsc);
  EXPECT_TRUE(frameLines().empty());
}

}  // namespace
}  // namespace corvane::ui::test
