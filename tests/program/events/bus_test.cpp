// emitEvent, the ring and its readers, the subscribers, and the receivers of every event.
#include "program/events/bus.h"

#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>

#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/events/points.h"
#include "program/events/schema.h"
#include "program/events/senses_port.h"
#include "program/events/web_port.h"
#include "program/npcs/npclines.h"
#include "program/sessionlog/doclog.h"
#include "tests/program/events/events_fixture.h"

namespace corvane::events::test {
namespace {

using namespace std::chrono_literals;

class Bus : public EventsTest {
 protected:
  void SetUp() override {
    EventsTest::SetUp();
    // The subscription is made after the fixture's own set-up and before the test emits anything,
    // so it sees every event of the test. It sits in an optional because it cannot be made when
    // the fixture is constructed.
    stream.emplace(subscribeEvents());
  }
  std::optional<EventStream> stream;
};

TEST_F(Bus, ImportanceLifeAndSource) {
  // The people stand in pairs just inside and just outside a hearing distance: 48 m and 50 m
  // around the 49 m of importance 2, 84 m and 86 m around the 85 m of importance 5. The animal and
  // the dead person are only 1 m away, so distance is not what rules them out.
  snap(SnapshotLine()
           .player(SnapPlayer().at(0))
           .person(SnapPerson(entity(1)).human().at(48))
           .person(SnapPerson(entity(2)).human().at(50))
           .person(SnapPerson(entity(3)).human().at(84))
           .person(SnapPerson(entity(4)).human().at(86))
           .person(SnapPerson(entity(5)).human(false).at(1))
           .person(SnapPerson(entity(6)).human().dead().at(1)));
  struct Case {
    const char* type;
    int importance;
    Duration ttl;
    int wantImportance;
    Duration wantLife;
    std::vector<std::string> wantWitnesses;
  } cases[] = {
      // Importance 0 counts as 2: 49 m; 5: 85 m. Animals and the dead witness nothing.
      {"hotkey", 0, 0s, 2, 300s, {entity(1)}},
      {"hotkey", 5, 0s, 5, 300s, {entity(1), entity(2), entity(3)}},
      // A zero life takes the schema's default, else 300 s; a given one is kept, negative too.
      {"location_change", 1, 0s, 1, 10min, {}},
      {"dialogue", 1, 0s, 1, 300s, {}},
      {"no_such_type", 1, 0s, 1, 300s, {}},
      {"no_such_type", 1, 42s, 1, 42s, {}},
      {"no_such_type", 1, -3s, 1, -3s, {}},
      {"phone_message", 1, 0s, 1, 1s, {}},
      {"meeting_planned", 1, 0s, 1, 3s, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.importance));
    Event e = emitEvent({.Type = c.type, .Text = "x", .Importance = c.importance, .TTL = c.ttl, .ShortLived = true});
    EXPECT_EQ(e.Importance, c.wantImportance);
    // The life is measured between the event's own two times, so the row with -3 s describes an
    // event that had expired before it happened.
    EXPECT_EQ(e.Expires.at() - e.Time.at(), c.wantLife);
    // The rows of importance 1 test only the life, and their empty witness lists mean "not
    // checked", not "nobody".
    if (c.importance != 1) {
      EXPECT_EQ(*e.Witnesses, c.wantWitnesses);
    }
    // No source was given in these rows, so the bus fills in "builtin"; the event after the loop
    // keeps the one it names. Kind is filled from the type.
    EXPECT_EQ(e.Source, "builtin");
    EXPECT_EQ(e.Kind, c.type);
    EXPECT_EQ(e.Type, c.type);
  }
  EXPECT_EQ(emitEvent({.Type = "mod_event", .Source = "CoolMod"}).Source, "CoolMod");
}

TEST_F(Bus, AnEventHappensWhereItsOriginatorStands) {
  // The originator stands 200 m from the player, a bystander 10 m from the originator.
  snap(SnapshotLine()
           .player(SnapPlayer().at(0))
           .person(SnapPerson(entity(1)).human().at(5))
           .person(SnapPerson(entity(7)).human().at(200))
           .person(SnapPerson(entity(8)).human().at(210)));
  const std::string key = npcs::npcKeyFor(entity(7));
  // An empty key or UUID would count as no originator and place the event at the player, so the
  // rows using them would fail for a misleading reason.
  ASSERT_FALSE(key.empty());
  const std::string uuid = npcs::npcSnapshot(entity(7)).UUID;
  ASSERT_FALSE(uuid.empty());
  const std::vector<std::string> there{entity(7), entity(8)}, nearPlayer{entity(1)};
  struct Case {
    std::string originator;
    std::vector<std::string> witnesses;
    double x;
  } cases[] = {
      {entity(7), there, 200},   {key, there, 200},   {uuid, there, 200},
      {"player", nearPlayer, 0}, {"", nearPlayer, 0}, {"nobody-known", nearPlayer, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.originator);
    Event e =
        emitEvent({.Type = "hotkey", .Originator = c.originator, .Text = "x", .Importance = 2, .ShortLived = true});
    EXPECT_EQ(e.X, c.x);
    EXPECT_EQ(*e.Witnesses, c.witnesses);
  }
}

TEST_F(Bus, DataIsCompletedAroundTheCallersKeys) {
  Event e = emitEvent({.Type = "item_given",
                       .Data = Json{{"originator", "forged"},
                                    {"originator_name", "Mr. Nobody"},
                                    {"text", "forged"},
                                    {"importance", 1},
                                    {"item", "a rose"}},
                       .Originator = "player",
                       .Target = entity(9),
                       .Text = "Vic gave a rose",
                       .Importance = 3});
  const Json& d = *e.Data;
  // The bus writes the event's own originator, text and importance over what the data claimed, so
  // a caller cannot make the data disagree with the event. Names are only filled in where they are
  // absent.
  EXPECT_EQ(d["originator"], "player");
  EXPECT_EQ(d["originator_name"], "Mr. Nobody");  // a name the caller gave stays
  EXPECT_EQ(d["target"], entity(9));
  // No snapshot was published here, so the target has no known name and gets the general one.
  EXPECT_EQ(d["target_name"], "someone");
  EXPECT_EQ(d["text"], "Vic gave a rose");
  EXPECT_EQ(d["importance"], 3);
  EXPECT_EQ(d["item"], "a rose");
  // No actors were given, so they are taken from the originator and the target, in that order.
  // With neither of them the list is empty.
  EXPECT_EQ(e.Actors, (std::vector<std::string>{"player", entity(9)}));
  EXPECT_EQ(emitEvent({.Type = "hotkey"}).Actors, std::vector<std::string>{});
  // Data that is no map (a mod's list, say) does not stop the event; the bus starts a map of its own.
  Event listed = emitEvent({.Type = "mod_event", .Data = Json::array({1, 2}), .Text = "odd"});
  EXPECT_TRUE(listed.Data->is_object());
  EXPECT_EQ((*listed.Data)["text"], "odd");
}

TEST_F(Bus, TypesWithTheirOwnTextOrImportanceKeepThem) {
  Event memory = emitEvent({.Type = "memory_created",
                            .Data = Json{{"content", "the rose"}, {"importance", 0.8}},
                            .Originator = entity(1),
                            .Text = "Rico remembers the rose",
                            .Importance = 2});
  // In this type's data "importance" belongs to the memory and is a fraction, so the bus leaves it
  // alone. The event's own importance of 2 is found only in the event itself.
  EXPECT_EQ((*memory.Data)["importance"], 0.8);
  EXPECT_EQ((*memory.Data)["text"], "Rico remembers the rose");
  EXPECT_EQ(memory.Importance, 2);
  Event text = emitEvent({.Type = "phone_message",
                          .Data = Json{{"from", "player"}, {"to", "cv-0001"}, {"text", "see you at 8"}},
                          .Originator = "player",
                          .Text = "Vic texted Rico",
                          .Importance = 1});
  // Here it is "text" that belongs to the type: the data keeps the message that was sent while the
  // event's text tells of the sending. "importance" has no such exception and is filled in with 1.
  EXPECT_EQ((*text.Data)["text"], "see you at 8");
  EXPECT_EQ((*text.Data)["importance"], 1);
  EXPECT_EQ(text.Text, "Vic texted Rico");
  // Without a value of the emitter's the key stays absent rather than taking the other meaning.
  Event bare = emitEvent({.Type = "memory_created", .Data = Json{{"content", "x"}}, .Text = "y", .Importance = 4});
  EXPECT_FALSE(bare.Data->contains("importance"));
}

TEST_F(Bus, TextFromTheCompactFormat) {
  Event plain = emitEvent({.Type = "explosion"});  // "{{ text }}" sees the still empty text
  EXPECT_EQ(plain.Text, "");
  // The event comes without a text, so it is made from the type's format and the data, and then
  // stored in the data as well.
  Event line = emitEvent(
      {.Type = "dialogue", .Data = Json{{"speaker", "Rico"}, {"listener", "Vic"}, {"dialogue", "Nice car."}}});
  EXPECT_EQ(line.Text, "Rico to Vic: \"Nice car.\"");
  EXPECT_EQ((*line.Data)["text"], line.Text);
  Event memory = emitEvent({.Type = "memory_created", .Data = Json{{"content", "the rose"}}, .Originator = "player"});
  EXPECT_EQ(memory.Text, "Vic remembers: the rose");
  // A format name that does not exist falls back to the event's text. A type that does not exist
  // has no format to build from, so its text stays empty.
  EXPECT_EQ(formatEvent("no_such_format", line), line.Text);
  EXPECT_EQ(formatEvent("recent_events", line), line.Text);
  Event unknown = emitEvent({.Type = "no_such_type"});
  EXPECT_EQ(unknown.Text, "");
}

TEST_F(Bus, ShortLivedEventsEnterTheRingAndTheFeedOthersOnlyTheSubscribers) {
  Event kept = emitEvent({.Type = "explosion", .Text = "Boom", .Importance = 5, .ShortLived = true});
  // This event still uses up an id and reaches the subscribers, as the checks below show, but
  // leaves no trace in the ring or the feed.
  Event passing = emitEvent({.Type = "dialogue", .Text = "Hi", .ShortLived = false});
  // No snapshot yet: at the origin, witnessed by nobody.
  EXPECT_EQ(kept.X, 0);
  EXPECT_TRUE(kept.Witnesses->empty());
  auto ring = allEvents();
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].ID, kept.ID);
  EXPECT_EQ(recentEvents("", 10).size(), 1u);
  auto got = drain(*stream);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ID, kept.ID);
  EXPECT_EQ(got[1].ID, passing.ID);
  EXPECT_EQ(passing.ID, kept.ID + 1);
  auto feed = feedSnapshot();
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0].Kind, "event");
  EXPECT_EQ(feed[0].Text, "Boom");
  // The feed entry carries only these three fields, not the full data of the event.
  EXPECT_EQ(feed[0].Data, (Json{{"kind", "explosion"}, {"importance", 5}, {"source", "builtin"}}));
}

TEST_F(Bus, ASubscriberThatFallsBehindLosesEventsAndNobodyWaits) {
  EventStream slow = subscribeEvents();
  // The publisher runs on a task of its own: a wait on the full queue would never end.
  auto published = std::async(std::launch::async, [&] {
    for (int i = 0; i < 257; ++i) emitEvent({.Type = "hotkey", .Text = std::to_string(i)});
  });
  // A publisher that waited for room would still be blocked after 20 s, so the timeout turns a
  // hang into a failure.
  ASSERT_EQ(published.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(slow->size(), kSubscriberEvents);
  // The queue holds 256 events, so of 257 one is lost, and it is the newest: the oldest, "0", is
  // still the first to come out.
  EXPECT_EQ(slow->dropped(), 1u);
  EXPECT_EQ((*slow->tryPop())->Text, "0");
  // Taking "0" freed one place, so "late" fits and the count of dropped events stays at 1.
  emitEvent({.Type = "hotkey", .Text = "late"});
  EXPECT_EQ(slow->size(), kSubscriberEvents);
  EXPECT_EQ(slow->dropped(), 1u);
  // Ending a subscription stops new events; what was queued can still be read.
  slow.end();
  emitEvent({.Type = "hotkey", .Text = "after"});
  std::string last;
  while (auto e = slow->tryPop()) last = (*e)->Text;
  // "after" was emitted once the subscription had ended, so the last thing left to read is "late".
  EXPECT_EQ(last, "late");
}

TEST_F(Bus, RecentEventsByPersonImportanceAndExpiry) {
  // The two people stand 490 m apart, so neither witnesses an event of importance 3 at the other's
  // place.
  snap(SnapshotLine()
           .player(SnapPlayer().at(0))
           .person(SnapPerson(entity(1)).human().at(10))
           .person(SnapPerson(entity(2)).human().at(500)));
  Event seen = emitEvent({.Type = "fight", .Text = "seen by 1", .Importance = 3, .ShortLived = true});
  Event far =
      emitEvent({.Type = "fight", .Originator = entity(2), .Text = "by 2", .Importance = 3, .ShortLived = true});
  Event big = emitEvent({.Type = "explosion", .Text = "big", .Importance = 4, .ShortLived = true});
  Event brief = emitEvent({.Type = "fight", .Text = "brief", .Importance = 5, .TTL = 10s, .ShortLived = true});
  auto texts = [](const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.Text);
    return out;
  };
  // The newest come first. A person gets the events they witnessed or took part in, and the
  // important ones from anywhere: "by 2" is missing here because it is far away and only of
  // importance 3.
  EXPECT_EQ(texts(recentEvents(entity(1), 10)), (std::vector<std::string>{"brief", "big", "seen by 1"}));
  // Person 2 is far from the player, yet "brief" and "big" are listed for their importance of 5
  // and 4, and "by 2" because this person caused it. "seen by 1" is neither.
  EXPECT_EQ(texts(recentEvents(entity(2), 10)), (std::vector<std::string>{"brief", "big", "by 2"}));
  EXPECT_EQ(texts(recentEvents("", 2)), (std::vector<std::string>{"brief", "big"}));
  // A limit of zero or less gives an empty list, not an unlimited one.
  EXPECT_TRUE(recentEvents("", 0).empty());
  EXPECT_TRUE(recentEvents("", -1).empty());
  // This passes the 10 s life of "brief" only. Readers of recent events skip it from now on,
  // although it has not been removed from the ring.
  testClock().advance(11s);
  EXPECT_EQ(texts(recentEvents("", 10)), (std::vector<std::string>{"big", "by 2", "seen by 1"}));
  EXPECT_EQ(allEvents().size(), 4u);  // expired events stay in the ring
  (void)seen;
  (void)far;
  (void)big;
  (void)brief;
}

TEST_F(Bus, TheRingKeepsTheNewestThreeHundred) {
  for (int i = 1; i <= 305; ++i) emitEvent({.Type = "hotkey", .Text = std::to_string(i), .ShortLived = true});
  auto ring = allEvents();
  ASSERT_EQ(ring.size(), kRingEvents);
  EXPECT_EQ(ring.front().Text, "305");
  // With 305 events and room for 300, numbers 1 to 5 were pushed out. The ring is listed newest
  // first, so the oldest survivor is at the back.
  EXPECT_EQ(ring.back().Text, "6");
}

TEST_F(Bus, TheHiddenPlayerIsNotNamedToThoseWhoHaveNotNoticed) {
  // The senses are above the bus: one person who has not noticed the player stands in for them.
  struct OneUnaware : SensesPort {
    std::string hidePlayerName(const std::string& text, const std::string& actor) override {
      // The person asked about is the target, since the player is the originator. In the second
      // event the originator is someone else and the text stays as it is, although the target is
      // the same.
      return actor == entity(1) ? std::string("someone unseen hit them") : text;
    }
  };
  portOf<SensesPort>().replace(std::make_shared<OneUnaware>());
  EXPECT_EQ(emitEvent({.Type = "assault", .Originator = "player", .Target = entity(1), .Text = "Vic hit them"}).Text,
            "someone unseen hit them");
  EXPECT_EQ(emitEvent({.Type = "assault", .Originator = entity(2), .Target = entity(1), .Text = "Vic hit them"}).Text,
            "Vic hit them");
}

TEST_F(Bus, EveryEventReachesTheReceiversAndTheBusLog) {
  std::mutex m;
  std::vector<std::string> calls;
  auto record = [&](std::string what) {
    return [&, what](const Event& e) {
      // The receivers run away from the emitting task and may overlap, so the shared list needs
      // the lock here and in the waiting check below.
      std::lock_guard lock(m);
      calls.push_back(what + " " + e.Text);
    };
  };
  auto& points = eventPoints();
  points.receivers.add(EventReceiver::FireTriggers, "fireTriggers", record("triggers"));
  points.receivers.add(EventReceiver::MemoryObserve, "memoryObserve", record("memory"));
  points.receivers.add(EventReceiver::RelationsFromEvent, "relationsFromEvent", record("relations"));
  std::vector<std::string> bus;
  // The dashboard is above the bus: a log that keeps the public texts stands in for it.
  struct BusLog : WebPort {
    void logBus(const Event& e) override { bus->push_back(publicJson(e)["text"].get<std::string>()); }
    std::vector<std::string>* bus = nullptr;
  };
  auto log = std::make_shared<BusLog>();
  log->bus = &bus;
  portOf<WebPort>().replace(log);
  emitEvent({.Type = "dialogue", .Text = "Hi"});
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    std::lock_guard lock(m);
    return calls.size() == 3;
  }));
  std::lock_guard lock(m);
  // The three receivers finish in no fixed order, so the calls are sorted before they are
  // compared.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"memory Hi", "relations Hi", "triggers Hi"}));
  EXPECT_EQ(bus, std::vector<std::string>{"Hi"});
}

TEST_F(Bus, TheNpcStoresEventsGoOnTheBus) {
  snap(SnapshotLine().person(SnapPerson(entity(1)).human().male()));
  npcs::setFollowing(entity(1), true);
  // The store's event reaches the bus some time after setFollowing() returns, so the test waits
  // for it to arrive. Draining afterwards shows that one change makes exactly one event.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return (*stream)->size() > 0; }));
  auto got = drain(*stream);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Type, "follower_changed");
  EXPECT_EQ(got[0].Text, npcs::npcName(entity(1)) + " became Vic's bodyguard");
  EXPECT_EQ(got[0].Originator, entity(1));
  EXPECT_EQ((*got[0].Data)["bodyguard"], true);
  EXPECT_TRUE(got[0].ShortLived);
  EXPECT_EQ(allEvents().size(), 1u);
}

TEST_F(Bus, EachEventIsOneLineOfTheSessionLog) {
  corvane::test::TempFolder home("events-home");
  // getenv() may return null, which a string cannot be built from. The value is copied because the
  // pointer need not stay valid once setenv() has changed the variable.
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.path().c_str(), 1);
  std::filesystem::create_directories(home / "Documents");
  // HOME has to point at the temporary folder before the log is opened, or the session would be
  // written to the real home of whoever runs the test.
  initDocLog();
  emitEvent({.Type = "dialogue", .Originator = "player", .Target = entity(1), .Text = "Hi \"there\"\nyou"});
  // The path is worked out while the log is open and HOME still points at the temporary folder;
  // both change in the next two steps.
  auto log = sessionLogFolder() / (sessionName() + ".log");
  closeDocLog();
  ::setenv("HOME", oldHome.c_str(), 1);
  std::string text = corvane::test::readFile(log);
  // The quotes and the line break of the text are escaped, so the event stays on one line of the
  // log whatever it says.
  EXPECT_NE(text.find(R"([event] {"originator":"player","source":"builtin","target":")" + entity(1) +
                      R"(","text":"Hi \"there\"\nyou","type":"dialogue"})"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace corvane::events::test
