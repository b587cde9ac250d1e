// UI entries, the host's hint box, the apps script's texts and the voice slots, as the scripts and the
// host see them.
#include <gtest/gtest.h>

#include <string>

#include "plugin/host/host_commands.h"
#include "plugin/host/mailboxes.h"
#include "program/base/jsonfields.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using plugin::appsMailbox;
using plugin::uiMailbox;

// Sends UI, app and voice commands as text lines and checks what they leave in the two mailboxes,
// in the simulated hint box or in the reply line. The mailboxes are reached through global
// accessors, so the tests note a sequence number first and expect it to grow from there, whatever
// it started at. UI entries reach the mailbox only while the game UI counts as ready, which the
// fixture sets up. The text is returned as a copy, which later commands cannot change.
std::string uiText() { return uiMailbox().text; }

class UiCommands : public ::testing::Test {
 protected:
  void SetUp() override { plugin::setGameUiReady(true); }
  // The ready flag lives outside the fixture, so it is put back here and does not carry over into
  // the next test.
  void TearDown() override { plugin::setGameUiReady(false); }
  // The entry numbers in the mailbox, in order.
  static std::vector<int> entryNumbers() {
    std::vector<int> numbers;
    std::string text = uiText();
    // stoi stops at the separator after the number. The loop relies on the line feed that closes
    // each entry: after the last one, at equals the size and the loop ends. Without it, find would
    // give npos, and npos + 1 is 0, which starts the text over.
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
      numbers.push_back(std::stoi(text.substr(at)));
    return numbers;
  }
  StaticPlugin plugin;
};

TEST_F(UiCommands, EntriesCarryTheirFieldsAndTheNewestEightAreKept) {
  std::uint32_t base = uiMailbox().sequence;
  plugin.command("UI\tchoice\tTitle\tBody\t6.0\tYes|No|Later\tpic.png\tr7\tignored");
  std::string first = std::to_string(base + 1);
  // The literal is split where a field begins with a hex digit, as in choice, Body and 6.0: a \x
  // escape would otherwise swallow that character. The bars between the choices arrive as \x1e,
  // and the word after the tag is dropped.
  EXPECT_EQ(uiText(), first + "\x1f"
                              "choice\x1fTitle\x1f"
                              "Body\x1f"
                              "6.0\x1fYes\x1eNo\x1eLater\x1fpic.png\x1fr7\n");
  EXPECT_EQ(uiMailbox().sequence, base + 1);
  for (int i = 0; i < 8; ++i) plugin.command("UI\tnotice\tT\tB\t3\t\t\t");
  EXPECT_EQ(uiMailbox().sequence, base + 9);
  // Nine entries were sent in all, so the choice, base + 1, has fallen out and base + 2 to base +
  // 9 remain.
  std::vector<int> want;
  for (std::uint32_t n = base + 2; n <= base + 9; ++n) want.push_back(static_cast<int>(n));
  EXPECT_EQ(entryNumbers(), want);
}

TEST_F(UiCommands, TheMailboxKeepsTheNewestEntriesThatFit) {
  std::uint32_t base = uiMailbox().sequence;
  // Entries of exactly 650 bytes (number, seven separated fields, line feed): six take 3,900; a seventh
  // would reach 4,550.
  for (std::uint32_t n = base + 1; n <= base + 8; ++n) {
    // The digits of the number are taken off the body, so the size holds when the number grows
    // from 9 to 10. A one-digit number leaves 650 - 1 - 7 - 6 - 1 = 635 letters.
    std::string body(650 - std::to_string(n).size() - 7 - std::string("notice").size() - 1, 'b');
    plugin.command("UI\tnotice\t\t" + body + "\t\t\t\t");
  }
  EXPECT_EQ(uiText().size(), 3'900u);
  EXPECT_EQ(entryNumbers().front(), static_cast<int>(base + 3));
  // A field that does not fit is cut at the entry's 699 bytes, line feed and all.
  plugin.command("UI\tnotice\t\t" + std::string(1000, 'c') + "\t\t\t\t");
  std::string text = uiText();
  // The newest entry is last and its body holds no digits, so rfind lands on its start and the
  // difference is its full length.
  EXPECT_EQ(text.size() - text.rfind(std::to_string(base + 9)), 699u);
}

TEST_F(UiCommands, WithoutTheGameUiEntriesWithATagAreAnsweredMinusOne) {
  plugin::setGameUiReady(false);
  std::uint32_t sequence = uiMailbox().sequence;
  plugin.command("UI\tchoice\tT\tB\t5\tA|B\t\tr\"9\\");
  Json answer = Json::parse(plugin.lastLine());  // the tag is escaped as a JSON string
  EXPECT_EQ(answer.dump(), R"({"t":"ui_answer","req":"r\"9\\","a":-1})");
  plugin.command("UI\tcancel\t\t\t\t\t\tr10");
  EXPECT_EQ(uiMailbox().sequence, sequence);
  // The last line is still the choice's answer, so the cancel sent nothing although it carries a
  // tag.
  EXPECT_EQ(plugin.lastLine(), answer.dump()) << "neither a cancel nor an untagged entry answers";
  plugin::setGameUiReady(true);
  plugin.command("UI\tcancel\t\t\t\t\t\tr10");
  EXPECT_EQ(uiMailbox().sequence, sequence + 1);
}

TEST_F(UiCommands, HintsGoToTheHostsHintBoxUntilItRefuses) {
  auto& hints = plugin.world().hints;
  plugin.command("UI\thint\tTitle\tBody\t0");
  plugin.command("UI\thint\tTitle\tBody\t90");
  plugin.command("UI\thint\t" + std::string(300, 't') + "\tBody\t30");
  plugin.command("UI\thint\tTitle\t\t30\t\t\tr1");  // an empty body: nothing, not even an answer
  // Seconds of 0 and 90 both become 6, while 30 is kept. A title of 300 letters is cut to 255.
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_EQ(hints[0].seconds, 6.0f);
  EXPECT_EQ(hints[1].seconds, 6.0f);
  EXPECT_EQ(hints[2].seconds, 30.0f);
  EXPECT_EQ(hints[2].title, std::string(255, 't'));
  EXPECT_EQ(hints[0].body, "Body");
  EXPECT_FALSE(plugin::hintBoxOff());

  plugin.host.overrideNative(plugin::kHintBoxTag, {simhost::NativeOverride::Kind::Status, 6});
  plugin.command("UI\thint\tTitle\tBody\t5");
  EXPECT_TRUE(plugin::hintBoxOff());
  // The box would accept hints again from here on, so the count below proves that the plug-in
  // itself stays away after one refusal: three hints shown, one refused, none for the empty body
  // or the last command.
  plugin.host.clearOverride(plugin::kHintBoxTag);
  plugin.command("UI\thint\tTitle\tBody\t5");
  EXPECT_EQ(plugin.host.callCount(plugin::kHintBoxTag), 4u);  // the refused one, and nothing since
}

TEST_F(UiCommands, AppTextsAreCutAndTheirSequencesRaisedOnce) {
  auto& box = appsMailbox();
  struct Case {
    std::string command;
    char* text;
    std::uint32_t* length;
    std::uint32_t* sequence;
  };
  const Case cases[] = {
      {"APPSET", box.settingsText, &box.settingsLength, &box.settingsSequence},
      {"APPPHONE", box.phoneText, &box.phoneLength, &box.phoneSequence},
  };
  for (const Case& c : cases) {
    std::uint32_t before = *c.sequence;
    plugin.command(c.command + "\t" + std::string(20'000, 'm'));
    // The copied string having the same size shows that the closing zero sits right behind the cut
    // text.
    EXPECT_EQ(*c.length, 16'383u) << c.command;
    EXPECT_EQ(std::string(c.text).size(), 16'383u) << c.command;
    EXPECT_EQ(*c.sequence, before + 1) << c.command;
    plugin.command(c.command + "\t{\"a\":1}\t{\"b\":2}");  // the rest of the line, TABs and all
    // The short text must end where it should, with nothing of the long one showing behind it.
    EXPECT_STREQ(c.text, "{\"a\":1}\t{\"b\":2}") << c.command;
  }
  std::uint32_t opened = box.openCounter;
  plugin.command("APPOPEN");
  plugin.command("APPOPEN\textra");
  EXPECT_EQ(box.openCounter, opened + 2);
}

TEST_F(UiCommands, VoiceSlotsTakeTheirPersonsPlaceAndDefaults) {
  auto& world = plugin.world();
  const std::string person = "0000000200000001"
                             "00000000000000b1";  // at 105, 202, 30
  auto& slot = appsMailbox().voices[1];
  std::uint32_t played = slot.playSequence;
  // Zeros for near, far and volume give the defaults 2, 40 and 1. The slot sits 0.6 above the
  // person's place, so z goes from 30 to 30.6.
  plugin.command("VPLAY\t5\t" + person + "\tcorvane_voice/v1.wav\t0\t0\t0");  // 5 & 3 = slot 1
  EXPECT_EQ(slot.playSequence, played + 1);
  EXPECT_FLOAT_EQ(slot.x, 105.0f);
  EXPECT_FLOAT_EQ(slot.z, 30.6f);
  EXPECT_FLOAT_EQ(slot.nearDistance, 2.0f);
  EXPECT_FLOAT_EQ(slot.farDistance, 40.0f);
  EXPECT_FLOAT_EQ(slot.volume, 1.0f);
  EXPECT_STREQ(slot.path, "corvane_voice/v1.wav");

  plugin.command("VPLAY\t1\t" + std::string(32, '0') + "\t" + std::string(300, 'p') + "\t10\t5\t0.5");
  EXPECT_FLOAT_EQ(slot.x, 105.0f) << "a fixed place keeps the slot where it was";
  EXPECT_FLOAT_EQ(slot.nearDistance, 10.0f);
  // The far distance sent, 5, is less than the near one, 10, and 40 is stored instead.
  EXPECT_FLOAT_EQ(slot.farDistance, 40.0f);
  EXPECT_FLOAT_EQ(slot.volume, 0.5f);
  EXPECT_EQ(std::string(slot.path), std::string(191, 'p'));

  std::uint32_t stopped = appsMailbox().voices[3].stopSequence;
  plugin.command("VSTOP\t3");
  EXPECT_EQ(appsMailbox().voices[3].stopSequence, stopped + 1);

  // Each frame the slot follows its person, until the person is gone.
  plugin.command("VPLAY\t2\t" + person + "\tv2.wav\t1\t20\t1");
  world.people[0].position = {150.0f, 250.0f, 31.0f};
  plugin::voiceFollowUpkeep();
  auto& followed = appsMailbox().voices[2];
  EXPECT_FLOAT_EQ(followed.x, 150.0f);
  EXPECT_FLOAT_EQ(followed.z, 31.6f);
  world.people.erase(world.people.begin());
  plugin::voiceFollowUpkeep();
  // The person comes back under the same id at the standard place, x 105. A slot that still
  // followed would move there on the next upkeep, so staying at 150 shows it let go for good.
  world.people.insert(world.people.begin(), simhost::World::standard().people[0]);
  plugin::voiceFollowUpkeep();
  EXPECT_FLOAT_EQ(followed.x, 150.0f) << "the slot let go of the person when the person went";
}

}  // namespace
}  // namespace corvane::test
