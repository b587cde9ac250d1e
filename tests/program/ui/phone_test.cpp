// The heads-up phone driven by key messages through the message catalogue: opening it, the contact
// list, a thread, the member picker, the group edit and add-number pages; what the store holds after
// and what the HUD draws.
#include <gtest/gtest.h>

#include "program/actions/gestures/emotefix.h"
#include "program/base/port.h"
#include "program/gamedata/data.h"
#include "program/memory/relations.h"
#include "program/npcs/persist.h"
#include "program/phone/groups.h"
#include "program/phone/text_tools.h"
#include "program/phone/texting.h"
#include "program/phone/ui_port.h"
#include "tests/program/ui/phone_fixture.h"

namespace corvane::ui::test {
namespace {

// Drives the heads-up phone with key presses. The tests read results from the page stack, the
// phone store and the rendered frame. In each test the phone key opens the contact list first, and
// pressing it again on the list closes it.
class HudPhone : public HudPhoneTest {
 protected:
  // Moves the clock to the next whole second, where the caret is a blank.
  void steadyCaret() {
    // Works in milliseconds since the epoch: at 12,340 the clock moves 660 to 13,000. On an exact
    // second it moves a full 1,000, so the clock goes forward on each call.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(testClock().now().time_since_epoch()).count();
    testClock().advance(std::chrono::milliseconds(1000 - ms % 1000));
  }
};

// Runs the same open, reopen and close with the animation setting on and then off. Capture must be
// taken and released once in both passes; only the animation lines follow the setting.
TEST_F(HudPhone, ThePhoneKeyOpensTheListWithCaptureAndOnePhoneAnimation) {
  struct Case {
    bool anim;
    std::size_t phoneAnims;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
    updateConfig([&](Config& config) { config.PhoneAnim = c.anim; });
    (void)sent();
    press(kF2);
    EXPECT_EQ(stack(), std::vector<Page>{kContacts});
    std::vector<std::string> lines = sent();
    std::size_t anims = 0, captures = 0;
    for (const auto& line : lines) {
      // The whole line is compared, so an animation started with a scenario other than the one
      // bestPhoneScenario() gives is not counted.
      if (line == fmt::format("PHONEANIM\t1\t{}", actions::bestPhoneScenario())) ++anims;
      if (line == "CAPTURE\t1") ++captures;
    }
    EXPECT_EQ(anims, c.phoneAnims) << c.anim;
    EXPECT_EQ(captures, 1u);
    openPhone();  // a second opening while the animation runs starts none
    EXPECT_TRUE(sentOf("PHONEANIM\t1").empty());
    press(kF2);  // the phone key on the list closes it, the animation with it
    EXPECT_FALSE(uiState().menuOpen);
    std::vector<std::string> closing = sent();
    // With the setting off nothing was started, so no stop line may go out either.
    EXPECT_EQ(std::count(closing.begin(), closing.end(), "PHONEANIM\t0"), c.anim ? 1 : 0);
    EXPECT_EQ(std::count(closing.begin(), closing.end(), "CAPTURE\t0"), 1);
  }
}

// Nine rows have indexes 0 to 8, of which seven are drawn. Up from 0 wraps to 8, and the window
// then holds rows 2 to 8, so the first two names are gone and the third is still there.
TEST_F(HudPhone, TheListWrapsAndShowsSevenRowsAroundTheSelection) {
  const char* names[] = {"Ann Avery", "Bo Banks", "Cy Cole", "Di Dunn", "Ed Eve", "Flo Fox", "Gus Gray"};
  for (int i = 0; i < 7; ++i) contact(i + 1, names[i], 200 + i, 0);
  press(kF2);
  ASSERT_EQ(rowKeys().size(), 9u) << "seven contacts, the new group and the add-number rows";
  press(kUp);
  EXPECT_EQ(selection(), 8) << "Up on the first row selects the last";
  std::string frame = render();
  EXPECT_EQ(frame.find(std::string("\t") + names[0] + "\n"), std::string::npos) << "rows 0 and 1 scrolled away";
  EXPECT_EQ(frame.find(std::string("\t") + names[1] + "\n"), std::string::npos);
  EXPECT_NE(frame.find(std::string("\t") + names[2] + "\n"), std::string::npos);
  // The limit of 22 includes the ellipsis: 21 characters of the label and then the one ellipsis
  // character.
  EXPECT_NE(frame.find("\t+ Add contact by numb\u2026\n"), std::string::npos) << "cut to 22";
  press(kDown);
  EXPECT_EQ(selection(), 0) << "Down on the last row selects the first";
}

// Covers both ways a text becomes read: the unread one when Enter opens its thread, and a later
// one on arrival, because the thread is then in view. Esc ends the viewing.
TEST_F(HudPhone, EnterOpensAThreadAndMarksItReadWhileTheViewSaysSo) {
  std::string dee = contact(1, "Dee Marsh");
  phone::npcTexts(dee, "You up?", "", "reply");
  press(kF2);
  ASSERT_EQ(rowKeys().front(), dee);
  EXPECT_TRUE(frameHas("\tYou up?\n"));
  press(kEnter);
  EXPECT_EQ(stack(), (std::vector<Page>{kContacts, kThread}));
  for (const auto& msg : phone::thread(dee)) EXPECT_TRUE(msg.Read) << msg.Text;
  EXPECT_TRUE(portOf<phone::UiPort>()->phoneViewing(dee));
  phone::npcTexts(dee, "Hello??", "", "reply");
  EXPECT_TRUE(phone::thread(dee).back().Read) << "a text to the thread in view arrives read";
  press(kEsc);
  EXPECT_EQ(stack(), std::vector<Page>{kContacts});
  EXPECT_FALSE(portOf<phone::UiPort>()->phoneViewing(dee));
}

TEST_F(HudPhone, TypingSlashLBecomesTheLocationAndEnterSendsWithTheReplyAfterTheTypingBubble) {
  Place cafe;
  cafe.X = 1, cafe.Y = 1, cafe.Z = 0, cafe.Name = "Cafe Oye";
  addPlaces({cafe});
  world(people_, me_);
  // The model's answer has to be in place before Enter sends the text, since the reply task asks
  // the server for it.
  server.addRule({{"api", "chat"}, {"reply", "Sure, see you there."}});
  std::string dee = contact(1, "Dee Marsh");
  press(kF2);
  press(kEnter);
  // The blank after /l completes the shortcut, and it stays behind the inserted location in the
  // typed text.
  type("at /l ");
  std::string location = phone::compactLocation();
  ASSERT_FALSE(location.empty());
  EXPECT_EQ(typed(), "at " + location + " ");
  press(kEnter);
  EXPECT_EQ(typed(), "");
  // The reply task marks the thread as typing while the model writes and while it "types" on the injected
  // clock: the bubble shows first.
  ASSERT_TRUE(playUntil([&] { return phone::isTyping(dee); }));
  EXPECT_TRUE(frameHas("R\t0.7880\t0.8290\t0.0400\t0.0300\t2C2F37FF\n")) << render();
  // The store is checked first, for a last message from the person, and the drawn frame after it.
  EXPECT_TRUE(playUntil([&] {
    auto list = phone::thread(dee);
    return !list.empty() && list.back().From == "npc";
  }));
  // The sent text lacks the trailing blank that the typed text still had.
  EXPECT_EQ(phone::thread(dee).front().Text, "at " + location);
  EXPECT_TRUE(playUntil([&] { return frameHas("\tSure, see you there.\n"); }));
  // The typing mark may outlast the arrival of the reply, so the test plays on until it is cleared
  // before it looks for a missing bubble.
  ASSERT_TRUE(playUntil([&] { return !phone::isTyping(dee); }));
  EXPECT_FALSE(frameHas("\t...\n")) << "the bubble goes with the typing mark";
}

// Each pass presses Delete twice on one contact. With 5 s between them the second press counts as
// a new first one and asks again; with 1 s it removes the contact and gives no tip.
TEST_F(HudPhone, DeleteTwiceWithinFourSecondsRemovesAndLaterAsksAgain) {
  struct Case {
    std::chrono::seconds between;
    bool removed;
  };
  for (const Case& c : {Case{5s, false}, Case{1s, true}}) {
    std::string key = contact(c.removed ? 2 : 1, c.removed ? "Bo Banks" : "Ann Avery");
    press(kF2);
    // Ann is still listed in the second pass, so Bo need not be on the first row. The loop walks
    // down to the wanted key, at most five steps, and the assertion after it catches a miss.
    for (int i = 0; i < 5 && rowKeys()[static_cast<std::size_t>(selection())] != key; ++i) press(kDown);
    ASSERT_EQ(rowKeys()[static_cast<std::size_t>(selection())], key);
    (void)sent();
    press(kDelete);
    std::vector<std::string> asked = tips();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(std::string("Press Delete again to remove ") + (c.removed ? "Bo Banks" : "Ann Avery") +
                            " from contacts"),
              std::string::npos)
        << asked[0];
    playOn(c.between);  // the game plays on meanwhile
    press(kDelete);
    idle();
    bool listed = false;
    for (const auto& row : phone::contacts()) listed = listed || row.Key == key;
    EXPECT_EQ(listed, !c.removed) << c.between.count();
    EXPECT_EQ(tips().size(), c.removed ? 0u : 1u) << "after 5 s the tip comes again";
    // Leaves the list, because in the next pass the phone key would close a list that is still
    // open.
    press(kEsc);
  }
}

// Starts with three rows: Ann, the new group and the add-number row. Delete on row 1 must not even
// ask. After Ann is removed two rows are left, so the selection has to be 0 or 1.
TEST_F(HudPhone, DeleteOnTheLastRowsIsIgnoredAndARemovalKeepsTheSelectionInTheList) {
  std::string ann = contact(1, "Ann Avery");
  press(kF2);
  press(kDown);  // the new-group row
  (void)sent();
  press(kDelete);
  EXPECT_TRUE(tips().empty());
  press(kUp);
  press(kDelete);
  // The clock is not moved between the two presses, so the second falls inside the four seconds
  // and confirms.
  press(kDelete);
  idle();
  EXPECT_EQ(rowKeys(), (std::vector<std::string>{"newgroup", "addnum"}));
  EXPECT_LT(selection(), 2);
}

// Each Up hides one more of the newest messages. Two presses hide "five" and "four", which leaves
// "three" as the newest one shown.
TEST_F(HudPhone, ScrollHidesTheNewestAndStopsAtTheThreadsLength) {
  std::string dee = contact(1, "Dee Marsh");
  for (const char* text : {"one", "two", "three", "four", "five"}) phone::npcTexts(dee, text, "", "reply");
  press(kF2);
  press(kEnter);
  press(kUp);
  press(kUp);
  std::string frame = render();
  EXPECT_NE(frame.find("\t(2 newer below)\n"), std::string::npos);
  EXPECT_EQ(frame.find("\tfive\n"), std::string::npos);
  EXPECT_NE(frame.find("\tthree\n"), std::string::npos);
  for (int i = 0; i < 10; ++i) press(kUp);
  EXPECT_TRUE(frameHas("\t(5 newer below)\n")) << "no further than the thread's five messages";
  // Twelve presses in all were cut to 5. One Down gives 4 at once, so the surplus presses were not
  // counted up, and "one" is back in view.
  press(kDown);
  EXPECT_TRUE(frameHas("\t(4 newer below)\n"));
  EXPECT_TRUE(frameHas("\tone\n"));
}

// Esc has two meanings here: with the picker open it closes only the picker and removes the @, and
// with it closed it leaves the thread.
TEST_F(HudPhone, InAGroupTheMemberPickerInsertsANameAndSlashRenameRenames) {
  std::string ann = contact(1, "Ann Avery"), bo = contact(2, "Bo Banks");
  auto group = phone::createGroup("Crew old", {ann, bo});
  ASSERT_TRUE(group);
  std::string key = phone::groupThreadKey(*group);
  press(kF2);
  ASSERT_EQ(rowKeys().front(), key) << "group rows come first";
  press(kEnter);
  type("hi @");
  EXPECT_TRUE(phonePages().mentionOpen);
  press(kEsc);
  EXPECT_EQ(typed(), "hi ") << "Esc takes the @ back";
  type("@");
  // The picker starts on Ann, so one Down reaches Bo. Enter then inserts the first name with a
  // blank after it and does not send the text.
  press(kDown);
  press(kEnter);
  EXPECT_EQ(typed(), "hi @Bo ");
  press(kEsc);  // the picker is closed: back to the list
  EXPECT_EQ(stack(), std::vector<Page>{kContacts});
  press(kEnter);
  EXPECT_EQ(typed(), "") << "opening a thread empties the typed text";
  // Counted only now, so that lines the thread already holds do not affect the check after the
  // rename.
  std::size_t before = phone::thread(key).size();
  // The capital R, the double blank and the trailing blank are deliberate: the command matches in
  // any case of that letter and the name is trimmed to "Crew".
  type("/Rename  Crew ");
  press(kEnter);
  idle();
  EXPECT_EQ(phone::groupByKey(key)->Name, "Crew");
  EXPECT_EQ(phone::thread(key).size(), before + 1) << "only the store's rename line, no message";
  EXPECT_NE(phone::thread(key).back().From, "player");
}

// Key steps on the edit page count from the name field as row 0: Ann and Bo are rows 1 and 2 and
// the button is row 3. A contact added to this test would shift the button and break the steps.
TEST_F(HudPhone, ANewGroupNeedsTwoTickedContactsAndOpensItsThread) {
  std::string ann = contact(1, "Ann Avery"), bo = contact(2, "Bo Banks");
  press(kF2);
  while (rowKeys()[static_cast<std::size_t>(selection())] != "newgroup") press(kDown);
  press(kEnter);
  ASSERT_EQ(top(), kGroupEdit);
  type("Night owls");
  press(kDown);
  press(kEnter);  // tick the first candidate
  (void)sent();
  press(kDown);
  press(kDown);
  press(kEnter);  // the button
  idle();
  ASSERT_EQ(top(), kGroupEdit) << "one ticked contact: the store's error, the page as it was";
  std::vector<std::string> refused = tips();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("a group needs at least two contacts"), std::string::npos) << refused[0];
  // The refusal left the selection on the button, so one Up reaches the second candidate and one
  // Down returns. The first tick and the name were kept too.
  press(kUp);
  press(kEnter);  // tick the second
  press(kDown);
  press(kEnter);
  idle();
  // The thread takes the place of the edit page in the stack, so the page below it is the contact
  // list.
  ASSERT_EQ(stack(), (std::vector<Page>{kContacts, kThread}));
  std::string key;
  {
    // The key is copied under the UI state's mutex, and the lock ends before the store is asked
    // for the group.
    std::lock_guard lock(uiState().mutex);
    key = phonePages().phoneThread;
  }
  ASSERT_TRUE(phone::groupByKey(key));
  EXPECT_EQ(phone::groupByKey(key)->Name, "Night owls");
  EXPECT_EQ(phone::groupByKey(key)->Members.size(), 2u);
}

// Gus is a person in the world with a number on his record, but not yet a contact. Saving his
// number has to find that record, persist it and set the contact relation.
TEST_F(HudPhone, TheAddNumberPageFormatsTenDigitsAndAKnownNumberSavesAPersistentContact) {
  world({{.id = phone::test::entity(7), .x = 30, .y = 0}});
  std::string key = npcs::npcKeyFor(phone::test::entity(7));
  npcs::withNPC(key, [](npcs::NPC& npc) {
    npc.Name = "Gus Gray";
    npc.Phone = "(555) 010-0182";
  });
  press(kF2);
  while (rowKeys()[static_cast<std::size_t>(selection())] != "addnum") press(kDown);
  press(kEnter);
  ASSERT_EQ(top(), kAddNumber);
  struct Case {
    std::string typed, shown;
  };
  // Only exactly ten digits get the bracketed form; nine and eleven are shown as typed. Eleven is
  // the limit, so the twelfth digit, the 9, is dropped.
  for (const Case& c : {Case{"555010018", "\t555010018 \n"}, Case{"5550100182", "\t(555) 010-0182 \n"},
                        Case{"15550100182", "\t15550100182 \n"}, Case{"155501001829", "\t15550100182 \n"}}) {
    while (!phonePages().numDigits.empty()) press(kBack);
    type("a-" + c.typed);  // letters and signs never reach the number
    // The expected texts end in a blank where the caret is drawn, so the clock must stand in its
    // blank phase.
    steadyCaret();
    EXPECT_TRUE(frameHas(c.shown)) << c.typed << "\n" << render();
  }
  while (!phonePages().numDigits.empty()) press(kBack);
  // No record has this number, so the save must fail.
  type("5550100183");
  press(kEnter);
  steadyCaret();
  EXPECT_TRUE(frameHas("\tSave failed\n"));
  EXPECT_TRUE(frameHas("\t(555) 010-0183 \n")) << "the digits stay after a failure";
  while (!phonePages().numDigits.empty()) press(kBack);
  // The leading 1 does not prevent the match with the ten-digit number on the record, and the
  // message shows the number as the record writes it.
  type("15550100182");
  press(kEnter);
  EXPECT_TRUE(frameHas("\tSaved: Gus Gray (555) 010-0182\n"));
  // The message can appear before the record is persisted, hence the wait.
  EXPECT_TRUE(waitUntil([&] { return npcs::isPersisted(key); }));
  // The relations move to the persistent key just after the record does.
  EXPECT_TRUE(waitUntil([&] { return memory::getRelation(key, "player").Contact; }));
  // The result message is temporary: after five seconds on the clock it must no longer be drawn.
  testClock().advance(5s);
  EXPECT_FALSE(frameHas("\tSaved: Gus Gray"));
}

}  // namespace
}  // namespace corvane::ui::test
