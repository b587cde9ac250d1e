// The mod API's families through the real HTTP loopback site and the game link.
#include <algorithm>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "program/events/bus.h"
#include "program/npcs/npcstore.h"
#include "program/web/modapi/mod_travel_routes.h"
#include "program/web/server.h"
#include "tests/program/web/modapi/mod_api_fixture.h"
#include "tests/program/web/raw_connection.h"
#include "tests/support/snapshot_builder.h"

namespace corvane::web::test {
namespace {

using Families = ModApiTest;

// Guards the public list of routes against a family that is left out and against two that claim
// the same pattern.
TEST_F(Families, EveryPatternRegistersOnce) {
  const char* patterns[] = {
      "GET /api/v1/actions",
      "POST /api/v1/actions",
      "GET /api/v1/actions/{name}",
      "DELETE /api/v1/actions/{name}",
      "POST /api/v1/actions/{name}/check",
      "POST /api/v1/actions/{name}/execute",
      "GET /api/v1/actors/{id}/eligible-actions",
      "POST /api/v1/actions/categories",
      "POST /api/v1/actions/tags",
      "POST /api/v1/animations/paired",
      "POST /api/v1/animations/paired/stop",
      "GET /api/v1/decorators",
      "POST /api/v1/decorators",
      "POST /api/v1/decorators/{name}/value",
      "POST /api/v1/decorators/{name}/call",
      "POST /api/v1/templates/render",
      "POST /api/v1/templates/parse",
      "GET /api/v1/actors",
      "GET /api/v1/actors/{id}",
      "POST /api/v1/llm/custom-prompt",
      "POST /api/v1/events",
      "POST /api/v1/events/short-lived",
      "POST /api/v1/events/mod",
      "GET /api/v1/events",
      "GET /api/v1/events/stream",
      "GET /api/v1/schemas",
      "GET /api/v1/schemas/{type}",
      "POST /api/v1/schemas",
      "POST /api/v1/schemas/{type}/validate",
      "POST /api/v1/schemas/{type}/format",
      "GET /api/v1/triggers",
      "POST /api/v1/triggers",
      "GET /api/v1/packages",
      "GET /api/v1/packages/has",
      "POST /api/v1/packages",
      "POST /api/v1/packages/remove",
      "POST /api/v1/packages/schedule-removal",
      "POST /api/v1/packages/clear",
      "POST /api/v1/packages/clear-all",
      "POST /api/v1/packages/cancel-pending",
      "GET /api/v1/actors/{id}/bio",
      "POST /api/v1/actors/{id}/bio",
      "POST /api/v1/actors/{id}/bio/regenerate",
      "GET /api/v1/actors/{id}/memories",
      "POST /api/v1/actors/{id}/memories",
      "POST /api/v1/actors/{id}/memories/search",
      "POST /api/v1/actors/{id}/status",
      "GET /api/v1/actors/{id}/status",
      "POST /api/v1/actors/{id}/visit",
      "GET /api/v1/visits",
      "GET /api/v1/rides",
      "POST /api/v1/waypoint",
      "GET /api/v1/game/state",
      "POST /api/v1/game/command",
      "POST /api/v1/notify",
      "GET /api/v1/config",
      "GET /api/v1/persistent-places",
      "GET /api/v1/persistent-near",
  };
  const auto all = buildRouteTable().patterns();
  // A count of 0 means the route is missing, 2 or more that it was registered twice. Patterns in
  // the table but not in this list are not objected to.
  for (const char* p : patterns) EXPECT_EQ(std::count(all.begin(), all.end(), p), 1) << p;
}

TEST_F(Families, AnActionOfANameAndACallbackGetsTheDefaults) {
  // Nothing has to listen at the callback address, because the action is registered here but never
  // executed.
  ASSERT_EQ(
      call("POST", "/api/v1/actions", R"({"name":"Wave","callbackUrl":"http://127.0.0.1:9/act","mod":"M"})").status,
      200);
  // Asked for in lower case although registered as "Wave": the lookup ignores case, while the list
  // keeps the spelling given.
  EXPECT_EQ(json(call("GET", "/api/v1/actions/wave")), Json::parse(R"({"registered":true,"enabled":true})"));
  Json rows = json(call("GET", "/api/v1/actions"));
  // The list may hold actions beyond the one just added, so the row is found by name rather than
  // by position.
  auto row = std::find_if(rows.begin(), rows.end(), [](const Json& r) { return r["name"] == "Wave"; });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ((*row)["category"], "Mods");
  // The source joins a fixed "api:" and the mod's name, which tells an action registered over HTTP
  // from others.
  EXPECT_EQ((*row)["source"], "api:M");
  const Json& def = (*row)["definition"];
  // The plain callback address has been turned into a full executor of type http. The values that
  // follow were not sent and are the defaults: priority 5, the speaker as sole parameter, and
  // short-lived.
  EXPECT_EQ(def["executor"]["type"], "http");
  EXPECT_EQ(def["executor"]["url"], "http://127.0.0.1:9/act");
  EXPECT_EQ(def["defaultPriority"], 5);
  EXPECT_EQ(def["parameterMapping"], Json::parse(R"([{"type":"speaker"}])"));
  EXPECT_EQ(def["isShortLived"], true);

  // The flat spellings are accepted as well: a category as plain text, and event types as one
  // comma-separated string. It is split and trimmed, so "death, gunfire" becomes two names without
  // the blank.
  ASSERT_EQ(
      call(
          "POST", "/api/v1/actions",
          R"({"name":"Shout","categoryStr":"Noise","triggeringEventTypesCsv":"death, gunfire","callbackUrl":"http://localhost:9/"})")
          .status,
      200);
  rows = json(call("GET", "/api/v1/actions"));
  // The row must be looked up again, because assigning the new list has invalidated the old
  // iterator and the reference into its definition.
  row = std::find_if(rows.begin(), rows.end(), [](const Json& r) { return r["name"] == "Shout"; });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ((*row)["category"], "Noise");
  EXPECT_EQ((*row)["definition"]["triggeringEventTypes"], Json::parse(R"(["death","gunfire"])"));

  EXPECT_EQ(call("DELETE", "/api/v1/actions/Shout").status, 200);
  // The first delete removed it, so the repeat finds nothing and gets 404. Its text speaks of
  // deleting YAML, which is how an action that did not come in over this route is to be removed.
  auto again = call("DELETE", "/api/v1/actions/Shout");
  EXPECT_EQ(again.status, 404);
  EXPECT_NE(again.body.find("deleting their YAML"), std::string::npos);
}

// One request with the status and error text it must get. A null error means that only the status
// is compared, for a case whose wording is not fixed here.
struct Refusal {
  const char* method;
  const char* path;
  const char* body;
  int status;
  const char* error;
};

TEST_F(Families, RefusalsNameWhatIsWrongAndChangeNothing) {
  // Some rows show which check comes first. Executing "Far" without an actor gives 400, although
  // no such action exists, because the actor is asked for before the action is looked up; with an
  // actor, an unknown action gives 404. "player" and "PLAYER" count as the same person, blanks
  // alone are no content, and a command name in lower case is not accepted. The game's state
  // answers 409 even though the plug-in has greeted, as no snapshot has come.
  const Refusal cases[] = {
      {"POST", "/api/v1/actions", R"({"name":"Far","callbackUrl":"http://example.com/hook"})", 400,
       "callbackUrl must be on this PC"},
      {"POST", "/api/v1/actions", R"({"callbackUrl":"http://127.0.0.1:1/"})", 400, "name is required"},
      {"POST", "/api/v1/actions/NoSuch/execute", R"({"actor":"x"})", 404, "no such action"},
      {"POST", "/api/v1/actions/NoSuch/check", R"({"actor":"x"})", 404, "no such action"},
      {"POST", "/api/v1/actions/Far/execute", R"({})", 400, "actor is required"},
      {"POST", "/api/v1/animations/paired",
       R"({"anchor":"player","mover":"PLAYER","moverDict":"d","moverClip":"c","anchorClip":"a"})", 400,
       "anchor and mover are two different people"},
      {"POST", "/api/v1/animations/paired", R"({"anchor":"a","mover":"b"})", 400,
       "moverDict, moverClip and anchorClip are required"},
      {"POST", "/api/v1/events", R"({"eventType":"no_schema_here"})", 400,
       "unknown eventType (register its schema first: POST /api/v1/schemas)"},
      {"POST", "/api/v1/events", R"({})", 400, "eventType is required"},
      {"POST", "/api/v1/schemas", R"({"type":"bad_fields","fieldsJson":"[{"})", 400,
       "fieldsJson is not a JSON list of fields"},
      {"POST", "/api/v1/schemas", R"({"type":"bad_formats","formatTemplatesJson":"nope"})", 400,
       "formatTemplatesJson is not a JSON map of format names to templates"},
      {"POST", "/api/v1/events/short-lived", R"({})", 400, "description is required"},
      {"POST", "/api/v1/events/mod", R"({})", 400, "event_name is required"},
      {"POST", "/api/v1/triggers", R"({})", 400, "yaml is required (the trigger in Glenmoor trigger format)"},
      {"POST", "/api/v1/packages", R"({"actor":"player","packageName":"p"})", 400, "packages are for NPCs"},
      {"POST", "/api/v1/packages", R"({"actor":"someone"})", 400, "actor and packageName are required"},
      {"POST", "/api/v1/actors/nobody/bio", R"({"bio":{"summary":"x"}})", 404, "no such actor"},
      {"GET", "/api/v1/actors/nobody/bio", "", 404, "no such actor"},
      {"POST", "/api/v1/actors/x/memories", R"({"content":"   "})", 400, "content is required"},
      {"POST", "/api/v1/llm/custom-prompt", R"({"template":"hi","callbackUrl":"http://10.0.0.2:80/x"})", 400,
       "callbackUrl must be on this PC"},
      {"POST", "/api/v1/llm/custom-prompt", R"({})", 400, "promptName or template is required"},
      {"POST", "/api/v1/decorators", R"({"name":"far_fn","mode":"url","url":"http://example.com/f"})", 400, nullptr},
      {"POST", "/api/v1/decorators/nothing/value", R"({"value":1})", 400, "no value-mode decorator with that name"},
      {"POST", "/api/v1/game/command", R"({"command":"notify","args":["x"]})", 400,
       "commands: ACT <name> <ped> <target> <arg>, PKG <ped> <talk|hold|follow|clear> <target>, NOTIFY <text>"},
      {"POST", "/api/v1/waypoint", R"({})", 400, "no position"},
      {"POST", "/api/v1/actors/nobody/visit", R"({})", 404, "no such actor"},
      {"GET", "/api/v1/game/state", "", 409, "the game isn't connected"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.method, c.path, c.body);
    // The answer's body goes into the message, so that a wrong status shows the reason the route
    // gave.
    EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body << " -> " << answer.body;
    if (c.error) {
      EXPECT_EQ(json(answer)["error"], c.error) << c.path << " " << c.body;
    }
  }
  // Asking after an unknown action or schema is no error: the answer says registered is false,
  // which here shows that the refused posts stored nothing.
  EXPECT_EQ(json(call("GET", "/api/v1/actions/Far"))["registered"], false);
  EXPECT_EQ(json(call("GET", "/api/v1/schemas/bad_fields"))["registered"], false);
  EXPECT_EQ(json(call("GET", "/api/v1/actors")), Json::array()) << "no snapshot yet";
}

TEST_F(Families, TypedShortLivedAndModEvents) {
  // The fields and templates are sent as strings that hold JSON, hence the second level of
  // escaping. The schema must exist before the events below, because an unknown event type is
  // refused.
  ASSERT_EQ(
      call(
          "POST", "/api/v1/schemas",
          R"({"eventType":"tip","fieldsJson":"[{\"name\":\"amount\",\"type\":\"number\",\"required\":true}]","formatTemplatesJson":"{\"compact\":\"tip of {{ data.amount }}\"}","mod":"M"})")
          .status,
      200);
  auto missing = call("POST", "/api/v1/events", R"({"eventType":"tip","data":{}})");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(json(missing)["error"], "missing amount");
  // Validating only reports: a wrong type is listed as an error in the answer. When all is well
  // the errors are null, not an empty list.
  EXPECT_EQ(json(call("POST", "/api/v1/schemas/tip/validate", R"({"data":{"amount":"x"}})")),
            Json::parse(R"({"valid":false,"errors":["amount should be a number"]})"));
  EXPECT_EQ(json(call("POST", "/api/v1/schemas/tip/validate", R"({"data":{"amount":3}})")),
            Json::parse(R"({"valid":true,"errors":null})"));

  // Subscribed before the first accepted event is posted, so that event is the first in the queue.
  // The refused one above would not show here in either case.
  events::EventStream stream = events::subscribeEvents();
  // Looks without waiting and gives null when the queue is empty. This works only because an event
  // has been queued by the time its request is answered.
  auto next = [&] {
    auto e = stream->popFor(std::chrono::seconds(0));
    return e ? *e : nullptr;
  };
  auto typed = json(call("POST", "/api/v1/events", R"({"eventType":"tip","data":{"amount":5},"mod":"M"})"));
  auto e = next();
  ASSERT_TRUE(e);
  EXPECT_EQ(typed["id"], e->ID);
  EXPECT_EQ(e->Source, "M");
  // No importance was sent, so this is the default of 2.
  EXPECT_EQ(e->Importance, 2);

  ASSERT_EQ(
      call("POST", "/api/v1/events/short-lived", R"({"eventType":"rumour","description":"a rumour","importance":0})")
          .status,
      200);
  e = next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Type, "short_lived_event");
  // An importance of 0 counts as not given and becomes the default of 2 as well.
  EXPECT_EQ(e->Importance, 2);
  // The event's own type is the general short-lived one; the name the caller chose is kept in its
  // data.
  EXPECT_EQ((*e->Data)["custom_type"], "rumour");
  EXPECT_TRUE(e->ShortLived);

  // One mod event as posted, the text it should show and whether it should be short-lived.
  struct ModCase {
    const char* body;
    const char* text;
    bool shortLived;
  };
  // Without a text, the event's name and its string argument are joined: "robbed" and "bank" give
  // "robbed bank", and the event stays. With a text of its own, that text is used as it is and the
  // event is short-lived.
  const ModCase mods[] = {{R"({"event_name":"robbed","str_arg":"bank","sender_name":"Heist"})", "robbed bank", false},
                          {R"({"event_name":"robbed","text":"The bank was robbed"})", "The bank was robbed", true}};
  for (const auto& m : mods) {
    ASSERT_EQ(call("POST", "/api/v1/events/mod", m.body).status, 200) << m.body;
    // One post gives one event, so taking one per case keeps the queue in step with the loop; a
    // second event would surface as the next case's result.
    e = next();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Type, "mod_event");
    EXPECT_EQ(e->Text, m.text);
    EXPECT_EQ(e->ShortLived, m.shortLived) << m.body;
  }
}

// Two clients follow the same filtered stream, one reading steadily and one stopping after the
// greeting. The second must not slow the first down or cost it an event.
TEST_F(Families, TheStreamGreetsFiltersPingsAndASlowReaderLosesOnlyItsOwn) {
  // The blank after the comma, sent as %20, must be trimmed from the type name, or no death event
  // would pass the filter.
  const std::string path = "/api/v1/events/stream?types=dialogue,%20death";
  corvane::test::StreamReader reader(site->url(path));
  corvane::test::RawConnection stalled(site->port(), 4096);
  // The request is written by hand because this client must stop reading midway. It reads up to
  // the greeting, which proves its stream is open, and nothing after that.
  stalled.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(site->port()) + "\r\n\r\n");
  // The greeting begins with a colon, which makes it a comment in the event-stream format, so it
  // is not counted among the "event: " lines.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return reader.count(": Corvane 2.1.26 event stream") == 1; }));
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    return corvane::test::statusOf(stalled.readUntil(
               [](const std::string& s) { return s.find("event stream") != std::string::npos; }, 5s)) == 200;
  }));
  // Bigger than the stalled client's buffers: its stream blocks on writing while the other reads on. The
  // events go in batches that fit one queue, so the reader that keeps up loses none.
  const std::string big(8000, 'x');
  // 12 batches of 25 make 300 wanted events of more than 8,000 characters each, over 2.4 million
  // characters for each stream.
  constexpr int kBatches = 12, kBatch = 25, kEvents = kBatches * kBatch;
  for (int b = 0; b < kBatches; ++b) {
    for (int i = 0; i < kBatch; ++i) {
      // Even numbers are deaths and odd ones dialogue, so a batch of 25 runs from 0 to 24 and
      // holds 13 deaths and 12 dialogue lines.
      events::emitEvent({.Type = i % 2 ? "dialogue" : "death", .Text = fmt::format("n{} {}", i, big)});
      // Sent after each wanted event, so the filter is tested in the middle of the traffic and not
      // merely at its end.
      events::emitEvent({.Type = "gunfire", .Text = "bang"});
    }
    // The next batch waits until the reader has the whole of this one: 25 events after the first,
    // 50 after the second, up to 300. Without this pause a reader that keeps up could still
    // overrun its queue.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return reader.count("event: ") == (b + 1) * kBatch; }, 60s))
        << reader.count("event: ");
  }
  EXPECT_EQ(reader.count("event: gunfire"), 0);
  // 13 deaths in each of 12 batches make 156. The pattern also fixes the layout, with the data
  // line following directly on the event line.
  EXPECT_EQ(reader.count("event: death\ndata: {"), kBatches * ((kBatch + 1) / 2));
  EXPECT_EQ(reader.count("event: "), kEvents);
  // The ping follows the manual clock, so one jump of 15 s brings exactly one; a ping sent
  // earlier, during the batches, would make the count too high.
  testClock().advance(15s);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return reader.count(": ping\n\n") == 1; }));
}

TEST_F(Families, PackagesMemoriesAndStatusTags) {
  // The one person of this test. The same id stands in the snapshot, in the request bodies and in
  // the paths.
  const std::string id(32, 'C');
  line(corvane::test::SnapshotLine()
           .gameTimer(1)
           .focused()
           .person(corvane::test::SnapPerson(id).human().at(3, 4, 0))
           .line());
  ASSERT_TRUE(corvane::test::waitUntil([] { return currentWorld() != nullptr; }));
  npcs::getNPC(id);
  ASSERT_EQ(call("POST", "/api/v1/packages",
                 fmt::format(R"({{"actor":"{}","packageName":"Guard","removeAfterSeconds":30}})", id))
                .status,
            200);
  Json listed = json(call("GET", "/api/v1/packages?actor=" + id));
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  // A package whose name stands for no known behaviour is still accepted and listed, with "none"
  // as its behaviour.
  EXPECT_EQ(listed[0]["behaviour"], "none");
  EXPECT_TRUE(listed[0].contains("remove_at"));
  // The name is compared without regard to case: "guard" finds "Guard".
  EXPECT_EQ(json(call("GET", "/api/v1/packages/has?actor=" + id + "&name=guard")), Json::parse(R"({"has":true})"));
  EXPECT_EQ(json(call("POST", "/api/v1/packages/cancel-pending", fmt::format(R"({{"actor":"{}"}})", id))),
            Json::parse(R"({"cancelled":1})"));
  // Removing a package the person doesn't have is not an error; the answer says that nothing was
  // removed.
  EXPECT_EQ(json(call("POST", "/api/v1/packages/remove", fmt::format(R"({{"actor":"{}","packageName":"Other"}})", id))),
            Json::parse(R"({"removed":false})"));
  EXPECT_EQ(json(call("GET", "/api/v1/packages?actor=" + id)).size(), 1u) << "the cancelled removal leaves it";
  // Moves the clock between the two packages so that their start times differ; the order checked
  // below, oldest first, depends on it.
  testClock().advance(1s);
  ASSERT_EQ(call("POST", "/api/v1/packages", fmt::format(R"({{"actor":"{}","packageName":"Follow"}})", id)).status,
            200);
  Json two = json(call("GET", "/api/v1/packages?actor=" + id));
  ASSERT_EQ(two.size(), 2u) << two.dump();
  EXPECT_EQ(two[0]["name"], "Guard") << "oldest first";
  EXPECT_EQ(two[1]["name"], "Follow");
  ASSERT_EQ(
      call("POST", "/api/v1/packages/remove", fmt::format(R"({{"actor":"{}","packageName":"Follow"}})", id)).status,
      200);

  // An importance as posted and as it should be stored.
  struct MemoryCase {
    double given, stored;
  };
  // Values above 1 are taken as being on a scale of ten, so 7 becomes 0.7. 0 counts as not given
  // and becomes 0.5, and 0.3 lies within range already and stays.
  for (const auto& m : {MemoryCase{7, 0.7}, MemoryCase{0, 0.5}, MemoryCase{0.3, 0.3}}) {
    // Each memory needs a later time than the one before, or the newest-first list might not have
    // it at the front, where it is looked for.
    testClock().advance(1s);  // newest first
    auto posted = call("POST", "/api/v1/actors/player/memories",
                       fmt::format(R"({{"content":"saw {}","importance":{}}})", m.given, m.given));
    ASSERT_EQ(posted.status, 200) << posted.body;
    Json all = json(call("GET", "/api/v1/actors/player/memories"));
    ASSERT_FALSE(all.empty());
    EXPECT_DOUBLE_EQ(all[0]["importance"].get<double>(), m.stored) << m.given;
    // The embedding is internal to the search and is kept out of the listing.
    EXPECT_FALSE(all[0].contains("embedding"));
  }

  // A tag belongs to a mod, named in the body here, by the X-Corvane-Mod header in the third
  // request, and as plain "mod" in the second, which gives no name.
  ASSERT_EQ(call("POST", "/api/v1/actors/" + id + "/status", R"({"mod":"Zed","text":"wanted","ttlMs":1000})").status,
            200);
  ASSERT_EQ(call("POST", "/api/v1/actors/" + id + "/status", R"({"text":"on duty"})").status, 200);
  ASSERT_EQ(call("POST", "/api/v1/actors/" + id + "/status", R"({"text":"armed"})", {"X-Corvane-Mod: Alpha"}).status,
            200);
  // The joined text follows the order of the mods' names and not of posting. Capitals sort before
  // small letters, so Alpha and Zed come before "mod".
  EXPECT_EQ(
      json(call("GET", "/api/v1/actors/" + id + "/status")),
      Json::parse(R"({"mods":{"Alpha":"armed","Zed":"wanted","mod":"on duty"},"text":"armed; wanted; on duty"})"));
  // 1 ms past the 1,000 ms given for Zed's tag it has gone, while the two without a time limit
  // remain.
  testClock().advance(1001ms);
  EXPECT_EQ(json(call("GET", "/api/v1/actors/" + id + "/status"))["text"], "armed; on duty");
}

TEST_F(Families, PersistentPlacesAndThePeopleWhoCouldBeMetNearby) {
  EXPECT_EQ(json(call("GET", "/api/v1/persistent-near")), Json::array()) << "no snapshot yet";
  const std::string here(32, 'E');
  {
    std::lock_guard lock(npcs::storeMutex());
    // Writes a record straight into the store, which is why the lock is held around the calls. The
    // id index gets an entry only for someone with an entity; an empty id there would be shared by
    // the other five.
    auto add = [](const std::string& n, const std::string& id, double x, double y, bool following = false) {
      auto npc = std::make_shared<npcs::NPC>();
      npc->Key = "cv:" + n;
      npc->ID = id;
      npc->CVID = "cv-" + n;
      npc->Name = "Person " + n;
      npc->ModelKey = "0000abcd";
      npc->LastPos = {x, y, 0};
      npc->Following = following;
      npcs::storeMaps().records[npc->Key] = npc;
      if (!id.empty()) npcs::storeMaps().ids[id] = npc->Key;
    };
    add("1", here, 3, 4);       // around now
    add("2", "", 0, 0);         // no anchor at all
    add("3", "", 250, 100);     // could be met: 269 m away
    // The distance is the root of 250² + 100², about 269.3 m.
    add("4", "", 100, 0);       // nearer still
    add("5", "", 1000, 0);      // too far
    add("6", "", 10, 0, true);  // with the player already
  }
  // Sent after the store's lock is released, so that handling the snapshot is not held up by it.
  // The player stands at the origin, which makes the distances easy to check.
  line(corvane::test::SnapshotLine()
           .gameTimer(1)
           .focused()
           .player(corvane::test::SnapPlayer().at(0, 0, 0))
           .person(corvane::test::SnapPerson(here).human().at(3, 4, 0))
           .line());
  ASSERT_TRUE(corvane::test::waitUntil([] { return currentWorld() != nullptr; }));
  Json places = json(call("GET", "/api/v1/persistent-places"));
  // All six are listed, including those who can't be met, and in the order of their numbers; the
  // indexes below rely on that.
  ASSERT_EQ(places.size(), 6u) << places.dump();
  EXPECT_EQ(places[0]["cv_id"], "cv-1");
  EXPECT_EQ(places[0]["in_world"], true);
  EXPECT_EQ(places[0]["entity"], here);
  // From the origin to (3, 4) is 5 m.
  EXPECT_DOUBLE_EQ(places[0]["distance"].get<double>(), 5.0);
  // Person 4 has no entity in the world, so the fields are absent altogether instead of being
  // false or zero; the known position appears as an anchor.
  EXPECT_FALSE(places[3].contains("in_world"));
  EXPECT_FALSE(places[3].contains("distance"));
  EXPECT_EQ(places[3]["anchors"], Json::parse("[[100.0,0.0]]"));
  // Person 2's last position is 0, 0, which is read as no position at all and not as a place at
  // the origin.
  EXPECT_EQ(places[1]["anchors"], Json::array());
  Json near = json(call("GET", "/api/v1/persistent-near"));
  // Nearest first: person 4 at 100 m, then person 3 at about 269 m. The others drop out: 1 is in
  // the world now, 2 has no anchor, 5 is too far at 1,000 m, and 6 is with the player already
  // despite being only 10 m away.
  EXPECT_EQ(
      near,
      Json::parse(
          R"([{"cv_id":"cv-4","key":"cv:4","name":"Person 4"},{"cv_id":"cv-3","key":"cv:3","name":"Person 3"}])"));
}

TEST_F(Families, ValueFunctionsRenderAndParse) {
  // No mode is given, and the function is then one that holds a value: the next request can set
  // it, which other modes refuse.
  ASSERT_EQ(call("POST", "/api/v1/decorators", R"({"name":"mod_score","category":"Mods","mod":"M"})").status, 200);
  ASSERT_EQ(call("POST", "/api/v1/decorators/mod_score/value", R"({"value":3})").status, 200);
  EXPECT_EQ(json(call("POST", "/api/v1/decorators/mod_score/call", R"({"args":[]})")), Json::parse(R"({"value":3})"));
  // The template calls the function by its registered name, so the value set over HTTP reaches
  // rendered text: "score 3".
  EXPECT_EQ(json(call("POST", "/api/v1/templates/render", R"({"template":"score {{ mod_score() }}"})")),
            Json::parse(R"({"text":"score 3"})"));
  // The unclosed "if" must come back as a described error in an ordinary answer, since checking
  // templates is what the route is for.
  Json parsed = json(call("POST", "/api/v1/templates/parse", R"({"template":"{% if x %}open"})"));
  EXPECT_EQ(parsed["valid"], false);
  EXPECT_TRUE(parsed["error"].is_string());
  // For a valid template the error field is left out entirely; the comparison takes the whole
  // object.
  EXPECT_EQ(json(call("POST", "/api/v1/templates/parse", R"({"template":"{{ 1 }}"})")),
            Json::parse(R"({"valid":true})"));
}

TEST_F(Families, WaypointOffUnansweredGivesUpAfterThreeSeconds) {
  // The call blocks until the game answers or the wait runs out, so it runs on a thread of its own
  // while this one moves the clock.
  auto answer = std::async(std::launch::async, [&] { return call("POST", "/api/v1/waypoint", R"({"off":true})"); });
  // The request waits for the game's answer on one of the site's handler threads.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    // Which handler thread took the request is not known, so each is asked whether it is waiting
    // with exactly 3 s to go. Moving the clock before that wait has begun would use up the
    // advance, and the request would then wait for a time that never comes.
    for (auto thread : site->server().handlerThreads())
      if (testClock().dueIn(thread) == 3s) return true;
    return false;
  }));
  testClock().advance(3s);
  auto got = answer.get();
  // 504 tells the caller that the game stayed silent, as distinct from the 400s for a badly formed
  // request.
  EXPECT_EQ(got.status, 504);
  EXPECT_EQ(json(got)["error"], "the game didn't answer (is it running?)");
}

TEST_F(Families, GameCommandsNoticesAndTheConfigurationWithoutSecrets) {
  // The token is given a recognisable value so that the search through the answer below has
  // something to find if it were let out.
  updateConfig([](Config& c) {
    c.HearingRadius = 23;
    c.HFToken = "hf_secret_token";
  });
  (void)sent();
  ASSERT_EQ(call("POST", "/api/v1/game/command", R"({"command":"NOTIFY","args":["hello there"]})").status, 200);
  // The command goes out as its name and arguments joined by tabs. The earlier call to sent()
  // cleared what set-up had left, so this must be the only line.
  EXPECT_EQ(sent(), (std::vector<std::string>{"NOTIFY\thello there"}));
  // Also shows that a change made while the site is running is seen by the next request.
  EXPECT_EQ(json(call("GET", "/api/v1/config?key=hearing_radius")),
            Json::parse(R"({"key":"hearing_radius","value":23})"));
  // An unknown key is answered with a null value and not with an error.
  EXPECT_EQ(json(call("GET", "/api/v1/config?key=no.such.key"))["value"], nullptr);
  // Dots in the key lead down into nested settings, here from the roles to the default one and its
  // provider.
  EXPECT_TRUE(json(call("GET", "/api/v1/config?key=roles.default.provider"))["value"].is_string());
  auto whole = call("GET", "/api/v1/config");
  // The raw text is searched and not one named field, so the token would be noticed wherever in
  // the answer it stood.
  EXPECT_EQ(whole.body.find("hf_secret_token"), std::string::npos);
  EXPECT_EQ(json(whole)["providers"], nullptr);
}

TEST_F(Families, VisitsAndRidesListTheVehiclesOwn) {
  // Empty while nobody is on the way; the visits go through the mod wrapper.
  auto visits = call("GET", "/api/v1/visits");
  EXPECT_EQ(visits.status, 200);
  EXPECT_EQ(json(visits), Json::array());
  // The header is there although the request named no origin, so it marks an answer that went
  // through the mod wrapper; the rides are told apart by its absence.
  EXPECT_EQ(visits.header("access-control-allow-origin"), "http://localhost");
  // The rides are the vehicles' own list: empty while nobody gives a ride, and without the mod wrapper.
  auto rides = call("GET", "/api/v1/rides");
  EXPECT_EQ(rides.status, 200);
  EXPECT_EQ(json(rides), Json::array());
  EXPECT_FALSE(rides.has("access-control-allow-origin")) << "the rides list goes without the mod wrapper";
}

}  // namespace
}  // namespace corvane::web::test
