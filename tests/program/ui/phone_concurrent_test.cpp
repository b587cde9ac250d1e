// The heads-up phone under load (run under ThreadSanitizer too): keys on the line consumer, the HUD task
// drawing the phone and building the phone app model, replies arriving in the open thread with their
// typing marks, and the apps bridge switching the phone app, all at once. Nothing is lost and the lock
// order holds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "program/phone/texting.h"
#include "tests/program/ui/phone_fixture.h"

namespace corvane::ui::test {
namespace {

class PhoneConcurrent : public HudPhoneTest {};

TEST_F(PhoneConcurrent, KeysDrawingRepliesAndTheBridgeRunTogether) {
  std::string dee = contact(1, "Dee Marsh");
  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  constexpr int kReplies = 60;

  std::jthread hud([&] {
    while (!done.load()) {
      hudTick();
      frames.fetch_add(1);
    }
  });
  std::jthread replies([&] {
    for (int i = 0; i < kReplies; ++i) {
      phone::typingStarted(dee);
      phone::npcTexts(dee, fmt::format("reply number {} with some words {}", i, i * 7), "", "reply");
      phone::typingEnded(dee);
      testClock().advance(200s);
    }
  });
  std::jthread bridge([&] {
    for (int i = 0; i < 200 && !done.load(); ++i)
      handleGameLine(fmt::format(R"({{"t":"app_bridge","kit":true,"phone":{},"hud":false,"aud":false}})", i % 2 == 0));
  });
  for (int round = 0; round < 30; ++round) {
    press(kF2);
    press(kEnter);  // the first row: Dee's thread
    type("hey");
    press(kUp);
    press(kDown);
    press(kBack);
    press(kEsc);
    press(kDown);
    press(kUp);
    press(kEsc);
  }
  replies.join();
  bridge.join();
  EXPECT_TRUE(waitUntil([&] { return frames.load() > 10; }));
  done = true;
  hud.join();
  std::size_t fromDee = 0;
  for (const auto& msg : phone::thread(dee)) fromDee += msg.From == "npc" ? 1 : 0;
  EXPECT_EQ(fromDee, static_cast<std::size_t>(kReplies));
  EXPECT_FALSE(phone::isTyping(dee));
}

}  // namespace
}  // namespace corvane::ui::test
