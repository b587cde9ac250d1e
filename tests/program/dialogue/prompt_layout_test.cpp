// The layout of a reply's messages and the texts that describe a speaker to itself.
#include "tests/program/dialogue/dialogue_fixture.h"

#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/prompt_layout.h"

namespace corvane::dialogue::test {
namespace {

// Checks how a reply's messages are laid out and how a speaker's identity, clothes and recently
// heard lines are put into words. withLines builds a person whose history lines carry their own
// numbers, and shown reads those numbers back out of the history message, which reveals where the
// window starts and ends. That start is remembered between calls to dialogueMessages, so the order
// of the window cases matters. The last test works on the shared dialogue log instead of a
// person's history.
class PromptLayout : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    updateConfig([](Config& c) { c.PlayerName = "Jason"; });
  }
  npcs::NPC withLines(std::size_t n) {
    npcs::NPC npc;
    npc.Key = "rosa";
    npc.Name = "Rosa";
    for (std::size_t i = 0; i < n; ++i) npc.History.push_back({timeNow(), "Rosa", "line " + std::to_string(i)});
    return npc;
  }
  // The history lines the history message shows, by their numbers.
  static std::vector<int> shown(const std::vector<ai::Msg>& messages) {
    std::vector<int> out;
    // The history message exists only in the four-message layout; without history there are two
    // messages. An empty result makes the caller's check fail before front() is used.
    if (messages.size() != 4) return out;
    const std::string& text = *messages[1].Content.text();
    // Relies on every "line " in the message being followed by a number, since stoi throws
    // otherwise.
    for (std::size_t at = text.find("line "); at != std::string::npos; at = text.find("line ", at + 1))
      out.push_back(std::stoi(text.substr(at + 5)));
    return out;
  }
};

TEST_F(PromptLayout, TheHistoryWindowKeepsItsStartThenJumps) {
  Json vars = Json::object();
  auto first = dialogueMessages(vars, withLines(0));
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->size(), 2u);
  // The call also writes into the caller's vars object.
  EXPECT_TRUE(vars.contains("voice_lines"));
  struct Case {
    std::size_t lines;
    int first;  // the first line shown
  } cases[] = {{10, 0}, {40, 0}, {41, 25}, {65, 25}, {66, 50}, {67, 50}, {20, 4}};
  // Up to 40 lines are shown from the remembered start; one more moves the start to the last 16.
  // So 41 lines give 41 - 16 = 25, 65 still fit (65 - 25 = 40), and 66 jump to 50. The final case
  // has fewer lines than the start of 50, so it begins anew at 20 - 16 = 4, where a fresh window
  // would begin at 0. Person and vars are new each time, so the start is kept outside both.
  for (const auto& c : cases) {
    Json v = Json::object();
    auto layout = dialogueMessages(v, withLines(c.lines));
    ASSERT_TRUE(layout) << layout.error().message;
    const auto& messages = *layout;
    ASSERT_EQ(messages.size(), 4u) << c.lines;
    auto lines = shown(messages);
    ASSERT_FALSE(lines.empty()) << c.lines;
    EXPECT_EQ(lines.front(), c.first) << c.lines;
    EXPECT_EQ(lines.back(), static_cast<int>(c.lines) - 1) << c.lines;
    EXPECT_EQ(*messages[2].Content.text(), "(I remember all of that.)");
    // The first two messages are marked for caching: their text can repeat from call to call as
    // long as the window's start stays put.
    EXPECT_TRUE(messages[0].Cache && messages[1].Cache && !messages[2].Cache && !messages[3].Cache);
  }
  updateConfig([](Config& c) { c.PromptCaching = false; });
  Json v = Json::object();
  auto plain = dialogueMessages(v, withLines(3));
  ASSERT_TRUE(plain) << plain.error().message;
  for (const auto& m : *plain) EXPECT_FALSE(m.Cache);
}

TEST_F(PromptLayout, IdentityAndClothes) {
  npcs::NPC stranger;
  stranger.Name = "Rosa";
  stranger.OutfitDesc = "a red dress";
  // The outfit alone yields no text either.
  EXPECT_EQ(identityText(stranger), "");  // no CVID, no date of birth

  npcs::NPC known;
  known.Name = "Rosa Diaz";
  known.Nickname = "Ro";
  known.CVID = "cv-1";
  known.DOB = "1994-03-07";
  known.Age = 32;
  known.OutfitDesc = "a red dress.";
  // The outfit's own full stop is not doubled.
  EXPECT_EQ(identityText(known),
            "You are Rosa Diaz (people call you Ro), born March 7, 1994 (32 years old). Right now you're wearing: a "
            "red dress. You know what you have on (and why you picked it).");
  // Counts as no outfit, in capitals too.
  known.OutfitDesc = "NONE";
  EXPECT_EQ(wearingText0(known), "");

  // The look seen up close: description, tattoos, clothing and accessories, the clothing left out while an
  // outfit description says what the person wears now.
  known.Appearance.Description = "tall, grey beard";
  // Also means nothing to tell: the text expected below goes straight from the description to the
  // clothing.
  known.Appearance.Tattoos = "none";
  known.Appearance.Clothing = "jeans";
  known.Appearance.Accessories = "a watch";
  known.OutfitDesc = "";
  EXPECT_NE(identityText(known).find(" You look like this: tall, grey beard. Wearing: jeans. Accessories: a watch."),
            std::string::npos)
      << identityText(known);
  known.OutfitDesc = "a red dress";
  EXPECT_NE(identityText(known).find(" You look like this: tall, grey beard. Accessories: a watch."), std::string::npos)
      << identityText(known);
}

TEST_F(PromptLayout, WhatWasSaidSinceTheSpeakersOwnLastLine) {
  std::string rosa = entity(1), other = entity(2);
  publish({{.id = rosa, .x = 2}, {.id = other, .x = 3}});
  addDialogue(other, "", "first", "ai");
  addDialogue(rosa, "", "mine", "ai");
  addDialogue(other, "", "after one", "ai");
  addDialogue("player", rosa, "after two", "typed");
  // Everything up to and including the speaker's own last line is left out. Lines addressed to
  // nobody count as well as those addressed to the speaker.
  std::string since = sinceLastSpoke(rosa, 5);
  EXPECT_EQ(since.find("first"), std::string::npos) << since;
  EXPECT_NE(since.find("after one"), std::string::npos) << since;
  EXPECT_NE(since.find("after two"), std::string::npos) << since;
  // A limit of 1 drops the older of the two lines.
  EXPECT_EQ(sinceLastSpoke(rosa, 1).find("after one"), std::string::npos);
}

}  // namespace
}  // namespace corvane::dialogue::test
