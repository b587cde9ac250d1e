// Group chats in the installed phone: making, renaming, changing and deleting groups with their event
// lines and memory notes, removing a contact, mentions, the thread as prompt lines, the group-chat note
// of a face-to-face prompt (through the dialogue's prompt-note list), the reaction in person, and the
// text topics with their weights and recent lists.
#include <gtest/gtest.h>

#include <map>

#include "program/base/hub.h"
#include "program/dialogue/points.h"
#include "program/gamedata/data.h"
#include "program/dialogue/turns.h"
#include "program/memory/relations.h"
#include "program/persona/traits.h"
#include "program/phone/groups.h"
#include "program/phone/meetings.h"
#include "program/phone/topics.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

// Four contacts, numbered 1 to 4 as entity() numbers them, and one known place that the meetings
// need. The helpers read the three traces a group change leaves: event lines, memory notes and the
// number counter.
class Groups : public test::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    Place pier;
    pier.X = 300, pier.Y = 40, pier.Z = 3, pier.Name = "Vice Pier", pier.District = "Ocean Beach";
    addPlaces({pier});
    world({});
    dee = contact(1, "Dee Ramos");
    rico = contact(2, "Rico");
    sam = contact(3, "Sam Cole");
    lou = contact(4, "Lou");
  }
  // The memory notes of a person without their time stamps, oldest first.
  std::vector<std::string> notes(const std::string& key) {
    std::vector<std::string> out;
    // Cuts after the first colon that is followed by a space, so a clock time such as 14:00 inside
    // the stamp doesn't end it early, and later colons in the text stay.
    for (const auto& m : npcs::npcSnapshot(key).Memories) out.push_back(m.substr(m.find(": ") + 2));
    return out;
  }
  // Compares the whole text at any position, for notes that later ones may have followed; where
  // the order matters, the tests use notes().back().
  bool noted(const std::string& key, const std::string& text) {
    for (const auto& n : notes(key))
      if (n == text) return true;
    return false;
  }
  std::vector<std::string> lines(const PhoneGroup& g) {
    std::vector<std::string> out;
    for (const auto& m : thread(groupThreadKey(g)))
      if (m.From == "event") out.push_back(m.Text);
    return out;
  }
  std::int64_t nextId() {
    std::lock_guard lock(phoneStore().mutex);
    return phoneStore().data.NextID;
  }
  // Puts a message straight into the thread, so nobody is asked to answer and no note is made. The
  // fixed game time keeps the expected prompt lines exact. A failed append ends only this helper,
  // not the calling test.
  void post(const PhoneGroup& g, const std::string& who, const std::string& text, Duration ago = 0s) {
    PhoneMsg m;
    m.From = who == "player" ? "player" : "npc";
    m.Who = who == "player" ? "" : who;
    m.Text = text;
    m.Time = Time(clock().now() - ago);
    m.GameTime = "Wed 14:00";
    ASSERT_TRUE(appendMsg(groupThreadKey(g), m));
  }
  std::string dee, rico, sam, lou;
};

TEST_F(Groups, MakingAGroup) {
  // Kept to show that a refused group uses up no number.
  const std::int64_t before = nextId();
  auto one = createGroup("solo", {dee});
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().message, "a group needs at least two contacts");
  EXPECT_EQ(nextId(), before);
  EXPECT_TRUE(groupList().empty());

  auto g = createGroup("   ", {dee, rico});
  ASSERT_TRUE(g) << g.error().message;
  // A blank name is replaced by the members' names, joined in the order given.
  EXPECT_EQ(g->Name, "Dee Ramos, Rico");
  EXPECT_EQ(g->ID, std::to_string(before + 1));
  EXPECT_EQ(lines(*g), std::vector<std::string>{"Jason made the group \"Dee Ramos, Rico\" with Dee Ramos, Rico"});
  // Each note lists the other members and leaves out its reader.
  EXPECT_EQ(notes(dee).back(), "Jason added you to a group chat \"Dee Ramos, Rico\" with Rico.");
  EXPECT_EQ(notes(rico).back(), "Jason added you to a group chat \"Dee Ramos, Rico\" with Dee Ramos.");

  // A meeting in between takes its number from the same counter (meetings use the value, then raise it).
  auto m = scheduleMeeting("Vice Pier", *personByKey(sam));
  ASSERT_TRUE(m) << m.error().message;
  // Gives the second group a later time, which the newest-first check below depends on.
  testClock().advance(1s);
  auto long_ = createGroup(std::string(50, 'x'), {sam, lou, sam});
  ASSERT_TRUE(long_);
  // The three bytes are one ellipsis in UTF-8: 39 letters and the ellipsis make 40 characters,
  // though the string is 42 bytes long.
  EXPECT_EQ(long_->Name, std::string(39, 'x') + "\xE2\x80\xA6");
  EXPECT_EQ(long_->Members, (std::vector<std::string>{sam, lou, sam})) << "duplicates are kept";
  // A group raises the counter and takes the new value. Starting from 7, the first group gets 8,
  // the meeting also takes 8 and raises the counter to 9, and the second group gets 10. A group
  // and a meeting can therefore share a number.
  EXPECT_EQ(m->ID, before + 1);
  EXPECT_EQ(long_->ID, std::to_string(before + 3));
  auto list = groupList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ID, long_->ID) << "newest first";
  // Both the thread key and the bare number find a group, but the prefix with nothing after it
  // finds none.
  EXPECT_EQ(groupByKey("group:" + g->ID)->Name, g->Name);
  EXPECT_EQ(groupByKey(g->ID)->Name, g->Name);
  EXPECT_FALSE(groupByKey("group:"));
}

TEST_F(Groups, ChangingRenamingAndDeleting) {
  auto g = createGroup("crew", {dee, rico, sam});
  ASSERT_TRUE(g);
  // The new list is compared with the old one: Dee and Sam drop out, Rico stays and Lou is new.
  // The removals are written before the addition.
  setGroupMembers(g->ID, {rico, lou});
  EXPECT_EQ(lines(*g), (std::vector<std::string>{"Jason made the group \"crew\" with Dee Ramos, Rico, Sam Cole",
                                                 "Jason removed Dee Ramos from the group",
                                                 "Jason removed Sam Cole from the group", "Jason added Lou"}));
  EXPECT_TRUE(noted(dee, "Jason removed you from the group chat \"crew\"."));
  EXPECT_TRUE(noted(sam, "Jason removed you from the group chat \"crew\"."));
  // Everyone on the new list learns of the removals, even Lou, who joins in the same call. Rico
  // was there before and gets no note of being added.
  for (const auto& key : {rico, lou}) {
    EXPECT_TRUE(noted(key, "Jason removed Dee Ramos from the group chat \"crew\".")) << key;
    EXPECT_TRUE(noted(key, "Jason removed Sam Cole from the group chat \"crew\".")) << key;
  }
  EXPECT_TRUE(noted(lou, "Jason added you to the group chat \"crew\"."));
  EXPECT_FALSE(noted(rico, "Jason added you to the group chat \"crew\"."));
  EXPECT_EQ(groupByKey(g->ID)->Members, (std::vector<std::string>{rico, lou}));
  setGroupMembers("999", {dee});  // nothing, no error

  // Counts writes to the store. Both names trim to the current \"crew\", so each call adds its
  // event line and nothing else.
  const auto writes = phoneStore().writes;
  renameGroup(g->ID, "  crew  ");
  renameGroup(g->ID, "crew");
  EXPECT_EQ(phoneStore().writes, writes + 2) << "only the two lines are written, not the unchanged name";
  renameGroup(g->ID, "night owls");
  // A blank name is ignored: it leaves no event line, so \"night owls\" is still the last one.
  renameGroup(g->ID, "   ");
  auto all = lines(*g);
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()),
            (std::vector<std::string>{"Jason named the group \"crew\"", "Jason named the group \"crew\"",
                                      "Jason named the group \"night owls\""}));
  EXPECT_EQ(groupByKey(g->ID)->Name, "night owls");

  auto other = createGroup("", {dee, sam});
  ASSERT_TRUE(other);
  // One group is deleted by its bare number and the other by its thread key, as both forms must
  // work. The threads have to go with the groups.
  for (const std::string& key : {g->ID, "group:" + other->ID}) ASSERT_TRUE(deleteGroup(key)) << key;
  EXPECT_TRUE(groupList().empty());
  EXPECT_TRUE(thread("group:" + g->ID).empty());
  EXPECT_TRUE(thread("group:" + other->ID).empty());
  auto missing = deleteGroup(g->ID);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "no such group");
  bool fed = false;
  // The feed line carries the name the group had at the end, not the one it was made with.
  for (const auto& item : feedSnapshot()) fed = fed || item.Text == "Deleted the group chat \"night owls\"";
  EXPECT_TRUE(fed);
}

TEST_F(Groups, RemovingAContact) {
  auto pair = createGroup("two", {dee, rico});
  ASSERT_TRUE(pair);
  // One meeting is finished and one left open, to show that removing the contact cancels the open
  // one and keeps the result of the other.
  auto done = scheduleMeeting("Vice Pier", *personByKey(dee));
  ASSERT_TRUE(done);
  setMeeting(done->ID, "met", "");
  auto open = scheduleMeeting("Vice Pier", *personByKey(dee));
  ASSERT_TRUE(open);
  // Gives Dee a direct thread, so that the check for an empty one afterwards means something.
  PhoneMsg hey;
  hey.From = "player", hey.Text = "hey", hey.Time = timeNow();
  ASSERT_TRUE(appendMsg(dee, hey));
  ASSERT_TRUE(removeContact(dee));
  EXPECT_FALSE(memory::getRelation(dee, "player").Contact);
  EXPECT_TRUE(thread(dee).empty());
  EXPECT_EQ(groupByKey(pair->ID)->Members, std::vector<std::string>{rico}) << "a one-member group stays";
  for (const auto& m : meetings()) {
    if (m.ID == open->ID) {
      // State and note are joined so that one comparison covers both.
      EXPECT_EQ(m.State + "/" + m.Note, "cancelled/contact removed");
    }
    if (m.ID == done->ID) {
      EXPECT_EQ(m.State, "met");
    }
  }
  auto none = removeContact("nobody-here");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no such contact");
}

TEST_F(Groups, Mentions) {
  auto g = createGroup("crew", {dee, rico, sam});
  ASSERT_TRUE(g);
  // A mention is the @ sign with the first name, in either case. The surname alone or a name
  // without the sign finds nobody, and \"@Deedee\" finds Dee because it contains \"@dee\".
  struct Case {
    std::string text;
    std::vector<std::string> found;
  } cases[] = {
      {"@DEE you in?", {dee}},     {"hey @dee ramos and @Sam", {dee, sam}}, {"@ramos?", {}}, {"rico come", {}},
      {"@Rico @Dee", {dee, rico}},  // member order
      {"@Deedee", {dee}},           // a plain substring test
  };
  for (const auto& c : cases) EXPECT_EQ(groupMentions(*g, c.text), c.found) << c.text;
  EXPECT_EQ(groupMemberIDs(*g), "cv-0001 = Dee Ramos, cv-0002 = Rico, cv-0003 = Sam Cole");
}

TEST_F(Groups, TheThreadAsPromptLines) {
  auto g = createGroup("crew", {dee, rico});
  ASSERT_TRUE(g);
  // The thread isn't empty here, but its only line is an event, which doesn't count as a text of
  // the player.
  EXPECT_EQ(lastPlayerGroupText(groupThreadKey(*g)), "");
  post(*g, "player", "who's up?");
  post(*g, rico, "me");
  post(*g, "player", "beach?");
  post(*g, dee, "sure");
  // The limit of 24 is more than the five lines present, so all of them appear, with the event
  // line in brackets. With a limit of 2 the newest two remain, still oldest first.
  EXPECT_EQ(groupThreadText(groupThreadKey(*g), 24),
            "[Wed 14:00] (Jason made the group \"crew\" with Dee Ramos, Rico)\n[Wed 14:00] Jason: who's up?\n"
            "[Wed 14:00] Rico: me\n[Wed 14:00] Jason: beach?\n[Wed 14:00] Dee Ramos: sure");
  EXPECT_EQ(groupThreadText(groupThreadKey(*g), 2), "[Wed 14:00] Jason: beach?\n[Wed 14:00] Dee Ramos: sure");
  // Dee's later \"sure\" is passed over: the newest text of the player is wanted, not the newest
  // line.
  EXPECT_EQ(lastPlayerGroupText(groupThreadKey(*g)), "beach?");
  EXPECT_EQ(groupThreadText("group:404", 5), "");
}

TEST_F(Groups, TheGroupChatNoteOfAFaceToFacePrompt) {
  // Three groups, a second apart, because the note covers two at most: the oldest must drop out
  // although it has a text of its own.
  std::vector<PhoneGroup> made;
  for (const char* name : {"old", "middle", "new"}) {
    auto g = createGroup(name, {dee, rico, sam});
    ASSERT_TRUE(g);
    made.push_back(*g);
    testClock().advance(1s);
  }
  post(made[0], rico, "oldest group's text");
  post(made[1], rico, "before the line");
  setGroupMembers(made[1].ID, {dee, rico, sam, lou});
  // Rico writes the odd numbers and Dee the even ones. The note keeps the last five, so m1 falls
  // away and m2 to m6 remain. Dee is the speaker, so her own texts appear as \"you\".
  for (int i = 1; i <= 6; ++i) post(made[1], i % 2 ? rico : dee, "m" + std::to_string(i) + " *waves*");
  post(made[2], "player", "tonight?", 0s);
  // The dialogue asks through its note list, as every face-to-face reply does.
  auto& list = dialogue::dialoguePoints().promptNotes;
  const npcs::NPC speaker = *personByKey(dee);
  auto notesFor = [&](const std::string& target) {
    std::vector<std::string> out;
    // Goes through the registered entries and not straight to groupChatNote, so the test also
    // fails if the note is no longer registered with the dialogue.
    for (const auto& entry : list.entriesOf(dialogue::PromptNote::GroupChat))
      for (auto& n : entry.run({.speaker = speaker.ID,
                     .target = target,
                     .trigger = "",
                     .fighting = false,
                     .npc = &speaker,
                     .ped = nullptr,
                     .world = nullptr}))
        out.push_back(std::move(n));
    return out;
  };
  auto toPlayer = notesFor("player");
  ASSERT_EQ(toPlayer.size(), 2u);
  EXPECT_EQ(toPlayer[0],
            "Just now in your group chat \"new\" (texts, not said out loud here): Jason: tonight?. You can bring it up "
            "in person if it fits (react to it, ask about it, tease about it), but don't read it out.");
  EXPECT_NE(toPlayer[1].find(
                "\"middle\" (texts, not said out loud here): you: m2 | Rico: m3 | you: m4 | Rico: m5 | you: m6."),
            std::string::npos)
      << toPlayer[1] << "\nfive messages, roleplay removed, none from before the event line";
  // The target decides which groups count: only those that speaker and listener are both in, so
  // nothing is brought up before someone outside the group.
  EXPECT_EQ(notesFor(entity(2)).size(), 2u) << "Rico is in both groups";
  EXPECT_EQ(notesFor(entity(4)).size(), 1u) << "Lou only in the middle one";
  EXPECT_TRUE(notesFor("self").empty());
  EXPECT_TRUE(notesFor("phone").empty());
  EXPECT_TRUE(groupChatNote("", "player").empty());
  testClock().advance(46min);
  EXPECT_TRUE(notesFor("player").empty()) << "46 minutes old";
}

TEST_F(Groups, AMemberBesideThePlayerReactsAloudAtMostOnceInTwoMinutes) {
  auto g = createGroup("crew", {dee, rico});
  ASSERT_TRUE(g);
  // Dee, who writes, is far away and Rico is 5 m from the player, so Rico is the one who can
  // react.
  world({{.id = entity(1), .x = 200}, {.id = entity(2), .x = 5}});
  int reacted = 0, tries = 0;
  // Each text passes with a chance of 40 %, so the loop tries until one does. All 40 failing has a
  // chance of 0.6 to the 40th power, about one in a billion.
  for (; tries < 40 && reacted == 0; ++tries) {
    running([&] { groupHeardInPerson(*g, dee, "look up *grins*"); }, 20s);
    // A fatal failure inside a helper only ends that helper, so it is checked here to end the test
    // as well.
    ASSERT_FALSE(HasFatalFailure());
    if (auto turn = dialogue::nextTurn()) {
      ++reacted;
      EXPECT_EQ(turn->prio, 3);
      EXPECT_EQ(turn->key, "group-in-person");
      EXPECT_EQ(turn->text,
                "(Your phone just buzzed: Dee Ramos wrote in your group chat \"crew\" (which Jason is in too): \"look "
                "up\". React out loud to Jason about it, short, in your own words. Don't read it out word for word.)");
    }
  }
  ASSERT_EQ(reacted, 1) << "40 % of the texts pass";
  // Without the pause, all 20 draws would fail by mere chance only about 4 times in 100,000, so an
  // empty queue does show the pause at work.
  for (int i = 0; i < 20; ++i) groupHeardInPerson(*g, dee, "again");
  EXPECT_FALSE(dialogue::nextTurn()) << "within two minutes nobody reacts again";
}

// The weights of a person whose traits are all 0 but those given.
std::array<int, kTextTopics> weightsWith(const std::map<std::string, std::int64_t>& set) {
  npcs::NPC npc;
  // Sets of equal size with the same first trait share a key. That does no harm here, as weights
  // are only read and no draw is recorded for these people.
  npc.Key = "traits-" + std::to_string(set.size()) + (set.empty() ? "" : set.begin()->first);
  npc.TraitsByHand = true;
  for (const auto& d : persona::traitDefs()) npc.TraitVals[d.Key] = 0;
  for (const auto& [k, v] : set) npc.TraitVals[k] = v;
  return textTopicWeights("dm", npc);
}

TEST_F(Groups, TopicWeightsFollowTheTraits) {
  using W = std::array<int, kTextTopics>;
  // The base weights add up to 250, the total that the expected share in the draw test is worked
  // out from.
  EXPECT_EQ(weightsWith({}), (W{40, 30, 30, 30, 20, 20, 20, 20, 20, 10, 10}));
  // Row 10 starts at 10 and only falls: -60 takes 3 off, -200 is stopped at 1 so that the topic
  // stays possible, and +60 changes nothing.
  EXPECT_EQ(weightsWith({{"social_media_obsessed", -60}})[10], 7);
  EXPECT_EQ(weightsWith({{"social_media_obsessed", -200}})[10], 1);
  EXPECT_EQ(weightsWith({{"social_media_obsessed", 60}})[10], 10);
  // Rows 3 and 6 each rise by 13, which fits a tenth of 80 plus a tenth of 50. The negative
  // flirtatious value takes nothing away.
  auto romantic = weightsWith({{"romantic", 80}, {"affectionate", 50}, {"flirtatious", -30}});
  EXPECT_EQ(romantic[3], 43);
  EXPECT_EQ(romantic[6], 33);
  // The tenths are cut off for each trait before they are added: 59 gives 5 and 21 gives 2, so row
  // 1 goes from 30 to 37. Adding first would make 80 and give 38.
  auto party = weightsWith(
      {{"party_loving", 59}, {"extroverted", 21}, {"opportunistic", 99}, {"judgmental", -90}, {"talkative", 30}});
  EXPECT_EQ(party[1], 37);
  EXPECT_EQ(party[4], 29);
  EXPECT_EQ(party[5], 23) << "a negative judgmental adds nothing";
}

TEST_F(Groups, TopicDrawsLeaveOutTheLastFourAndAreForgotten) {
  npcs::NPC npc = *personByKey(dee);
  npc.TraitsByHand = true;
  for (const auto& d : persona::traitDefs()) npc.TraitVals[d.Key] = 0;
  auto rowOf = [](const std::string& text) {
    for (std::size_t i = 0; i < kTextTopics; ++i)
      if (textTopic(i) == text) return static_cast<int>(i);
    return -1;
  };
  // The first draw of fresh conversations: row 0 about 40 times in 250.
  int zero = 0;
  constexpr int kDraws = 5000;
  // Every draw has a conversation of its own, so no recent list changes the weights. Between 700
  // and 900 of the 5000 draws may fall on row 0.
  for (int i = 0; i < kDraws; ++i) zero += rowOf(pickTextTopic("fresh" + std::to_string(i), npc)) == 0;
  EXPECT_NEAR(static_cast<double>(zero) / kDraws, 40.0 / 250, 0.02);
  // Forgetting goes by person: one call drops the lists of all 5000 conversations.
  forgetTopicsFor(npc.Key);
  EXPECT_EQ(topicConversations(), 0u);

  std::vector<int> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(rowOf(pickTextTopic("group:1", npc)));
  // Checks every run of four draws in a row for repeats, the last one starting at 36. Adding 1 on
  // the right avoids a subtraction on an unsigned size.
  for (std::size_t i = 0; i + 4 < rows.size() + 1; ++i)
    for (std::size_t j = i + 1; j < i + 4 && j < rows.size(); ++j) EXPECT_NE(rows[i], rows[j]) << i << " " << j;
  auto recent = textTopicWeights("group:1", npc);
  // The four rows drawn last have weight 0, which is how they are kept out of the next draw.
  EXPECT_EQ(std::count(recent.begin(), recent.end(), 0), 4);
  auto other = textTopicWeights("group:2", npc);
  EXPECT_EQ(std::count(other.begin(), other.end(), 0), 0) << "another group has a list of its own";
  auto direct = textTopicWeights("dm", npc);
  EXPECT_EQ(std::count(direct.begin(), direct.end(), 0), 0) << "and so have the direct texts";

  auto g = createGroup("crew", {dee, rico});
  ASSERT_TRUE(g);
  (void)pickTextTopic(groupThreadKey(*g), npc);
  (void)pickTextTopic("dm", npc);
  // Counted after the draws for the new group and the direct texts, so deleting the group must
  // lower it by exactly one. The lists still left are all Dee's, so removing her brings the count
  // to zero.
  const std::size_t kept = topicConversations();
  ASSERT_TRUE(deleteGroup(g->ID));
  EXPECT_EQ(topicConversations(), kept - 1) << "a deleted group's draws are forgotten";
  ASSERT_TRUE(removeContact(dee));
  EXPECT_EQ(topicConversations(), 0u) << "and so are a removed contact's";
}

}  // namespace
}  // namespace corvane::phone
