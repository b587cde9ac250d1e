// The event record and its views: the public view, the trigger fields, the JSON form, and the words for
// times and people.
#include "program/events/event.h"

#include "program/npcs/npclines.h"
#include "tests/program/events/events_fixture.h"

namespace corvane::events::test {
namespace {

using namespace std::chrono_literals;

class EventViews : public EventsTest {};

TEST_F(EventViews, ThePublicViewHasItsSixteenKeysAndFollowsRenames) {
  snap(SnapshotLine().player(SnapPlayer().at(1)).person(SnapPerson(entity(1)).human().male()));
  testClock().advance(250ms);  // a time with a fraction of a second
  Event e = emitEvent({.Type = "assault",
                       .Data = Json{{"weapon", "bat"}},
                       .Originator = "player",
                       .Target = entity(1),
                       .Text = "Vic hit someone",
                       .Importance = 4,
                       .ShortLived = true});
  // Renamed after the event was made. The view below says "Rico", so names are looked up when the
  // view is built and not frozen in the event.
  npcs::withNPC(entity(1), [](npcs::NPC& n) { n.Name = "Rico"; });
  Json view = publicJson(e);
  std::vector<std::string> keys;
  for (auto it = view.begin(); it != view.end(); ++it) keys.push_back(it.key());
  // Comparing lists checks the order of the keys as well as their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "kind", "text", "importance", "time", "ago", "originator",
                                            "target", "originator_name", "target_name", "data", "expires",
                                            "short_lived", "witnesses", "source"}));
  EXPECT_EQ(view["id"], e.ID);
  EXPECT_EQ(view["originator_name"], "Vic");
  EXPECT_EQ(view["target_name"], "Rico");
  EXPECT_EQ(view["data"]["weapon"], "bat");
  EXPECT_EQ(view["witnesses"], 1);  // a count, not the list
  EXPECT_EQ(view["ago"], "just now");
  EXPECT_EQ(view["source"], "builtin");
  // To the second in the view, with the fraction in the record's own JSON.
  EXPECT_EQ(view["time"].get<std::string>().find('.'), std::string::npos);
  EXPECT_NE(eventJson(e)["time"].get<std::string>().find(".25"), std::string::npos);

  templates::Map map = publicMap(e);
  // The map for templates has as many entries as the JSON view, with the event's data still nested
  // under "data".
  EXPECT_EQ(map.size(), 16u);
  EXPECT_EQ(templates::jString(templates::jGet(map.at("data"), "weapon")), "bat");
}

TEST_F(EventViews, TriggerFieldsNameDataKeysDirectlyAndLeaveTheEventUnchanged) {
  // The data has a "type" of its own to clash with the event's, and whole floats at two depths to
  // show whether a conversion reaches into the event.
  Event e = emitEvent({.Type = "wanted_level_changed",
                       .Data = Json{{"stars", 3}, {"type", "mine"}, {"ratio", 2.0}, {"who", {{"n", 1.0}}}},
                       .Text = "The police are after the player",
                       .Importance = 4});
  const std::string before = dumpJson(*e.Data);
  templates::Map fields = eventFields(e);
  // The data's entries are lifted to the top level, so "stars" is found directly and no "data"
  // entry remains.
  EXPECT_FALSE(fields.contains("data"));
  EXPECT_EQ(templates::jString(fields.at("type")), "mine");  // the data's entry wins
  EXPECT_EQ(fields.at("stars").asInt(), 3);
  // No kind was given, so it is the event's type, and the data's "type" entry does not change it.
  EXPECT_EQ(templates::jString(fields.at("kind")), "wanted_level_changed");
  EXPECT_EQ(fields.at("importance").asInt(), 4);
  (void)publicMap(e);
  (void)formatEvent("compact", e);
  // Templates see whole floats as integers; the event's own data keeps its floats.
  EXPECT_EQ(dumpJson(*e.Data), before);
  EXPECT_TRUE((*e.Data)["ratio"].is_number_float());
}

TEST_F(EventViews, TheRecordsJsonLeavesOutWhatIsEmpty) {
  // Has no people and no place, so the fields about them have nothing to hold.
  Event e = emitEvent({.Type = "hotkey", .Text = "talk"});
  Json j = eventJson(e);
  EXPECT_FALSE(j.contains("actors"));
  EXPECT_FALSE(j.contains("witnesses"));
  EXPECT_FALSE(j.contains("originator"));
  EXPECT_FALSE(j.contains("target"));
  EXPECT_TRUE(j.contains("data"));  // the bus always fills the base keys
  EXPECT_FALSE(j.contains("x"));
  // False flags are written out all the same, unlike empty lists and names.
  EXPECT_EQ(j["short_lived"], false);
  EXPECT_EQ(j["narrate"], false);
  EXPECT_EQ(j["source"], "builtin");
}

TEST_F(EventViews, AgoInWords) {
  // The cases sit on both sides of each limit: 19 and 20 seconds, 89 and 90. From 90 on, minutes
  // are rounded to the nearest: 149 seconds is 2.48 and gives 2, 150 is 2.5 and gives 3. A time in
  // the future counts as now, and an hour stays in minutes.
  struct Case {
    Duration elapsed;
    const char* words;
  } cases[] = {
      {-5s, "just now"},       {0s, "just now"},        {19s, "just now"},
      {20s, "a minute ago"},   {89s, "a minute ago"},   {90s, "2 minutes ago"},
      {150s, "3 minutes ago"}, {149s, "2 minutes ago"}, {3600s, "60 minutes ago"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ago(Time(testClock().now() - c.elapsed)), c.words) << std::chrono::duration<double>(c.elapsed).count();
}

TEST_F(EventViews, EventLinesForPrompts) {
  EXPECT_EQ(eventLines({}), "nothing notable");
  // Built by hand and never sent over the bus, since the lines need nothing but the text and the
  // time.
  Event older, newer;
  older.Text = "There was an explosion nearby";
  older.Time = Time(testClock().now() - 120s);
  newer.Text = "The player got hurt";
  newer.Time = Time(testClock().now());
  // The lines keep the order of the list passed in, here newest first, with no line break after
  // the last.
  EXPECT_EQ(eventLines({newer, older}),
            "- The player got hurt (just now)\n- There was an explosion nearby (2 minutes ago)");
}

TEST_F(EventViews, PeopleAreNamedOnceTheyTalkedWithThePlayer) {
  snap(SnapshotLine().person(SnapPerson(entity(1)).human().male()).person(SnapPerson(entity(2)).human()));
  auto world = currentWorld();
  // Stops the test here when there is no world, because the lines below dereference it.
  ASSERT_TRUE(world);
  EXPECT_EQ(pedLabel(world->Peds[0]), "a man");
  EXPECT_EQ(pedLabel(world->Peds[1]), "a woman");
  npcs::addHistory(entity(2), "Vic", "hi");
  // The same record gave "a woman" a moment ago, so the label looks up the person's history by id
  // at each call.
  EXPECT_EQ(pedLabel(world->Peds[1]), npcs::npcName(entity(2)));
  // Appears in no snapshot and has nothing set but an id. Without the male mark the words fall to
  // "a woman".
  Ped stranger;
  stranger.ID = entity(3);
  EXPECT_EQ(pedLabel(stranger), "a woman");
}

}  // namespace
}  // namespace corvane::events::test
