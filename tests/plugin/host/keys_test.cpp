// The keyboard hook's decisions, event by event, on the simulated desktop: which keys Corvane.exe hears,
// typing capture and the characters typed, what is hidden from the game, the E and F notes; the KEYS and
// CAPTURE settings; the ordered synthetic input of VKEY.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "plugin/host/keys.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using platform::KeyEvent;
using plugin::QueuedKey;
using simhost::SimHost;

constexpr std::uint16_t kF3 = 114, kN = 78, kA = 'A', kE = 'E', kF = 'F', kQ = 'Q', kX = 'X';
constexpr std::uint16_t kLeftShift = 0xA0, kLeftControl = 0xA2, kRightAlt = 0xA5, kLeftAlt = 0xA4;
constexpr std::uint16_t kCapsLock = 0x14, kDeadCircumflex = 0xDC, kLeftWindows = 0x5B;

const platform::KeyboardSimulation& desktop() { return *platform::keyboardSimulation(); }

struct Key {
  std::uint16_t key;
  bool down;
  std::uint32_t character;
  bool operator==(const Key&) const = default;
};
void PrintTo(const Key& k, std::ostream* out) { *out << k.key << (k.down ? " down " : " up ") << k.character; }

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin::resetKeyboardState();
    desktop().reset();
  }
  void TearDown() override { desktop().reset(); }

  // One event through the hook; true when the game gets it.
  static bool reaches(std::uint16_t key, bool down, bool altFlag = false, bool system = false) {
    KeyEvent event{key, 0, down, system, altFlag, false};
    return !plugin::keyboardHookDecision(event);
  }
  static bool press(std::uint16_t key, bool altFlag = false) { return reaches(key, true, altFlag); }
  static bool release(std::uint16_t key, bool altFlag = false) { return reaches(key, false, altFlag); }
  static std::vector<Key> queued() {
    QueuedKey keys[plugin::kKeyRingSize];
    int n = plugin::queuedKeys(keys, plugin::kKeyRingSize);
    std::vector<Key> out;
    for (int i = 0; i < n; ++i) out.push_back({keys[i].virtualKey, keys[i].down, keys[i].character});
    return out;
  }
  // The character of the last queued event.
  static std::uint32_t lastCharacter() {
    auto keys = queued();
    return keys.empty() ? 0xffffffffu : keys.back().character;
  }

  StaticPlugin plugin;
};

TEST_F(Keyboard, AWatchedKeyOutsideCaptureIsOneDownAndOneUpAndStillReachesTheGame) {
  EXPECT_TRUE(press(kN));
  EXPECT_TRUE(press(kN));  // auto-repeats
  EXPECT_TRUE(press(kN));
  EXPECT_TRUE(release(kN));
  EXPECT_TRUE(press(kX));  // not watched
  EXPECT_TRUE(release(kX));
  EXPECT_EQ(queued(), (std::vector<Key>{{kN, true, 0}, {kN, false, 0}}));
  EXPECT_FALSE(plugin::typingCaptured());
}

TEST_F(Keyboard, TheMenuKeyCapturesTypingForOneAndAHalfSecondsUnlessCorvaneKeepsIt) {
  EXPECT_FALSE(press(kF3));  // the start key itself is hidden too
  EXPECT_TRUE(plugin::typingCaptured());
  EXPECT_FALSE(press(kA));
  EXPECT_FALSE(press(kA));  // inside capture every repeat counts
  EXPECT_FALSE(release(kA));
  EXPECT_TRUE(press(kLeftAlt));  // Alt, the Windows keys and Alt-flagged events always reach the game
  EXPECT_TRUE(press(kLeftWindows));
  EXPECT_TRUE(press(kX, true));
  EXPECT_EQ(queued(), (std::vector<Key>{{kF3, true, 0},
                                        {kA, true, 'a'},
                                        {kA, true, 'a'},
                                        {kA, false, 0},
                                        {kLeftAlt, true, 0},
                                        {kLeftWindows, true, 0},
                                        {kX, true, 'x'}}));
  // CAPTURE 0 cannot end the hook's own hold...
  plugin.command("CAPTURE\t0");
  EXPECT_TRUE(plugin::typingCaptured());
  SimHost::advance(1499);
  plugin::endCaptureWhenDue();
  EXPECT_TRUE(plugin::typingCaptured());
  // ...which ends by itself.
  SimHost::advance(1);
  plugin::endCaptureWhenDue();
  EXPECT_FALSE(plugin::typingCaptured());
  EXPECT_TRUE(press(kX));

  // Once Corvane.exe confirms with CAPTURE 1 there is no deadline; CAPTURE 0 then ends it.
  EXPECT_TRUE(release(kF3));
  EXPECT_FALSE(press(kF3));
  plugin.command("CAPTURE\t1");
  SimHost::advance(5000);
  plugin::endCaptureWhenDue();
  EXPECT_FALSE(press(kX));
  plugin.command("CAPTURE\t0");
  EXPECT_FALSE(plugin::typingCaptured());
  EXPECT_TRUE(press(kX));
}

TEST_F(Keyboard, TypedCharactersFollowShiftCapsLockAndAltGr) {
  plugin.command("CAPTURE\t1");
  struct Case {
    std::vector<std::uint16_t> held;  // pressed before the key, in order, and let go after it
    std::uint16_t key;
    std::uint32_t character;
  };
  const Case cases[] = {
      {{}, kA, 'a'},
      {{kLeftShift}, kA, 'A'},
      {{}, '1', '1'},
      {{kLeftShift}, '1', '!'},
      {{kLeftControl, kRightAlt}, kQ, '@'},  // AltGr
      {{kLeftControl, kRightAlt}, kE, 0x20ac},
      {{kLeftControl}, kA, 'a'},  // Control alone is left out of the layout's state
      {{}, 0x74, 0},              // F5
      {{}, ' ', ' '},
  };
  for (const Case& c : cases) {
    for (std::uint16_t k : c.held) press(k, k == kRightAlt);
    press(c.key, !c.held.empty() && c.held.back() == kRightAlt);
    EXPECT_EQ(lastCharacter(), c.character) << c.key;
    release(c.key);
    for (std::uint16_t k : c.held) release(k);
  }
  // Caps Lock, taken from the system at the first event, then toggled by each fresh press.
  press(kCapsLock);
  release(kCapsLock);
  press(kA);
  EXPECT_EQ(lastCharacter(), 'A');
  press(kLeftShift);
  press(kA);
  EXPECT_EQ(lastCharacter(), 'a');
  release(kLeftShift);
  // Shift that the system sees down counts though the hook missed its press.
  press(kCapsLock);
  desktop().press(KeyEvent{kLeftShift, 0, true, false, false, false});
  press(kA);
  EXPECT_EQ(lastCharacter(), 'A');
  desktop().press(KeyEvent{kLeftShift, 0, false, false, false, false});
}

TEST_F(Keyboard, ADeadKeyGivesNoCharacterAndLeavesNoAccentBehind) {
  plugin.command("CAPTURE\t1");
  press(kDeadCircumflex);
  EXPECT_EQ(lastCharacter(), 0u);
  release(kDeadCircumflex);
  press(kE);
  EXPECT_EQ(lastCharacter(), 'e');  // not ê
  // The layout composes when nobody clears it, so the plain e above is the hook's doing.
  std::uint8_t state[256] = {};
  char16_t units[4];
  EXPECT_LT(platform::translateKey(kDeadCircumflex, 0, state, units, 4), 0);
  ASSERT_EQ(platform::translateKey(kE, 0, state, units, 4), 1);
  EXPECT_EQ(units[0], u'\u00ea');
}

TEST_F(Keyboard, FAndENotesAndHidingE) {
  std::uint64_t now = SimHost::now();
  EXPECT_TRUE(reaches(kF, true, true, true));  // with Alt held: a system-key event
  EXPECT_EQ(plugin::fPressTime(), 0u);
  EXPECT_TRUE(press(kF));
  EXPECT_EQ(plugin::fPressTime(), now);

  EXPECT_TRUE(press(kE));
  EXPECT_EQ(plugin::ePressTime(), 0u);  // only while the E-watch flag is set
  plugin::setEWatch(true);
  EXPECT_TRUE(press(kE));
  EXPECT_EQ(plugin::ePressTime(), now);
  plugin::setEWatch(false);

  plugin::setEOwned(true);  // an offer waits for E
  EXPECT_FALSE(press(kE));
  EXPECT_FALSE(release(kE));
  EXPECT_EQ(plugin::eHoldDeadline(), 0u);  // a passed deadline is left alone
  plugin::setEOwned(false);

  plugin::setEHoldDeadline(now + 2000);  // the press that ended an offer must not reach the game
  SimHost::advance(1000);
  EXPECT_FALSE(press(kE));
  EXPECT_EQ(plugin::eHoldDeadline(), now + 1600);
  SimHost::advance(599);
  EXPECT_FALSE(release(kE));
  EXPECT_EQ(plugin::eHoldDeadline(), now + 2199);
  SimHost::advance(600);
  EXPECT_TRUE(press(kE));
}

TEST_F(Keyboard, KeysOfOtherProgramsAndSyntheticKeysPassUntouched) {
  EXPECT_TRUE(press(kN));
  desktop().setGameInFront(false);
  EXPECT_TRUE(press(kF3));
  EXPECT_TRUE(release(kN));  // clears the key's state: no key stays marked pressed
  EXPECT_FALSE(plugin::typingCaptured());
  desktop().setGameInFront(true);
  EXPECT_TRUE(press(kN));
  KeyEvent injected{kF3, 0, true, false, false, true};
  EXPECT_FALSE(plugin::keyboardHookDecision(injected));
  EXPECT_EQ(queued(), (std::vector<Key>{{kN, true, 0}, {kN, true, 0}}));  // fresh again
}

TEST_F(Keyboard, AFullRingLosesNewEvents) {
  for (int i = 0; i < 130; ++i) {
    press(kN);
    release(kN);
  }
  auto keys = queued();
  EXPECT_EQ(keys.size(), 256u);
  EXPECT_EQ(keys.back(), (Key{kN, false, 0}));
}

TEST_F(Keyboard, KeysCommandSetsMenuTalkAndWatchedKeys) {
  struct Case {
    const char* list;
    std::uint16_t menu, talk;
    std::vector<std::uint16_t> watched;
  };
  const Case cases[] = {
      {"0,20,30", 114, 20, {20, 30}},
      {"114,78,0,0,0,0", 114, 78, {114, 78}},
      {"0x72", 114, 78, {114}},  // one item leaves the talk key
      {"300", 44, 78, {44}},     // the low 8 bits
      {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20",
       1,
       2,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"", 1, 2, {}},  // keeps both special keys
  };
  for (const Case& c : cases) {
    plugin.command(std::string("KEYS\t") + c.list);
    std::uint16_t watched[plugin::kWatchedKeys];
    int n = plugin::watchedKeys(watched);
    EXPECT_EQ(plugin::menuKey(), c.menu) << c.list;
    EXPECT_EQ(plugin::talkKey(), c.talk) << c.list;
    EXPECT_EQ(std::vector<std::uint16_t>(watched, watched + n), c.watched) << c.list;
  }
  // The talk key starts capture like the menu key.
  plugin.command("KEYS\t114,78,20");
  EXPECT_FALSE(press(kN));
  EXPECT_TRUE(plugin::typingCaptured());
}

TEST_F(Keyboard, MenuKeyWithoutTheProgramGivesANoticeAtMostEveryFourSeconds) {
  press(kF3);
  release(kF3);
  plugin::endTypingCapture();
  plugin::keyReportStep();
  EXPECT_EQ(plugin.host.logCount("Corvane is starting..."), 1u);
  EXPECT_TRUE(queued().empty());
  SimHost::advance(3000);
  press(kF3);
  plugin::keyReportStep();
  EXPECT_EQ(plugin.host.logCount("Corvane is starting..."), 1u);
  plugin::endTypingCapture();
  SimHost::advance(1001);
  release(kF3);
  press(kF3);
  plugin::keyReportStep();
  EXPECT_EQ(plugin.host.logCount("Corvane is starting..."), 2u);
}

struct Input {
  std::uint16_t key;
  bool up;
  bool operator==(const Input&) const = default;
};
std::vector<Input> sentInputs() {
  platform::KeyInput batch[64];
  int n = desktop().takeSentInputs(batch, 64);
  std::vector<Input> inputs;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(batch[i].scanCode, platform::scanCodeOf(batch[i].virtualKey));
    inputs.push_back({batch[i].virtualKey, batch[i].up});
  }
  return inputs;
}

TEST_F(Keyboard, VirtualKeysArePressedInOrderAndReleasedInReverse) {
  plugin.command("VKEY\t65\t3\t100\t200");
  plugin::pressQueuedKeys();
  EXPECT_TRUE(sentInputs().empty());
  SimHost::advance(100);
  plugin::pressQueuedKeys();
  EXPECT_EQ(sentInputs(), (std::vector<Input>{{0x11, false}, {0x10, false}, {65, false}}));
  SimHost::advance(199);
  plugin::pressQueuedKeys();
  EXPECT_TRUE(sentInputs().empty());
  SimHost::advance(1);
  plugin::pressQueuedKeys();
  EXPECT_EQ(sentInputs(), (std::vector<Input>{{65, true}, {0x10, true}, {0x11, true}}));

  plugin.command("VKEY\t66\t4\t0\t0");  // a hold below 60 ms is 160 ms
  plugin::pressQueuedKeys();
  EXPECT_EQ(sentInputs(), (std::vector<Input>{{0x12, false}, {66, false}}));
  SimHost::advance(159);
  plugin::pressQueuedKeys();
  EXPECT_TRUE(sentInputs().empty());
  SimHost::advance(1);
  plugin::pressQueuedKeys();
  EXPECT_EQ(sentInputs(), (std::vector<Input>{{66, true}, {0x12, true}}));
}

TEST_F(Keyboard, VirtualKeysOutOfRangeBeyondEightOrUnwelcomeAreDropped) {
  plugin.command("VKEY\t0\t0\t0\t100");
  plugin.command("VKEY\t256\t0\t0\t100");
  for (int key = 1; key <= 9; ++key) plugin.command("VKEY\t" + std::to_string(64 + key) + "\t0\t0\t100");
  plugin::pressQueuedKeys();
  auto inputs = sentInputs();
  ASSERT_EQ(inputs.size(), 8u);
  EXPECT_EQ(inputs.front().key, 65);
  EXPECT_EQ(inputs.back().key, 72);  // the ninth waited for no free slot
  SimHost::advance(100);
  plugin::pressQueuedKeys();
  EXPECT_EQ(sentInputs().size(), 8u);

  plugin.command("VKEY\t65\t0\t10\t100");
  plugin.command("CAPTURE\t1");  // Corvane.exe's text box is open: the press would type into it
  SimHost::advance(10);
  plugin::pressQueuedKeys();
  plugin.command("CAPTURE\t0");
  plugin.command("VKEY\t65\t0\t10\t100");
  desktop().setGameInFront(false);
  SimHost::advance(10);
  plugin::pressQueuedKeys();
  desktop().setGameInFront(true);
  SimHost::advance(1000);
  plugin::pressQueuedKeys();
  EXPECT_TRUE(sentInputs().empty());
}

}  // namespace
}  // namespace corvane::test
