// The HUD loop on the injected clock, seen from the plug-in's end of the real pipe: a frame leaves only
// when its hash changed, wake-ups during a render collapse into one more, uiResend sends it again, the
// overlay gets an empty frame while the game draws the HUD, and a frame the full queue cut is sent again.
#include "program/ui/hud_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "program/config/config.h"
#include "program/link/link_server.h"
#include "program/phone/store.h"
#include "program/ui/overlay.h"
#include "program/ui/pages.h"
#include "program/ui/subtitles.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/ui/ui_fixture.h"

namespace corvane::ui::test {
namespace {

class HudLoop : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    link_ = std::jthread([name = pipe_](std::stop_token stop) { runGameLink(stop, name); });
  }
  void TearDown() override {
    if (hud_.joinable()) {
      hud_.request_stop();
      hud_.join();
    }
    link_.request_stop();
    link_.join();
    UiTest::TearDown();
  }

  void connect() {
    ASSERT_TRUE(client_.connect(pipe_));
    ASSERT_TRUE(client_.awaitServed());
  }
  void startLoop() {
    hud_ = std::jthread([this](std::stop_token stop) {
      loopThread_.store(std::this_thread::get_id());
      runUI(stop);
    });
    ASSERT_TRUE(waitUntil([&] { return parked(); }));
  }
  bool parked() {
    std::thread::id id = loopThread_.load();
    return id != std::thread::id() && testClock().parked(id) && hudWake().kick.size() == 0;
  }
  std::uint64_t renders() { return hudWake().renders.load(); }
  // Wakes the loop (or moves the clock by d) and waits until it has rendered and waits again.
  void settle(std::uint64_t before) {
    ASSERT_TRUE(waitUntil([&] { return renders() > before && parked(); }));
  }
  // Runs what wakes the loop, then waits for its render.
  void woken(const std::function<void()>& wake) {
    auto before = renders();
    wake();
    settle(before);
  }
  void kick() {
    woken([] { uiDirty(); });
  }
  void tick(Duration d = 250ms) {
    woken([d] { testClock().advance(d); });
  }
  // Every command line queued for the pipe since the last read.
  std::vector<std::string> sent() {
    std::vector<std::string> lines;
    client_.readQueued(std::chrono::milliseconds(30), [&](const std::string& line) { lines.push_back(line); });
    return lines;
  }
  // The frame lines among them: the apps' settings page goes on a timer of its own, so whether it lands
  // in a read depends on where the clock stands, not on the frame.
  std::vector<std::string> frameLines() {
    std::vector<std::string> lines = sent();
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("APPSET\t"); });
    return lines;
  }
  static int framesIn(const std::vector<std::string>& lines) {
    int n = 0;
    for (const auto& line : lines) n += line == "FRAME";
    return n;
  }

  std::string pipe_ = corvane::test::uniquePipeName();
  std::jthread link_;
  std::jthread hud_;
  std::atomic<std::thread::id> loopThread_{};
  corvane::test::RawClient client_;
};

TEST_F(HudLoop, AnIdleHudSendsOneEmptyFrameThenNothing) {
  connect();
  startLoop();
  kick();
  for (int i = 0; i < 8; ++i) tick();
  // Besides the frame, the apps' sync offers the game's settings page once (it has not changed since).
  std::vector<std::string> lines = sent();
  std::vector<std::string> frames, pages;
  for (const auto& line : lines) (line.starts_with("APPSET\t") ? pages : frames).push_back(line);
  EXPECT_EQ(frames, (std::vector<std::string>{"FRAME", "END"}));
  EXPECT_EQ(pages.size(), 1u);
  EXPECT_EQ(uiState().lastFrameHash, fnv1a64(""));
  EXPECT_EQ(fnv1a64(""), 14695981039346656037ull);
}

TEST_F(HudLoop, WakeUpsDuringARenderGiveExactlyOneMore) {
  startLoop();
  auto before = renders();
  {
    // Another task holds the UI lock: the loop has taken the wake-up and waits in its render while five
    // more arrive.
    std::unique_lock lock(uiState().mutex);
    uiDirty();
    ASSERT_TRUE(waitUntil([&] { return hudWake().kick.size() == 0; }));
    for (int i = 0; i < 5; ++i) uiDirty();
    EXPECT_EQ(renders(), before);
  }
  ASSERT_TRUE(waitUntil([&] { return renders() >= before + 2 && parked(); }));
  EXPECT_EQ(renders(), before + 2);
}

TEST_F(HudLoop, TheAreasBelowWakeTheLoop) {
  startLoop();
  struct Case {
    const char* what;
    std::function<void()> wake;
  } cases[] = {
      {"a settings change", [] { updateConfig([](Config& c) { c.HearingRadius += 1; }); }},
      {"a person starts typing on the phone", [] { phone::typingStarted("nobody"); }},
      {"and stops", [] { phone::typingEnded("nobody"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    woken(c.wake);
  }
}

TEST_F(HudLoop, UiResendSendsAnUnchangedFrameAgain) {
  connect();
  showSubtitle("", "", "still here", 0);
  startLoop();
  kick();
  tick();
  EXPECT_EQ(framesIn(sent()), 1);
  woken([] { uiResend(); });
  auto lines = frameLines();
  EXPECT_EQ(framesIn(lines), 1);
  EXPECT_EQ(lines.size(), 4u) << "FRAME, the shadow and the text, END";
}

TEST_F(HudLoop, WhileTheGameDrawsTheHudTheOverlayGetsAnEmptyFrame) {
  connect();
  startLoop();
  hudWake().hudInGame.store(true);
  woken([] { showSubtitle("", "", "in the game", 0); });
  auto lines = frameLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[2].ends_with("\tin the game"));
  {
    std::lock_guard lock(overlayShared().mutex);
    EXPECT_TRUE(overlayShared().haveFrame);
    EXPECT_TRUE(overlayShared().cmds->empty());
  }
  hudWake().hudInGame.store(false);
  woken([] { uiResend(); });
  std::lock_guard lock(overlayShared().mutex);
  EXPECT_EQ(overlayShared().cmds->size(), 2u);
}

TEST_F(HudLoop, WhileTheTextBoxIsOpenTheFrameLeavesTwiceASecond) {
  connect();
  startLoop();
  woken([] { openMenu(kTextBox); });
  sent();
  for (int i = 0; i < 8; ++i) tick();
  EXPECT_EQ(framesIn(sent()), 4) << "the cursor blinks every 500 ms";
}

TEST_F(HudLoop, SubtitlesThatRanOutGoAtTheNextRender) {
  startLoop();
  woken([] { showSubtitle("", "", "brief", 0); });  // 2.8 s
  for (int i = 0; i < 12; ++i) tick();
  std::lock_guard lock(uiState().mutex);
  EXPECT_TRUE(uiState().subtitles.empty());
}

// Mended: a frame of which the full queue dropped a line is sent again on the next tick.
TEST_F(HudLoop, AFrameTheFullQueueCutIsSentAgainNextTick) {
  startLoop();
  auto dropped = linkCounters().commandsDropped;
  while (linkCounters().commandsDropped == dropped) sendCmd({"MARK", "filler"});
  dropped = linkCounters().commandsDropped;
  woken([] { showSubtitle("", "", "first try", 0); });
  EXPECT_GT(linkCounters().commandsDropped, dropped) << "the frame met a full queue";
  connect();  // a new connection empties the queue
  tick();
  auto lines = frameLines();
  ASSERT_EQ(framesIn(lines), 1);
  EXPECT_TRUE(lines.back() == "END");
  EXPECT_TRUE(lines[2].ends_with("\tfirst try"));
}

}  // namespace
}  // namespace corvane::ui::test
