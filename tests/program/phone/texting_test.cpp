// One text between the player and a person with all its side effects (the thread, the memory note, the
// phone_message event, the feed line, the notice), the errors of the player's texts, and the text tools
// of the threads: stamps, openers and topic words, action details, the place a reply names, the location
// shorthand and the waiting and quiet tests.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/events/bus.h"
#include "program/events/points.h"
#include "program/events/senses_port.h"
#include "program/gamedata/data.h"
#include "program/phone/gametimes.h"
#include "program/phone/store.h"
#include "program/phone/text_tools.h"
#include "program/phone/texting.h"
#include "program/phone/ui_port.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/senses_port.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;
using test::entity;
using test::testClock;

// Starts every test from the same state: the base fixture's set-up, then an empty world, then Dee
// as a contact. The key that contact() returns is kept in dee, for calls that take a key instead
// of a name.
class Texting : public test::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    world({});
    dee = contact(1, "Dee");
  }
  // Filters one snapshot of the feed by kind and keeps its order, so back() on the result is the
  // newest line of that kind.
  std::vector<std::string> feedOf(std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& item : feedSnapshot())
      if (item.Kind == kind) out.push_back(item.Text);
    return out;
  }
  std::vector<events::Event> phoneEvents() { return eventsOf("phone_message"); }
  // Gives an empty string for a person without memories, where back() would be undefined. A memory
  // starts with a prefix ending in ": ", which callers cut off before comparing.
  std::string lastMemory(const std::string& key) {
    auto memories = npcs::npcSnapshot(key).Memories;
    return memories.empty() ? "" : memories.back();
  }
  std::string dee;
};

TEST_F(Texting, ThePlayersTextAndItsTraces) {
  // The lower-case name still finds Dee, the outer spaces are gone from the stored text, and
  // Answer::None keeps a reply from being asked for.
  ASSERT_TRUE(playerTexts("dee", "  meet me \"later\"  ", "api", Answer::None));
  auto list = thread(dee);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].From, "player");
  EXPECT_EQ(list[0].Text, "meet me \"later\"");
  EXPECT_TRUE(list[0].Read);
  EXPECT_EQ(list[0].Source, "api");
  EXPECT_EQ(list[0].GameTime, "Wed 14:00");
  // The first ": " must be the one that ends the prefix: without a prefix the cut would fall after
  // "texted you" and the comparison would fail. Inner quotes are escaped in the memory, while the
  // event and the feed line carry them as typed.
  EXPECT_EQ(lastMemory(dee).substr(lastMemory(dee).find(": ") + 2), "Jason texted you: \"meet me \\\"later\\\"\"");
  auto events = phoneEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Originator, "player");
  EXPECT_EQ(events[0].Target, dee);
  EXPECT_EQ(events[0].Text, "Jason texted Dee: meet me \"later\"");
  EXPECT_EQ((*events[0].Data)["from"], "player");
  EXPECT_EQ((*events[0].Data)["to"], "cv-0001");
  EXPECT_EQ(feedOf("phone").back(), "\xE2\x86\x92 Dee: meet me \"later\"");
  // Pending work has to finish first, otherwise a reply still being made would go unseen and the
  // check for none would prove nothing.
  settle();
  EXPECT_TRUE(chatsWith("texting Jason").empty()) << "no reply was asked for";
}

TEST_F(Texting, ARepeatTheThreadDropsStillLeavesItsTraces) {
  // The same words again at once: the thread keeps one copy, yet the text was sent, so it is noted, told,
  // shown and, for the player's, answered.
  struct Case {
    std::string from;
    // One signature for both directions lets them share the loop. The person's sender ignores the
    // answer, since only the player's text can ask for one. A failed ASSERT inside leaves just the
    // lambda, not the test.
    std::function<void(const std::string&, Answer)> send;
  } cases[] = {
      {"player",
       [&](const std::string& text, Answer answer) { ASSERT_TRUE(playerTexts("Dee", text, "phone", answer)); }},
      {"npc", [&](const std::string& text, Answer) { ASSERT_TRUE(npcTexts(dee, text, "", "reply")); }},
  };
  for (const auto& c : cases) {
    // Sent without asking for an answer, then settled and the requests cleared, so that a chat
    // counted further down can only come from the repeat.
    c.send("see you at the pier tonight", Answer::None);
    settle();
    server.clearRequests();
    // Counts are taken as a baseline because the second round adds to the same thread, feed and
    // memories as the first.
    const auto messages = thread(dee).size();
    const auto events = phoneEvents().size();
    const auto fed = feedOf("phone").size();
    const auto notes = npcs::npcSnapshot(dee).Memories.size();
    // Differs from the first text by a capital letter and a trailing space and still counts as the
    // same words.
    c.send("See you at the pier tonight ", Answer::Wanted);
    EXPECT_EQ(thread(dee).size(), messages) << c.from << ": the thread drops the repeat";
    EXPECT_EQ(thread(dee).back().From, c.from);
    EXPECT_EQ(phoneEvents().size(), events + 1) << c.from;
    EXPECT_EQ(feedOf("phone").size(), fed + 1) << c.from;
    EXPECT_EQ(npcs::npcSnapshot(dee).Memories.size(), notes + 1) << c.from;
    settle();
    EXPECT_EQ(chatsWith("texting Jason").size(), c.from == "player" ? 1u : 0u) << c.from << ": the answer";
    // The next round opens with the same words, which must be stored as a new message and not
    // dropped as a repeat of this round's.
    testClock().advance(181s);  // past the repeat window
  }
}

// Each row gets past the checks of the rows above it and stops at the next one. A blank text to
// "nobody" reports the empty message, not the missing contact, so swapping two checks in
// playerTexts would show up here.
TEST_F(Texting, ThePlayersTextFailsInOrder) {
  const std::string bo = contact(2, "Bo", 200, 0, false);
  // Death is set straight on the record, not reported through the senses, so no death note enters
  // the thread and it can be expected empty below.
  npcs::withNPC(dee, [](npcs::NPC& npc) { npc.Deceased = true; });
  struct Case {
    std::string reference, text, error;
  } cases[] = {
      {"nobody", "   ", "empty message"},
      {"nobody", "hi", "no contact nobody"},
      {"Bo", "hi", "Bo hasn't given Jason their number"},
      {"Dee", "hi", "Dee is dead: the message can't be delivered"},
  };
  for (const auto& c : cases) {
    auto sent = playerTexts(c.reference, c.text, "phone");
    ASSERT_FALSE(sent) << c.reference;
    EXPECT_EQ(sent.error().message, c.error);
  }
  // A refused text must leave nothing behind, neither a message nor an event.
  EXPECT_TRUE(thread(dee).empty());
  EXPECT_TRUE(thread(bo).empty());
  EXPECT_TRUE(phoneEvents().empty());
}

TEST_F(Texting, APersonsTextAndItsNotice) {
  // The in-game UI, above the phone, stands in with the thread in view and the notices it shows.
  struct Ui final : UiPort {
    std::string dee;
    std::mutex mutex;
    bool viewing = false;
    std::vector<std::string> notices;
    bool phoneViewing(const std::string& key) override {
      std::lock_guard lock(mutex);
      return viewing && key == dee;
    }
    void feedNotice(const std::string& key, const std::string& title, const std::string& text,
                    const std::string& kind) override {
      std::lock_guard lock(mutex);
      notices.push_back(key + "|" + title + "|" + text + "|" + kind);
    }
  };
  auto ui = std::make_shared<Ui>();
  ui->dee = dee;
  portOf<UiPort>().replace(ui);
  auto& mutex = ui->mutex;
  auto& notices = ui->notices;
  // The count of notices runs on across the rows. The first text raises it to 1; the second adds
  // none because its thread is in view, the third none because notices are off. Being read follows
  // the view alone: the third text stays unread.
  struct Case {
    bool viewing, notices;
    std::string text;
    bool read;
    std::size_t shown;
  } cases[] = {
      {false, true, "are you around?", false, 1},
      {true, true, "I see you read this", true, 1},
      {false, false, "notices are off now", false, 1},
  };
  for (const auto& c : cases) {
    {
      // The lock is given up before npcTexts runs, since that call reaches phoneViewing and
      // feedNotice, which take the same mutex; holding it on this thread would deadlock.
      std::lock_guard lock(mutex);
      ui->viewing = c.viewing;
    }
    updateConfig([&](Config& config) { config.GameNotices = c.notices; });
    ASSERT_TRUE(npcTexts(dee, c.text, "MeetPlayer (place: the pier)", "mod:radio"));
    PhoneMsg stored = thread(dee).back();
    EXPECT_EQ(stored.Text, c.text);
    EXPECT_EQ(stored.Read, c.read) << c.text;
    EXPECT_EQ(stored.Action, "MeetPlayer (place: the pier)");
    EXPECT_EQ(stored.Source, "mod:radio");
    std::lock_guard lock(mutex);
    EXPECT_EQ(notices.size(), c.shown) << c.text;
  }
  EXPECT_EQ(notices.front(), dee + "|Dee|are you around?|sms");
  EXPECT_EQ(lastMemory(dee).substr(lastMemory(dee).find(": ") + 2), "You texted Jason: \"notices are off now\"");
  // Events come newest first, so front() is the third text, whereas the newest memory and feed
  // item are at back().
  auto event = phoneEvents().front();
  EXPECT_EQ(event.Text, "Dee texted Jason: notices are off now");
  EXPECT_EQ((*event.Data)["source"], "mod:radio");
  EXPECT_EQ((*event.Data)["from"], "cv-0001");
  auto item = feedSnapshot().back();
  EXPECT_EQ(item.Who, "Dee");
  EXPECT_TRUE(item.Data.contains("call"));
  // Blank texts and unknown people are dropped without a word; a visitor needs no number.
  EXPECT_FALSE(npcTexts(dee, "   ", "", "reply"));
  EXPECT_FALSE(npcTexts("cv:cv-0099", "hello", "", "reply"));
  // Cy has not given a number, as the last argument says, and the text still goes through because
  // its source is "visit".
  const std::string stranger = contact(3, "Cy", 200, 0, false);
  EXPECT_TRUE(npcTexts(stranger, "I'm outside", "", "visit"));
  portOf<UiPort>().replace(nullptr);
}

TEST_F(Texting, TheThreadAsPromptLines) {
  ASSERT_TRUE(playerTexts("Dee", "hey", "phone", Answer::None));
  // Moves the wall clock but not the game's, which is why the first line below reads "10 minutes
  // ago" while all three keep "Wed 14:00".
  testClock().advance(10min);
  phoneNote(dee, "  You met at the pier.\n");  // stored trimmed
  ASSERT_TRUE(npcTexts(dee, "that was fun", "", "reply"));
  EXPECT_EQ(phoneThreadText(dee, 20), "[10 minutes ago Wed 14:00] Jason: hey\n"
                                      "[just now Wed 14:00] (not a text: You met at the pier.)\n"
                                      "[just now Wed 14:00] Dee: that was fun");
  // The limit counts from the newest line back. With 20 the lines come oldest first, and an
  // unknown key gives an empty text.
  EXPECT_EQ(phoneThreadText(dee, 1), "[just now Wed 14:00] Dee: that was fun");
  EXPECT_EQ(phoneThreadText("cv:cv-0099", 5), "");
  EXPECT_EQ(lastTextTime(dee), thread(dee).back().Time);
  // Looks past the newer note and Dee's newer text to the player's own last words.
  EXPECT_EQ(lastPlayerText(dee), "hey");
}

// A contact's death, as the game reports it to the senses, leaves a note in the thread.
TEST_F(Texting, AContactsDeathIsNotedInTheThread) {
  ASSERT_TRUE(playerTexts("Dee", "hey", "phone", Answer::None));
  portOf<events::SensesPort>()->onPedDied(entity(1), false, 200, 0, 0);
  ASSERT_TRUE(npcs::npcSnapshot(dee).Deceased);
  // A limit of 1 picks the newest line, and only its end is compared, so the stamp in front does
  // not matter.
  const std::string last = phoneThreadText(dee, 1);
  EXPECT_TRUE(last.ends_with("(not a text: Dee died.)")) << last;
}

// The game's now is Wednesday, March 4, 2026, 22:00. Thirteen hours back is 9:00 the same day,
// hence "Today"; 23 hours back is 23:00 on Tuesday; eight days back is February 24. Hours are cut,
// not rounded: 150 minutes give "2 hours ago". A time slightly ahead of now reads "just now".
TEST_F(Texting, Stamps) {
  const corvane::Time now = timeOfGame(npcs::GameTime(std::chrono::sys_days(std::chrono::year(2026) / 3 / 4)) + 22h);
  auto at = [&](Duration ago) {
    PhoneMsg m;
    m.Time = timeNow();  // not read: the game times decide
    m.GameAt = corvane::Time(now.at() - ago);
    return m;
  };
  struct Case {
    Duration ago;
    std::string stamp;
  } cases[] = {
      {59s, "just now"},
      {61min, "1 hour ago"},
      {150min, "2 hours ago"},
      {5min, "5 min ago"},
      {13h, "Today, 9:00 AM"},
      {23h, "Tuesday, 11:00 PM"},
      {8 * 24h, "Feb 24, 2026, 10:00 PM"},
      {-5min, "just now"},
  };
  for (const auto& c : cases) EXPECT_EQ(msgStamp(now, at(c.ago)), c.stamp);
  // With neither a wall time nor a game time there is nothing to stamp.
  PhoneMsg nothing;
  EXPECT_EQ(msgStamp(now, nothing), "");
  PhoneMsg wall;
  wall.Time = corvane::Time(clock().now() - 3min);
  // The message does have a game time, but the now passed in is empty, so the two can't be
  // compared and the wall time three minutes back decides.
  wall.GameAt = at(0s).GameAt;
  EXPECT_EQ(msgStamp(corvane::Time{}, wall), "3 min ago") << "without the game's clock, the wall clock";
}

TEST_F(Texting, Openers) {
  auto npc = [](std::string text, std::string source) {
    PhoneMsg m;
    m.From = "npc";
    m.Text = std::move(text);
    m.Source = std::move(source);
    m.Time = timeNow();
    return m;
  };
  const std::string key = "cv:cv-0050";
  ASSERT_TRUE(appendMsg(key, npc("first of all", "visit")));  // opens the thread, but a visit never counts
  // A long silence does not make a reply an opener: the next text comes three hours later and is
  // still missing from the list below.
  testClock().advance(3h);
  ASSERT_TRUE(appendMsg(key, npc("long after, a reply", "reply")));
  testClock().advance(3h);
  ASSERT_TRUE(appendMsg(key, npc("news from the boss", "gamemaster")));
  // Comes right after another text and counts all the same because of its mod source. The
  // "errand-free" texts depend on the silence before them: the one sent at once is left out, the
  // one after 121 minutes counts.
  ASSERT_TRUE(appendMsg(key, npc("mod says hi", "mod:radio")));
  ASSERT_TRUE(appendMsg(key, npc("soon after, something", "errand-free")));
  testClock().advance(121min);
  ASSERT_TRUE(appendMsg(key, npc("a while later, something", "errand-free")));
  // The newest opener comes first, so a limit of 1 keeps the latest.
  EXPECT_EQ(openersOf(key, 10),
            (std::vector<std::string>{"a while later, something", "mod says hi", "news from the boss"}));
  EXPECT_EQ(openersOf(key, 1), std::vector<std::string>{"a while later, something"});
  // Matches on shared topic words in whatever order, here "boss" and "news", and returns the
  // earlier opener itself; an empty string means no match.
  EXPECT_EQ(repeatsOpener(key, "The boss has news, more news"), "news from the boss");
  EXPECT_EQ(repeatsOpener(key, "totally unrelated words"), "");
}

TEST(TextTools, TopicWords) {
  // Just the final s is cut, so "beaches" becomes "beache": a rough stem that serves for
  // comparing, not for showing. "gonna" and "tonight" are long enough but dropped as too common,
  // "hit" and "you" are left out too.
  EXPECT_EQ(topicWords("gonna hit the beaches tonight, you coming?"), (std::set<std::string>{"beache", "coming"}));
  // A digit splits a word, giving "party" and "night". An apostrophe inside a word stays, so
  // cutting the s of "Sally's" leaves "sally'". Quotes around a word, as in the next check, are
  // stripped.
  EXPECT_EQ(topicWords("Party2night at Sally's"), (std::set<std::string>{"night", "party", "sally'"}));
  EXPECT_EQ(topicWords("'quoted' words; THAT this with"), (std::set<std::string>{"quoted", "word"}));
  EXPECT_TRUE(topicWords("").empty());
}

// Parameters are listed in key order, so b and a come out as a, b. A value the action already
// contains is left out, ignoring case and outer spaces: " the pier " after "MeetPlayer: The Pier",
// or 200 within "$200". The _reply entry and blank values are skipped too, and when none remain no
// brackets are added.
TEST(TextTools, ActionDetails) {
  struct Case {
    std::string action;
    std::map<std::string, std::string> params;
    std::string text;
  } cases[] = {
      {"MeetPlayer", {{"place", "the pier"}, {"time", "9 PM"}}, "MeetPlayer (place: the pier, time: 9 PM)"},
      {"MeetPlayer: The Pier", {{"place", " the pier "}, {"time", "9 PM"}}, "MeetPlayer: The Pier (time: 9 PM)"},
      {"BuckPlayer: $200", {{"amount", "200"}, {"_reply", "sure"}, {"note", "  "}}, "BuckPlayer: $200"},
      {"", {{"place", "x"}}, ""},
      {"Wave", {{"b", "2"}, {"a", "1"}}, "Wave (a: 1, b: 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(withActionDetails(c.action, c.params), c.text) << c.action;
}

TEST_F(Texting, ThePlaceAReplyNames) {
  auto place = [](std::string name) {
    Place p;
    p.Name = std::move(name);
    return p;
  };
  addPlaces({place("Bar"), place("The Pier"), place("Vice Pier Lounge"), place("Ocean Drive")});
  // A place counts when the player asked where or the reply itself proposes one, as "meet me at"
  // does. Names match as whole words in either case, so "the piers" is not The Pier, and the
  // result is the name as stored. When a reply holds both The Pier and Vice Pier Lounge, the
  // latter is taken.
  struct Case {
    std::string player, reply;
    std::optional<std::string> found;
  } cases[] = {
      {"where should we go?", "the pier, then vice pier lounge", "Vice Pier Lounge"},
      {"hi", "meet me at the pier", "The Pier"},
      {"hi", "the pier is nice", std::nullopt},                // neither asks where nor names a place
      {"what bar?", "the Bar on Ocean Drive", "Ocean Drive"},  // "bar" is too short to count
      {"where?", "the piers", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(meetPlaceFromTexts(c.player, c.reply), c.found) << c.reply;
}

TEST_F(Texting, TheLocationShorthand) {
  // Coordinates are rounded, not cut: -56.6 becomes -57 and 1234.4 becomes 1234.
  world({}, {.x = 1234.4, .y = -56.6});
  EXPECT_EQ(compactLocation(), "\xF0\x9F\x93\x8D (1234, -57)") << "nothing known of the place";
  // The senses' place model, with the player on a street corner by the pier.
  struct PlaceModel : templates::SensesPort {
    templates::LocInfo locationOf(std::string_view) override {
      templates::LocInfo at;
      at.Street = "Ocean Dr";
      at.Crossing = "5th St";
      at.District = "Ocean Beach";
      at.Region = "Vice City";
      at.Landmark = "Vice Pier";
      at.LandmarkM = 80;
      return at;
    }
  };
  portOf<templates::SensesPort>().replace(std::make_shared<PlaceModel>());
  // Landmark, street with its crossing, then district; the region and the distance to the landmark
  // are left out.
  const std::string here = "\xF0\x9F\x93\x8D Vice Pier, Ocean Dr & 5th St, Ocean Beach";
  EXPECT_EQ(compactLocation(), here);
  struct Case {
    std::string text, filled;
  } cases[] = {
      {"/l", here},
      {"at /l now", "at " + here + " now"},
      {"come to /l", "come to " + here},
      {"/l /l", here + " " + here},
      {"x/l and /lx", "x/l and /lx"},
  };
  // The shorthand is replaced wherever it stands as a word of its own, even twice in one text, but
  // not as part of a longer one such as "x/l" or "/lx".
  for (const auto& c : cases) EXPECT_EQ(fillLocation(c.text), c.filled) << c.text;
  // While typing, the shorthand is filled only once a space follows, and that space is kept. A
  // bare "/l" stays, since the next key could still make it "/lx"; fillLocation, working on a
  // whole text, does fill it.
  struct Typed {
    std::string typed, after;
  } typed[] = {{"/l ", here + " "}, {"I'm at /l ", "I'm at " + here + " "}, {"x/l ", "x/l "}, {"/l", "/l"}};
  for (const auto& t : typed) EXPECT_EQ(fillLocationTyped(t.typed), t.after) << t.typed;
  portOf<templates::SensesPort>().replace(nullptr);
}

// A prompt reads the contacts and a thread from the phone: the last text, what is unread, who wrote what.
TEST_F(Texting, PromptsSeeTheContactsAndTheirTexts) {
  ASSERT_TRUE(playerTexts("dee", "on my way", "api", Answer::None));
  // Stored directly as unread, which makes the unread count 1; the player's own text does not add
  // to it.
  ASSERT_TRUE(appendMsg(dee, phoneMessage("npc", "see you there", false, "reply")));
  const templates::Map vars{{"x", templates::Value::string(dee)}};
  templates::RenderResult r =
      templates::renderString("probe",
                              "{% for c in get_phone_contacts() %}{{ c.name }}/{{ c.unread }}/{{ c.last }};{% endfor %}"
                              "{% for m in get_text_thread(x) %}|{{ m.from }}: {{ m.text }}{% endfor %}",
                              vars);
  // The error is read only when the check fails, because gtest evaluates the streamed message just
  // then.
  ASSERT_TRUE(r.ok()) << r.error->message;
  // The contact's last text is the newest one whoever wrote it. In the thread a message stored as
  // from "npc" shows the person's key as its sender, while the player's stays "player".
  EXPECT_EQ(r.text, "Dee/1/see you there;|player: on my way|" + dee + ": see you there");
}

// waitingOnPlayer takes no key and looks across the threads, so the steps build on each other: the
// waiting text has to age past the ten minutes before the group's text can be tested alone.
TEST_F(Texting, WaitingAndQuiet) {
  auto add = [&](const std::string& key, std::string from, std::string text, bool read, std::string source = "reply") {
    PhoneMsg m;
    m.From = std::move(from);
    m.Text = std::move(text);
    m.Read = read;
    m.Source = std::move(source);
    m.Time = timeNow();
    ASSERT_TRUE(appendMsg(key, m));
  };
  add("cv:cv-0060", "npc", "read already", true);
  EXPECT_FALSE(waitingOnPlayer(10min));
  // Marked read like the reply before it, yet it waits on the player because of its "gamemaster"
  // source.
  add("cv:cv-0061", "npc", "from the boss", true, "gamemaster");
  EXPECT_TRUE(waitingOnPlayer(10min));
  testClock().advance(11min);
  EXPECT_FALSE(waitingOnPlayer(10min));
  add("group:7", "npc", "unread in a group", false);
  EXPECT_FALSE(waitingOnPlayer(10min));

  add("group:8", "player", "me, a minute before", true);
  testClock().advance(1min);
  // Only a minute has passed since the player's line, so the number of members' lines alone makes
  // the player quiet here.
  for (int i = 0; i < 6; ++i) add("group:8", "npc", "member line " + std::to_string(i), false);
  EXPECT_TRUE(playerQuietInGroup("group:8")) << "six members' lines since";
  add("group:9", "player", "me", true);
  // The other way to be quiet is time: with a single member's line, 19 minutes since the player's
  // last one are not enough and 21 are.
  testClock().advance(19min);
  add("group:9", "npc", "them", false);
  EXPECT_FALSE(playerQuietInGroup("group:9"));
  testClock().advance(2min);
  EXPECT_TRUE(playerQuietInGroup("group:9"));
}

}  // namespace
}  // namespace corvane::phone
