// The overlay's portable core: the draw-list parser, the compositor's arithmetic and runs (against a
// surface that records what the font engine is asked), the picture cache, and the show/hide/throttle
// state machine against a fake window system on the injected clock.
#include <gtest/gtest.h>

#include <map>

#include "program/link/game_state.h"
#include "program/ui/overlay.h"
#include "program/ui/overlay_draw.h"
#include "program/ui/overlay_loop.h"
#include "tests/program/ui/ui_fixture.h"

namespace corvane::ui::test {
namespace {

using platform::OverlayFace;

// Seven lines go in and three come out. An unknown command, a blank line and a T line without text
// are dropped, while an R line without a colour and a T line with an unreadable y are kept with
// zeros.
TEST(OverlayParse, SkipsMalformedLinesAndReadsBadNumbersAsZero) {
  auto cmds = parseFrame("RR\t0\t0\t1\t1\tFFFFFFFF\n"
                         "R\t0.1\t0.2\t0.3\t0.4\n"
                         "T\t0.1\t0.2\t0.02\tFFFFFFFF\t1\n"
                         "T\t0.5\tx\t0.02\tFFFFFFFF\t7\ta\tb\tc\n"
                         "\n"
                         "Q\t1\n"
                         "I\t0\t0\t0.1\t0\t180\tC:\\a b\tc.png\n");
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].t, 'R');
  EXPECT_DOUBLE_EQ(cmds[0].h, 0.4);
  EXPECT_EQ(cmds[0].rgba, 0u) << "an R line without a colour draws nothing";
  EXPECT_EQ(cmds[1].t, 'T');
  EXPECT_DOUBLE_EQ(cmds[1].y, 0);
  // The alignment is kept as read; the parser does not hold it to the values 0, 1 and 2 that the
  // drawing tests use.
  EXPECT_EQ(cmds[1].align, 7);
  EXPECT_EQ(cmds[1].text, "a b c");
  // The alpha is read as hexadecimal and its low byte kept: 180 is 0x180, which leaves 0x80 behind
  // a white colour.
  EXPECT_EQ(cmds[2].rgba, 0xFFFFFF80u);
  // Tabs inside the last field become spaces, in a path just as in a text.
  EXPECT_EQ(cmds[2].text, "C:\\a b c.png");
}

// Keys are numbered in the order they first appear, and that number picks the entry in the anchor
// report, so the order of the lines matters. The fourth line has no text and is dropped.
TEST(OverlayParse, ALinesShareOneAnchorEntryPerKey) {
  auto cmds = parseFrame("A\tK1\t1.15\t-0.02\t0.02\tFFFFFFFF\tone\nA\tK1\t1.15\t-0.04\t0.02\tFFFFFFFF\ttwo\n"
                         "A\tK2\t1.15\t-0.02\t0.02\tFFFFFFFF\tthree\nA\tK1\t1\t0\t0.02\tFF\n");
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].anchor, 0);
  EXPECT_EQ(cmds[1].anchor, 0);
  EXPECT_EQ(cmds[2].anchor, 1);
  // Lines that share an anchor keep their own offsets.
  EXPECT_DOUBLE_EQ(cmds[1].dy, -0.04);
}

TEST(OverlayBlend, IsThePremultipliedSourceOverInIntegers) {
  std::uint32_t pixels[1] = {0};
  // The values after the index are red, green, blue, alpha and coverage. Here f = 128 * 255 / 255
  // = 128, so alpha and red both become 128, or 0x80.
  blend(pixels, 0, 255, 0, 0, 128, 255);
  EXPECT_EQ(pixels[0], 0x80800000u);
  blend(pixels, 0, 0, 0, 255, 255, 128);
  // f = 128, inv = 127: A = 128 + 128 * 127 / 255 = 191, R = 128 * 127 / 255 = 63, B = 255 * 128 / 255 = 128.
  EXPECT_EQ(pixels[0], 0xBF3F0080u);
  // 1 * 200 / 255 rounds down to 0.
  blend(pixels, 0, 10, 20, 30, 1, 200);  // f = 0: untouched
  EXPECT_EQ(pixels[0], 0xBF3F0080u);
}

// A surface whose font engine paints each run as a solid box of 10 px a character and records the runs.
class RecordingSurface final : public platform::OverlaySurface {
 public:
  // main is declared before maskWords, so its size is ready when maskWords is built from it.
  RecordingSurface(int w, int h) : main(std::size_t(w) * h), maskWords(main.size()) {
    width_ = w;
    height_ = h;
    // The base class draws through raw pointers into the two vectors, so neither may be resized
    // while the surface lives.
    pixels_ = main.data();
    mask_ = maskWords.data();
  }
  // Runs are recorded when they are measured, not when they are drawn, so their list follows the
  // order of measuring.
  platform::TextExtent measure(std::u16string_view text, int px, OverlayFace face) override {
    runs.push_back({std::u16string(text), face, px});
    // The width counts UTF-16 units: a character that needs a surrogate pair is 20 px wide.
    return {static_cast<int>(text.size()) * 10, px};
  }
  // Fills the box in the mask only, cut to the surface's edges so that text hanging over a side
  // writes nothing outside. 0xFF00 stands for full coverage.
  void drawText(std::u16string_view text, int px, OverlayFace, int x, int y) override {
    for (int row = std::max(y, 0); row < std::min(y + px, height_); ++row)
      for (int col = std::max(x, 0); col < std::min(x + static_cast<int>(text.size()) * 10, width_); ++col)
        mask_[std::size_t(row) * width_ + col] = 0xFF00;
  }
  // Reads the finished picture, not the mask; x and y must lie on the surface.
  std::uint32_t at(int x, int y) const { return main[std::size_t(y) * width_ + x]; }

  struct Run {
    std::u16string text;
    OverlayFace face;
    int px;
  };
  std::vector<Run> runs;
  std::vector<std::uint32_t> main, maskWords;
};

// Draws the text as one white, left-aligned T line, 0.1 * 100 = 10 px high, and returns how it was
// split. Pixels play no part here.
std::vector<std::pair<std::u16string, OverlayFace>> runsFor(std::string_view text) {
  RecordingSurface surface(200, 100);
  renderOverlay(surface, parseFrame("T\t0\t0\t0.1\tFFFFFFFF\t0\t" + std::string(text)), {});
  std::vector<std::pair<std::u16string, OverlayFace>> out;
  for (const auto& r : surface.runs) out.emplace_back(r.text, r.face);
  return out;
}

TEST(OverlayRuns, StarsMakeRoleplayRunsAndEmojiTheirOwnFace) {
  using R = std::vector<std::pair<std::u16string, OverlayFace>>;
  // The stars mark the run and are not drawn themselves.
  EXPECT_EQ(runsFor("*waves* hi"), (R{{u"waves", OverlayFace::Italic}, {u" hi", OverlayFace::Regular}}));
  EXPECT_EQ(runsFor("a*b"), (R{{u"ab", OverlayFace::Regular}})) << "a star with no later star is dropped";
  EXPECT_EQ(runsFor("\x02*x*"), (R{{u"*x*", OverlayFace::Regular}})) << "U+0002 keeps the stars";
  // Neighbouring characters of the same face share one run, and the accented letter goes back to
  // the regular face.
  EXPECT_EQ(runsFor("\u00a9\u2191\u00e9"),
            (R{{u"\u00a9\u2191", OverlayFace::Emoji}, {u"\u00e9", OverlayFace::Regular}}));
  // A variation selector after a plain letter does not start an emoji run.
  EXPECT_EQ(runsFor("a\uFE0Fb"), (R{{u"a\uFE0Fb", OverlayFace::Regular}}));
  EXPECT_EQ(runsFor("\U0001F600!"), (R{{u"\U0001F600", OverlayFace::Emoji}, {u"!", OverlayFace::Regular}}));
  EXPECT_TRUE(runsFor("   ").empty()) << "a blank text draws nothing";
}

TEST(OverlayText, RoleplayRunsArePinkUnlessTheTextIsDark) {
  RecordingSurface surface(400, 100);
  // 20 px letters at y 0; "ab" left at x 0 in white, "*cd*" at x 200 in the shadow colour.
  renderOverlay(surface, parseFrame("T\t0\t0\t0.2\tFFFFFFFF\t0\tab*cd*\nT\t0.5\t0\t0.2\t000000A8\t0\t*cd*\n"), {});
  // Frame colours are written RRGGBBAA but pixels are held as AARRGGBB, so 000000A8 comes out as
  // 0xA8000000.
  EXPECT_EQ(surface.at(5, 10), 0xFFFFFFFFu) << "plain text keeps its colour";
  // "ab" takes 20 px, so x 25 falls in the "c" of the roleplay run.
  EXPECT_EQ(surface.at(25, 10), 0xFFF7B2D2u) << "roleplay in a light text turns pink";
  EXPECT_EQ(surface.at(205, 10), 0xA8000000u) << "the shadow stays black";
}

TEST(OverlayText, AlignmentUsesTheMeasuredWidth) {
  RecordingSurface surface(400, 100);
  renderOverlay(surface, parseFrame("T\t0.5\t0\t0.2\tFFFFFFFF\t1\tab\nT\t1\t0.5\t0.2\tFFFFFFFF\t2\tab\n"), {});
  // Two letters are 20 px wide. Centred on 0.5 * 400 = 200 they cover 190 to 209, and
  // right-aligned at 400 they cover 380 to 399. Both edges are checked from inside and outside.
  EXPECT_EQ(surface.at(189, 10), 0u);
  EXPECT_EQ(surface.at(190, 10), 0xFFFFFFFFu);
  EXPECT_EQ(surface.at(209, 10), 0xFFFFFFFFu);
  EXPECT_EQ(surface.at(210, 10), 0u);
  EXPECT_EQ(surface.at(380, 60), 0xFFFFFFFFu);
  EXPECT_EQ(surface.at(379, 60), 0u);
}

TEST(OverlayText, AnchoredTextNeedsAVisibleEntryAndFades) {
  RecordingSurface surface(400, 100);
  auto cmds = parseFrame("A\tK1\t1.15\t0\t0.2\tFFFFFFFF\tab\nA\tK2\t1.15\t0\t0.2\tFFFFFFFF\tab\n");
  // An entry holds visible, x, y and fade. K1 takes the first, at x 0.25 * 400 = 100 and y 0.1 *
  // 100 = 10, so row 15 lies inside its 20 px text. K2 takes the second, which is not visible.
  renderOverlay(surface, cmds, {{1, 0.25, 0.1, 0.5}, {0, 0.75, 0.1, 1}});
  // The shadow (alpha 88) at (x + 0.0011, y + 0.0016), the text at alpha 127 over it.
  EXPECT_EQ(surface.at(100, 15) >> 24, 127u + 88u * 128u / 255u);
  EXPECT_EQ(surface.at(300, 15), 0u) << "an entry with visible 0 draws nothing";
  // A fresh surface, so that nothing from the first drawing can be mistaken for this one.
  RecordingSurface none(400, 100);
  renderOverlay(none, cmds, {});
  EXPECT_EQ(none.at(100, 15), 0u) << "no entry: no anchored text";
}

class OverlayImage : public UiTest {};

TEST_F(OverlayImage, HeightZeroKeepsTheAspectAndAlphaScales) {
  // Twice as wide as high, solid white and opaque, so each pixel drawn shows just the effect of
  // the alpha.
  platform::Image picture{4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 255)};
  auto path = folder / "card.png";
  ASSERT_TRUE(platform::writePngFile(path, picture));
  RecordingSurface surface(100, 100);
  renderOverlay(surface, parseFrame("I\t0.1\t0.1\t0.4\t0\t80\t" + path.string() + "\n"), {});
  // The pixels are premultiplied: white at alpha 0x80 has 0x80 in all four bytes. The picture
  // starts at 10, 10 and is 0.4 * 100 = 40 px wide and 40 * 2 / 4 = 20 px high.
  EXPECT_EQ(surface.at(10, 10), 0x80808080u);
  EXPECT_EQ(surface.at(49, 29), 0x80808080u);
  EXPECT_EQ(surface.at(49, 30), 0u) << "40 px wide makes 20 px high";
  EXPECT_EQ(surface.at(50, 10), 0u);
}

// Mended: a picture that failed to load is read again once its file changes.
TEST_F(OverlayImage, APictureWrittenAfterAFailedReadShows) {
  auto path = (folder / "late.png").string();
  EXPECT_EQ(ovImage(path), nullptr);
  // The second call comes after a failure is already known, and it must not stop the read that
  // follows the write.
  EXPECT_EQ(ovImage(path), nullptr);
  ASSERT_TRUE(platform::writePngFile(path, platform::Image{2, 2, std::vector<std::uint8_t>(16, 200)}));
  auto picture = ovImage(path);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width, 2);
  corvane::test::writeFile(path, "not a picture any more");
  // The same pointer comes back although the file no longer holds a picture, so the loaded one was
  // not read again.
  EXPECT_EQ(ovImage(path), picture) << "a picture that loaded stays cached";
}

// A window system of the test's making: the game's window, what is in front, sizes, and what the
// overlay did to its own window.
class FakeWindow final : public platform::OverlayWindow {
 public:
  // A window of its own, different from the game's 99, so a test can put either in front.
  std::uintptr_t handle() const override { return 7; }
  void pump() override {}
  std::uintptr_t foreground() const override { return front; }
  bool minimised(std::uintptr_t) const override { return iconic; }
  // The area is written only for the game's window; any other leaves the output as it was.
  bool clientArea(std::uintptr_t window, platform::ClientArea& out) const override {
    if (window != game) return false;
    out = area;
    return true;
  }
  std::uintptr_t findGameWindow(std::int64_t pid) const override {
    // Counted even when the search finds nothing. The method is const, hence the mutable counter.
    ++searches;
    return pid == 4242 ? game : 0;
  }
  void hide() override { events.push_back("hide"); }
  void showOnTop() override { events.push_back("show"); }
  // The width comes from the place given and the height from the surface, so the text shows
  // whether both follow a change of size.
  void present(platform::OverlaySurface& surface, const platform::ClientArea& at) override {
    events.push_back("present " + std::to_string(at.width) + "x" + std::to_string(surface.height()));
  }

  std::uintptr_t game = 99, front = 99;
  bool iconic = false;
  platform::ClientArea area{10, 20, 640, 360};
  mutable int searches = 0;
  std::vector<std::string> events;
};

class OverlayStates : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    program.setGamePid(4242);
  }
  FakeWindow window;
  // Declared after the window because it is built on it: the window has to exist first and be
  // destroyed last. The factory hands the loop recording surfaces in place of real ones.
  OverlayLoop loop{window, [](int w, int h) { return std::make_unique<RecordingSurface>(w, h); }};
  // The clock moves before the cycle, so the cycle sees the whole step as elapsed time.
  void step(Duration d = 16ms) {
    testClock().advance(d);
    loop.cycle();
  }
  // Empties the list as it returns it, so each check sees only the events since the last one.
  std::vector<std::string> take() { return std::exchange(window.events, {}); }
};

TEST_F(OverlayStates, NothingShowsBeforeAFrameOrAGame) {
  step();
  EXPECT_TRUE(take().empty());
  overlaySetFrame("R\t0\t0\t1\t1\tFFFFFFFF\n");
  program.setGamePid(0);
  step();
  EXPECT_TRUE(take().empty());
  program.setGamePid(4242);
  step();
  // The picture is presented before the window is shown, so it never appears without content.
  EXPECT_EQ(take(), (std::vector<std::string>{"present 640x360", "show"}));
  EXPECT_TRUE(loop.shown());
}

TEST_F(OverlayStates, RedrawsAtMostEveryThirtyThreeMillisecondsWhileThePlaceHolds) {
  overlaySetFrame("R\t0\t0\t1\t1\tFFFFFFFF\n");
  step();
  take();
  overlaySetFrame("R\t0\t0\t1\t1\t00FF00FF\n");
  step(16ms);
  EXPECT_TRUE(take().empty()) << "16 ms after the last draw";
  // 16 + 17 = 33 ms since the last draw, which is just enough.
  step(17ms);
  EXPECT_EQ(take(), (std::vector<std::string>{"present 640x360"}));
  step(40ms);
  EXPECT_TRUE(take().empty()) << "nothing changed";
  // Only the place differs here; the frame is the same as in the step before, which drew nothing.
  window.area.x = 30;
  step(16ms);
  EXPECT_EQ(take(), (std::vector<std::string>{"present 640x360"})) << "a move redraws at once";
  window.area.width = 800;
  step(16ms);
  EXPECT_EQ(take(), (std::vector<std::string>{"present 800x360"}));
}

TEST_F(OverlayStates, AnEmptyFrameLeavesThePictureForHalfASecond) {
  overlaySetFrame("R\t0\t0\t1\t1\tFFFFFFFF\n");
  step();
  overlaySetFrame("");
  take();
  // The empty frame is drawn like any other once the redraw time has passed, and the window stays
  // up.
  step(40ms);
  EXPECT_EQ(take(), (std::vector<std::string>{"present 640x360"}));
  step(400ms);
  EXPECT_TRUE(take().empty());
  // 540 ms after the empty frame was set, past the half second; the step before stood at 440 ms.
  step(100ms);
  EXPECT_EQ(take(), (std::vector<std::string>{"hide"}));
  EXPECT_FALSE(loop.shown());
}

TEST_F(OverlayStates, HidesBehindAnotherWindowWhenMinimisedAndWhenPaused) {
  overlaySetFrame("T\t0\t0\t0.1\tFFFFFFFF\t0\thi\n");
  step();
  take();
  // 5 is neither the game's window nor the overlay's.
  window.front = 5;
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"hide"}));
  window.front = 7;  // the overlay itself in front counts as the game
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"present 640x360", "show"})) << "back within one cycle";
  window.iconic = true;
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"hide"}));
  window.iconic = false;
  step();
  take();
  markHello(1794606036, 65792);
  auto snap = [](int gt) {
    handleGameLine(corvane::test::SnapshotLine()
                       .ms(gt)
                       .gameTimer(gt)
                       .focused()
                       .player(corvane::test::SnapPlayer().at(0, 0, 0))
                       .people()
                       .line());
  };
  // The game timer moves from 1 to 2 and then stands at 2 while 1600 ms pass on the clock. A
  // snapshot still arrives, but the standing timer makes the state paused.
  snap(1);
  snap(2);
  testClock().advance(1600ms);
  snap(2);
  // Must hold first, or the hide below could have another cause.
  ASSERT_EQ(gameState(), kPaused);
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"hide"}));
}

TEST_F(OverlayStates, AGameWindowUnderSixtyFourPixelsDrawsNothingAndKeepsItsState) {
  overlaySetFrame("R\t0\t0\t1\t1\tFFFFFFFF\n");
  step();
  take();
  // One pixel under the limit in height alone is enough. The new frame is neither drawn nor does
  // it hide the window.
  window.area.height = 63;
  overlaySetFrame("R\t0\t0\t1\t1\t00FF00FF\n");
  step(50ms);
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(loop.shown());
}

TEST_F(OverlayStates, TheGameWindowIsSearchedAtMostEveryTwoSeconds) {
  overlaySetFrame("R\t0\t0\t1\t1\tFFFFFFFF\n");
  // The first step searches at 16 ms, and the other 99 end at 1600 ms, still within two seconds of
  // it. The 500 ms step reaches 2100 ms and allows the second search.
  for (int i = 0; i < 100; ++i) step(16ms);
  EXPECT_EQ(window.searches, 1);
  step(500ms);
  EXPECT_EQ(window.searches, 2);
}

TEST_F(OverlayStates, ANewFrameKeepsTheLastAnchorsUntilTheNextReport) {
  // Set before the frame on purpose: taking in a new frame must not clear the anchors.
  overlaySetAnchors({{1, 0.5, 0.5, 1}});
  overlaySetFrame("A\tK1\t1.15\t0\t0.1\tFFFFFFFF\tab\n");
  step();
  // The cast holds because the fixture's factory makes only recording surfaces. The pointer is
  // used again after the next step, during which the window keeps its size.
  auto* surface = static_cast<RecordingSurface*>(loop.surface());
  // The anchor is at 0.5 * 640 = 320 and 0.5 * 360 = 180, and the text is 36 px high, so row 190
  // is inside it.
  EXPECT_NE(surface->at(320, 190), 0u);
  overlaySetAnchors({});
  step(40ms);
  EXPECT_EQ(surface->at(320, 190), 0u) << "an empty report hides anchored text";
}

TEST_F(OverlayStates, ThePluginsAnchorReportReachesTheOverlay) {
  // Each inner list is visible, x, y and fade, in the order of the overlay's anchor entry.
  handleGameLine(R"({"t":"anch","a":[[1,0.25,0.5,0.75],[0,0.5,0.5,1]]})");
  {
    // This lock ends with its block, before the next message is handled, since handling a report
    // works on the same shared state.
    std::lock_guard lock(overlayShared().mutex);
    ASSERT_EQ(overlayShared().anchors->size(), 2u);
    EXPECT_DOUBLE_EQ((*overlayShared().anchors)[0].fade, 0.75);
    EXPECT_TRUE(overlayShared().dirty);
  }
  handleGameLine(R"({"t":"anch","a":"not a list"})");
  std::lock_guard lock(overlayShared().mutex);
  EXPECT_EQ(overlayShared().anchors->size(), 2u) << "a report that does not decode is dropped";
}

}  // namespace
}  // namespace corvane::ui::test
