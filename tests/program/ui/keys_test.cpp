// The key order of the HUD: keys arrive as the plug-in's "key" lines and go, in the fixed order, to the
// mods' watchers, push-to-talk, the hot keys and the open page.
#include <gtest/gtest.h>

#include "program/ai/ui_port.h"
#include "program/base/background.h"
#include "program/base/port.h"
#include "program/link/web_port.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/phone_port.h"
#include "program/ui/pages.h"
#include "program/web/for_link.h"
#include "tests/program/ui/ui_fixture.h"

namespace corvane::ui::test {
namespace {

// The tests press F2, F3, F5 and N as the fixture's config has them bound; T and C do nothing
// special until a test assigns them with updateConfig.
constexpr int kF2 = 113, kF3 = 114, kF5 = 116, kN = 78, kT = 84, kC = 67;

// The mod API with its key watchers replaced by the test's record of the keys offered to them.
class ModKeysSeen final : public link::WebPort {
 public:
  // Keeps just a reference, so the recorder has to outlive every key press that can still reach
  // this port.
  explicit ModKeysSeen(Recorder& seen) : seen_(seen) {}
  // Still answered by the real port, so the list of watched keys stays the program's own;
  // modKeyDown is recorded and goes no further.
  std::vector<int> modWatchKeys() override { return real_->modWatchKeys(); }
  void modKeyDown(std::int64_t vk) override { seen_.add(std::to_string(vk)); }

 private:
  Recorder& seen_;
  const std::shared_ptr<link::WebPort> real_ = web::forLink();
};

class Keys : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ptt.plugIn();
    portOf<link::WebPort>().replace(std::make_shared<ModKeysSeen>(modKeys));
  }
  Recorder modKeys;
  Microphone ptt;
};

TEST_F(Keys, TheMenuKeyOpensAnEmptyTextBoxAndClosesIt) {
  press(kF3);
  EXPECT_TRUE(menuOpen());
  EXPECT_TRUE(portOf<ai::UiPort>()->menuOpen()) << "the scene task sees the open menu";
  EXPECT_EQ(top(), kTextBox);
  type("hey");
  EXPECT_EQ(typed(), "hey");
  press(kF3);
  EXPECT_FALSE(menuOpen());
  EXPECT_FALSE(portOf<ai::UiPort>()->menuOpen());
  EXPECT_EQ(typed(), "");
  EXPECT_EQ(top(), 0);
  // Watchers come first in the order, so they also see keys the text box takes: F3, then H, E, Y
  // as key codes (72, 69, 89, not the lower-case characters), then the closing F3. Five presses
  // give five entries; a release that was passed on would add more.
  EXPECT_EQ(modKeys.entries(), (std::vector<std::string>{"114", "72", "69", "89", "114"})) << "presses only";
}

TEST_F(Keys, PushToTalkIsAnOrdinaryKeyOnTheTextBox) {
  press(kN);
  EXPECT_EQ(ptt.entries(), (std::vector<std::string>{"down", "up"}));
  press(kF3);
  type("n");
  EXPECT_EQ(typed(), "n");
  // The two entries date from the press before the box opened; a third would mean that typing "n"
  // reached the microphone.
  EXPECT_EQ(ptt.entries().size(), 2u) << "no recording from the text box";
}

TEST_F(Keys, ARepeatedPushToTalkPressDoesNotRestartRecording) {
  key(kN, true);
  key(kN, true);
  key(kN, true);
  key(kN, false);
  EXPECT_EQ(ptt.entries(), (std::vector<std::string>{"down", "up"}));
}

// Mended: a hold begun with the HUD closed and let go while the text box is open stops the recording.
TEST_F(Keys, ReleasingPushToTalkWhileTheTextBoxIsOpenStopsRecording) {
  key(kN, true);
  press(kF3);
  key(kN, false);
  EXPECT_EQ(ptt.entries(), (std::vector<std::string>{"down", "up"}));
  EXPECT_EQ(typed(), "") << "the release typed nothing";
  press(kF3);
  // The recording has already ended, so a further release with the HUD closed must not send a
  // second "up".
  key(kN, false);
  EXPECT_EQ(ptt.entries().size(), 2u);
}

TEST_F(Keys, PushToTalkReleaseCountsWithOtherModifiersHeld) {
  key(kN, true);
  // The release is matched on the key alone. If it needed the same modifiers as the press, Ctrl
  // going down in between would leave the recording running.
  key(kN, false, 0, false, true);  // Ctrl went down meanwhile
  EXPECT_EQ(ptt.entries(), (std::vector<std::string>{"down", "up"}));
}

TEST_F(Keys, ThePhoneKeyOpensThePhoneOnlyWhenTheHudIsClosed) {
  press(kF3);
  press(kF2);
  EXPECT_EQ(top(), kTextBox) << "the phone key is typed on the text box";
  press(kF3);
  press(kF2);
  EXPECT_TRUE(menuOpen());
  EXPECT_EQ(top(), kContacts);
  press(kF2);
  EXPECT_FALSE(menuOpen()) << "the phone key closes the contact list";
}

TEST_F(Keys, TheContinueKeyContinuesOnlyWhileTheHudIsClosed) {
  updateConfig([](Config& c) { c.KeyContinue = kC; });
  // A snapshot without people, so continuing has nobody to pick and ends in the notice checked
  // below.
  publish({});
  press(kF3);
  press(kC);
  // Continuing answers from background work, so the queue must drain before an empty list of notes
  // proves anything; checked at once, a late notice would be missed.
  EXPECT_TRUE(waitUntil([] { return backgroundIdle(); }));
  EXPECT_TRUE(notes.entries().empty());
  EXPECT_EQ(typed(), "c") << "on the text box the key is typed";
  press(kF3);
  press(kC);
  EXPECT_TRUE(waitUntil([&] { return !notes.entries().empty(); }));
  EXPECT_NE(notes.entries()[0].find("Nobody nearby to carry the scene on."), std::string::npos) << notes.entries()[0];
}

TEST_F(Keys, TheGameMenuKeyWithoutTheSettingsPageSaysWhy) {
  press(kF5);
  ASSERT_EQ(notes.entries().size(), 1u);
  EXPECT_EQ(notes.entries()[0],
            "info|Corvane|The settings page in the game needs DOVU's UI kit (DOVU 0.4 or later). Everything is on the "
            "dashboard too.");
  press(kF3);
  press(kF5);
  EXPECT_EQ(notes.entries().size(), 1u) << "not on a typing page";
  EXPECT_TRUE(menuOpen());
}

TEST_F(Keys, TheTalkKeyOpensTheTextBoxAndDoesNothingOnIt) {
  updateConfig([](Config& c) { c.KeyTalk = kT; });
  press(kT);
  EXPECT_TRUE(menuOpen());
  type("a");
  // The character is passed along on purpose: without it nothing could be typed anyway, and the
  // check would pass even if the text box took the key.
  press(kT, 't');
  EXPECT_EQ(typed(), "a") << "the talk key on the text box is no character";
  EXPECT_TRUE(menuOpen());
}

TEST(KeyIs, MatchesModifiersExactlyOrIgnoresShift) {
  struct Case {
    std::int64_t configured, vk, held;
    bool matches;
  };
  // Shift is ignored only for a key configured without modifiers: 114 matches with 0x200 held, yet
  // 0x172 (Ctrl+F3) fails with 0x300 (Ctrl+Shift) held. Ctrl and Alt must agree exactly, and a
  // configured 0, meaning no key, matches nothing, not even key code 0.
  const Case cases[] = {
      {114, 114, 0, true},       {114, 114, 0x200, true}, {114, 114, 0x100, false},   {114, 114, 0x400, false},
      {0x172, 114, 0x100, true}, {0x172, 114, 0, false},  {0x172, 114, 0x300, false}, {0x372, 114, 0x300, true},
      {0x472, 114, 0x400, true}, {0, 0, 0, false},        {114, 115, 0, false},       {0x272, 114, 0x200, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keyIs(c.configured, c.vk, c.held), c.matches) << std::hex << c.configured << " " << c.vk << " " << c.held;
}

TEST_F(Keys, AConfiguredKeyWithCtrlMatchesOnlyWithCtrlHeld) {
  updateConfig([](Config& c) { c.KeyMenu = 0x100 | kF3; });
  press(kF3);
  EXPECT_FALSE(menuOpen());
  press(kF3, 0, false, true);
  EXPECT_TRUE(menuOpen());
  // The menu is already open, so a match here would close it; staying open is what shows that the
  // extra Shift was refused.
  press(kF3, 0, true, true);
  EXPECT_TRUE(menuOpen()) << "Ctrl+Shift is not Ctrl";
}

TEST_F(Keys, ThePhoneHintShowsOnceWhenThePhoneFirstComesOut) {
  // The last argument says whether the phone is out. It comes out twice here, in the second and
  // fourth snapshots, and the single note shows that the second time stays silent.
  publish({}, 0, 0, false);
  publish({}, 0, 0, true);
  publish({}, 0, 0, false);
  publish({}, 0, 0, true);
  ASSERT_EQ(notes.entries().size(), 1u);
  EXPECT_EQ(notes.entries()[0], "info|Corvane|Corvane Messages: F2 for texts with your contacts.");
}

TEST_F(Keys, NoPhoneHintWithoutAPhoneKey) {
  updateConfig([](Config& c) { c.KeyPhone = 0; });
  publish({}, 0, 0, true);
  EXPECT_TRUE(notes.entries().empty());
}

TEST_F(Keys, ThePhoneHintCountsUnreadTexts) {
  struct Contacts : templates::PhonePort {
    std::vector<templates::PhoneContact> phoneContacts() override {
      std::vector<templates::PhoneContact> contacts(2);
      contacts[0].Unread = 2;
      contacts[1].Unread = 1;
      return contacts;
    }
  };
  // Has to be in place before the phone comes out, since the hint is built then. It adds up the
  // texts of both contacts, 2 + 1 = 3, and the unread count takes the place of the general
  // wording.
  portOf<templates::PhonePort>().replace(std::make_shared<Contacts>());
  publish({}, 0, 0, true);
  ASSERT_EQ(notes.entries().size(), 1u);
  EXPECT_EQ(notes.entries()[0], "info|Corvane|Corvane Messages: F2 - 3 unread.");
}

}  // namespace
}  // namespace corvane::ui::test
