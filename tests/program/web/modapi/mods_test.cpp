/*
 * Exercises the mod registry, its JSON file and the mod routes by dispatching requests straight
 * into a route table, with no server in between. The route table is built anew for each request
 * made through call(), so what lasts between requests lives in the registry or, for the toggle
 * test, in the program's config, actions and triggers. Saving happens apart from the call that
 * causes it, so a test flushes the registry, or lets it be destroyed, before it reads the file. A
 * manual clock supplies the time, which lets the tests compare timestamps exactly.
 */
#include "program/web/modapi/mods.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "program/actions/action_registry.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/events/schema.h"
#include "program/events/trigger.h"
#include "program/templates/decorators.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::web {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

class Mods : public ::testing::Test {
 protected:
  // The clock is installed by pointer, so TearDown has to take it out again before the fixture's
  // members are destroyed.
  void SetUp() override { setClock(&clock_); }
  void TearDown() override { setClock(nullptr); }
  std::filesystem::path file() const { return folder_ / "mods.json"; }
  Json fileJson() const { return Json::parse(test::readFile(file())); }

  // Runs one request through a table of the mod routes over this test's registry.
  Reply call(const std::string& method, const std::string& target, const std::string& body = {}, Headers headers = {}) {
    Routes routes;
    addModRoutes(routes, registry_);
    webAPIMods(routes, registry_);
    Request request = Request::make(method, target, body, std::move(headers));
    Reply reply;
    routes.dispatch(request, reply);
    return reply;
  }

  ManualClock clock_;
  TempFolder folder_{"mods"};
  // Declared after folder_, so it is destroyed first: a registry writes what is pending as it goes
  // and still needs the folder and its path then.
  ModRegistry registry_{[this] { return file(); }};
};

TEST_F(Mods, NoteIgnoresReservedAndEmptyNames) {
  // Names are judged trimmed and in lower case, so " API " counts as "api" and "File" as "file"; a
  // name of blanks counts as empty.
  for (const char* name : {" API ", "builtin", "File", "", "  "}) registry_.note(name);
  EXPECT_TRUE(registry_.registered().empty());
  // Without the flush a missing file could just mean that the write had not happened yet.
  registry_.flush();
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(Mods, NoteCreatesOnceUnderTheTrimmedLowerCaseKey) {
  registry_.note(" Foo Mod ");
  auto mods = registry_.registered();
  ASSERT_EQ(mods.size(), 1u);
  // The key is "foo mod", while the record keeps the name exactly as given, blanks included.
  EXPECT_EQ(mods[0].Name, " Foo Mod ");
  EXPECT_TRUE(registry_.loaded("foo mod"));
  EXPECT_TRUE(registry_.loaded("FOO MOD"));
  registry_.flush();
  ASSERT_TRUE(std::filesystem::exists(file()));
  EXPECT_EQ(fileJson()[0]["name"], " Foo Mod ");

  // With the file gone, any further write would show by bringing it back.
  std::filesystem::remove(file());
  clock_.advance(5s);
  registry_.note("foo mod");
  registry_.flush();
  EXPECT_FALSE(std::filesystem::exists(file())) << "a second note writes nothing";
  mods = registry_.registered();
  // A second note moves only the time last seen; the time of registration stays 5 seconds behind
  // it.
  EXPECT_EQ(mods[0].LastSeen.at(), clock_.now());
  EXPECT_EQ(mods[0].Registered.at(), clock_.now() - 5s);
}

TEST_F(Mods, FileRoundTripsSortedWithTwoSpaceIndentAndNoFinalLineFeed) {
  registry_.note("zeta");
  // One and a half seconds lie between the two registrations, so at least one time has a fraction
  // of a second. A file that cut times to whole seconds would fail the comparisons after the
  // reload.
  clock_.advance(1500ms);
  Reply reply =
      call("POST", "/api/v1/mods/register", R"({"name":"Alpha","version":"1.2","author":"Ann","description":"d"})");
  EXPECT_EQ(reply.body(), "{\"ok\":true}\n");
  registry_.flush();
  std::string text = test::readFile(file());
  EXPECT_NE(text.back(), '\n');
  // Eight characters: the bracket, a line feed, two blanks, the brace, a line feed and the two
  // blanks that begin the next indent.
  EXPECT_EQ(text.substr(0, 8), "[\n  {\n  ");
  Json saved = Json::parse(text);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["name"], "Alpha");
  // "zeta" was added first but is written second, because the file is sorted by name and not by
  // arrival.
  EXPECT_EQ(saved[1]["name"], "zeta");
  std::vector<std::string> keys;
  for (auto it = saved[0].begin(); it != saved[0].end(); ++it) keys.push_back(it.key());
  // The order of the fields matters here, not just their presence: sorted by key, "author" would
  // come first.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "version", "author", "description", "registered", "last_seen"}));

  ModRegistry reread([this] { return file(); });
  reread.load();
  auto known = reread.known();
  ASSERT_EQ(known.size(), 2u);
  EXPECT_EQ(known[0].Name, "Alpha");
  EXPECT_EQ(known[0].Author, "Ann");
  EXPECT_EQ(known[0].Registered.at(), clock_.now());
  EXPECT_EQ(known[1].Registered.at(), clock_.now() - 1500ms);
  // Loaded records are known only; a mod counts as registered once it has shown itself to this
  // registry.
  EXPECT_TRUE(reread.registered().empty());
}

TEST_F(Mods, LoadKeepsTheLaterOfTwoRecordsDifferingInCaseAndIgnoresBadFiles) {
  // "Mod" and "MOD" share the key "mod", so the second record replaces the first, and the one with
  // an empty name is dropped: three records leave one.
  test::writeFile(file(), R"([{"name":"Mod","version":"1"},{"name":"MOD","version":"2"},{"name":""}])");
  registry_.load();
  auto known = registry_.known();
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].Version, "2");

  // In turn: an object where a list is wanted, text that isn't JSON, a time that can't be read,
  // and list items that aren't objects. Each must leave the registry empty without an exception
  // escaping from load().
  for (const char* bad : {"{}", "not json", R"([{"name":"x","registered":"yesterday"}])", R"([1,2])"}) {
    ModRegistry other([this] { return file(); });
    test::writeFile(file(), bad);
    other.load();
    EXPECT_TRUE(other.known().empty()) << bad;
  }
}

TEST_F(Mods, ADamagedFileIsKeptAsideBeforeASaveReplacesIt) {
  for (const char* bad : {"not json", R"([{"name":"x","registered":"yesterday"}])"}) {
    ModRegistry other([this] { return file(); });
    test::writeFile(file(), bad);
    other.load();
    // The registry's destructor at the end of the pass finishes this save, so the next pass can
    // put its own damaged file in place without a late write landing on it.
    other.note("fresh");  // saves
    // Sets the two copies a second apart; the checks below expect both to survive and to be listed
    // in the order they were made.
    clock_.advance(1s);
  }
  auto copies = test::filesNamed(folder_.path(), "mods.bad-", ".json");
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(test::readFile(copies[0]), "not json");
  EXPECT_EQ(test::readFile(copies[1]), R"([{"name":"x","registered":"yesterday"}])");
  EXPECT_EQ(fileJson()[0]["name"], "fresh");
  std::size_t lines = 0;
  // Each matching line adds one, so the total of 2 means one report for each damaged file. The
  // path in the search text leaves out reports about other files.
  for (const auto& line : recentLog()) lines += line.find(file().string() + " is damaged") != std::string::npos;
  EXPECT_EQ(lines, 2u);
}

TEST_F(Mods, AFailedSaveIsLogged) {
  // A folder standing where the temporary file belongs makes opening that file for writing fail,
  // which forces the error.
  std::filesystem::create_directories(folder_ / "mods.json.tmp");
  registry_.note("someone");
  registry_.flush();
  bool logged = false;
  for (const auto& line : recentLog())
    logged |= line.find("mods: can't write " + file().string() + ".tmp: ") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(Mods, RegisteringAgainReplacesTheRecordAndMovesKnownModsOver) {
  test::writeFile(file(), R"([{"name":"Known","version":"0.1"}])");
  registry_.load();
  // The listing shows registered mods only, so one merely loaded from the file is absent.
  EXPECT_EQ(call("GET", "/api/v1/mods").body(), "[]\n");

  call("POST", "/api/v1/mods/register", R"({"name":"Twice","version":"1"})");
  clock_.advance(10s);
  // Field names match in any case, "TWICE" has the same key as "Twice", and the client's own
  // "registered" value is ignored: the new record takes the clock's time, 10 seconds after the
  // first.
  call("POST", "/api/v1/mods/register", R"({"NAME":"TWICE","version":"2","registered":"2000-01-01T00:00:00Z"})");
  call("POST", "/api/v1/mods/register", R"({"name":"known","version":"0.2"})");
  Json mods = Json::parse(call("GET", "/api/v1/mods").body());
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_TRUE(registry_.known().empty());
  for (const auto& m : mods) {
    if (m["name"] == "TWICE") {
      EXPECT_EQ(m["registered"], formatTime(Time(clock_.now())));
    } else {
      EXPECT_EQ(m["name"], "known");
    }
  }
  registry_.flush();
  // "known" moved from one list to the other, so it is saved once and the file holds two records,
  // not three.
  EXPECT_EQ(Json::parse(test::readFile(file())).size(), 2u);

  Reply bad = call("POST", "/api/v1/mods/register", R"({"version":"1"})");
  EXPECT_EQ(bad.status(), 400);
  EXPECT_EQ(bad.body(), "{\"error\":\"name is required\"}\n");
  EXPECT_EQ(call("POST", "/api/v1/mods/register", "{bad").status(), 400);
}

TEST_F(Mods, RegistrationSaysWhatIsWrongWithTheBody) {
  // The description alone fills the limit, so the JSON around it takes the body over.
  std::string overTheCap = R"({"name":"Big","description":")" + std::string(kJsonBodyLimit, 'd') + R"("})";
  // The order of the checks shows in the answers. A name of only a tab, a blank and a line feed is
  // "required", not a control character error, so trimming comes first. A name of 1 << 20
  // characters still gets the message about its length and not a 413, so that body fits under the
  // limit.
  struct Case {
    std::string body;
    int status;
    std::string error;  // "" when any message but "name is required" will do
  } cases[] = {
      {R"({"name":"   "})", 400, "name is required"},
      {R"({"name":"\t \n"})", 400, "name is required"},
      {"", 400, "name is required"},
      {R"({"version":"1"})", 400, "name is required"},
      {R"({"name":"bad\u0000name"})", 400, "name must not contain control characters"},
      {R"({"name":"two\nlines"})", 400, "name must not contain control characters"},
      {R"({"name":"bell\u0007"})", 400, "name must not contain control characters"},
      {R"({"name":")" + std::string(1 << 20, 'n') + R"("})", 400, "name is too long (at most 100 characters)"},
      {R"({"name":")" + std::string(kMaxModName + 1, 'n') + R"("})", 400, "name is too long (at most 100 characters)"},
      {R"({"name":5})", 400, R"(cannot decode number into "name" (expected string))"},
      {R"({"name":"ok","version":[1]})", 400, R"(cannot decode array into "version" (expected string))"},
      {"{bad", 400, ""},
      {overTheCap, 413, "request body too large"},
  };
  for (const auto& c : cases) {
    Reply reply = call("POST", "/api/v1/mods/register", c.body);
    // Some bodies are a megabyte or more; 40 characters are enough to tell the cases apart in a
    // failure message.
    std::string what = c.body.substr(0, 40);
    EXPECT_EQ(reply.status(), c.status) << what;
    EXPECT_EQ(reply.header("Content-Type"), "application/json") << what;
    std::string error = Json::parse(reply.body()).value("error", "");
    if (c.error.empty()) {
      // The wording of a JSON syntax error is left open; it only must not be mistaken for a
      // missing name.
      EXPECT_NE(error, "name is required") << what;
    } else {
      EXPECT_EQ(error, c.error) << what;
    }
  }
  // One shared registry took every refused body above, so a single record here would mean that a
  // refusal still registered something.
  EXPECT_TRUE(registry_.registered().empty());
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(call("POST", "/api/v1/mods/register", R"({"name":" Spaced Mod "})").status(), 200)
      << "blanks around a name are kept";
}

// The log and the feed get a mod's texts escaped and cut: a name that turns text around or a version of
// 100,000 characters stays one short, readable line.
TEST_F(Mods, RegistrationLogsTheNameEscapedAndCut) {
  // U+202E reverses the direction of the text after it. The name has 70 + 1 + 7 = 78 characters,
  // within the limit of 100, so it is accepted.
  const std::string name = std::string(70, 'm') + "\u202Etxt.exe";
  Json body = {{"name", name}, {"version", std::string(100000, '9')}};
  ASSERT_EQ(call("POST", "/api/v1/mods/register", body.dump()).status(), 200);
  // The escape turns one character into eight, so the name is logged whole at 85 characters, while
  // the version is cut to 80 digits and an ellipsis.
  const std::string logged = std::string(70, 'm') + "\\u{202E}txt.exe " + std::string(80, '9') + "\u2026 registered";
  std::size_t lines = 0;
  for (const auto& line : recentLog()) lines += line.ends_with("API: mod " + logged);
  EXPECT_EQ(lines, 1u);
  // The feed's text lacks the closing " registered", which is 11 characters long.
  EXPECT_EQ(feedSnapshot().back().Text, "Mod connected: " + logged.substr(0, logged.size() - 11));
  registry_.flush();
  EXPECT_EQ(fileJson()[0]["name"], name) << "the file keeps the name as given";
}

// A burst of registrations while a write is under way costs one more write, which holds them all; the
// registry writes what is still pending before it goes.
TEST_F(Mods, ABurstOfRegistrationsIsWrittenTogether) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  // Counts calls of the path callback, which the registry makes once for each write. This and the
  // other locals stand outside the block because the callback still uses them while the registry
  // is being destroyed.
  std::atomic<int> writes{0};
  {
    ModRegistry registry([&] {
      // The first write waits until the burst is over.
      if (writes++ == 0) {
        std::unique_lock lock(mutex);
        // The time limit keeps a failed assertion in the loop from hanging the test: it would
        // leave before release is set, and the registry's destructor would wait for this write.
        released.wait_for(lock, 10s, [&] { return release; });
      }
      return file();
    });
    Routes routes;
    addModRoutes(routes, registry);
    for (int i = 0; i < 100; ++i) {
      // Doubled braces are fmt's way to write a literal one. The number is padded to three digits
      // so that sorting by name is also sorting by number.
      Request request = Request::make("POST", "/api/v1/mods/register", fmt::format(R"({{"name":"mod {:03}"}})", i));
      Reply reply;
      routes.dispatch(request, reply);
      ASSERT_EQ(reply.status(), 200);
      // The rest of the burst comes while the first write is under way (on a busy machine the writer
      // could otherwise start only after the burst and write it all at once).
      if (i == 0) {
        ASSERT_TRUE(corvane::test::waitUntil([&] { return writes.load() == 1; }));
      }
    }
    {
      // Setting the flag under the lock keeps the change from falling between the writer's check
      // of it and its going to sleep, where the notification would be missed.
      std::lock_guard lock(mutex);
      release = true;
    }
    released.notify_all();
  }
  // The block's end destroyed the registry, so nothing is still being written: one write was held
  // back, and one more took in the rest.
  EXPECT_EQ(writes.load(), 2);
  Json saved = fileJson();
  ASSERT_EQ(saved.size(), 100u);
  EXPECT_EQ(saved[99]["name"], "mod 099");
}

TEST_F(Mods, ModHeaderInOtherCaseMarksTheModSeen) {
  call("POST", "/api/v1/mods/register", R"({"name":"CaseMod"})");
  // Taken before the clock moves, so that the time of registration and the time last seen can be
  // told apart.
  SystemTime registeredAt = clock_.now();
  clock_.advance(30s);
  Headers headers;
  // Both the header's name and the mod's name differ in case from the usual form, and both must
  // still match.
  headers.set("x-corvane-mod", "CASEMOD");
  Reply reply = call("GET", "/api/v1", {}, headers);
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "http://localhost");
  auto mods = registry_.registered();
  ASSERT_EQ(mods.size(), 1u);
  EXPECT_EQ(mods[0].LastSeen.at(), clock_.now());
  EXPECT_EQ(mods[0].Registered.at(), registeredAt);

  Headers stranger;
  stranger.set("X-Corvane-Mod", "never-registered");
  // An unknown name in the header is served as usual but adds no record, unlike note(), which
  // creates one.
  EXPECT_EQ(call("GET", "/api/v1/mods", {}, stranger).status(), 200);
  EXPECT_EQ(registry_.registered().size(), 1u);
}

TEST_F(Mods, DiscoveryAnswersWithoutTheGame) {
  Reply reply = call("GET", "/api/v1");
  EXPECT_EQ(reply.status(), 200);
  Json about = Json::parse(reply.body());
  EXPECT_EQ(about["name"], "Corvane API");
  EXPECT_EQ(about["version"], "2.1.26");
  EXPECT_EQ(about["api"], 1);
  // This test makes no Program, so the route has to answer without one.
  EXPECT_EQ(about["game_connected"], false);
  // Errors keep the cross-origin header too.
  Reply error = call("POST", "/api/v1/mods/register", "");
  EXPECT_EQ(error.header("Access-Control-Allow-Origin"), "http://localhost");
}

// An empty name in the body counts as none. The last resort, "api", is also the key under which
// the view groups unnamed clients.
TEST(ModName, BodyThenHeaderThenApi) {
  Headers headers;
  headers.set("X-Corvane-Mod", "FromHeader");
  Request with = Request::make("POST", "/api/v1/x", "", headers);
  Request without = Request::make("POST", "/api/v1/x");
  EXPECT_EQ(modName(with, "FromBody"), "FromBody");
  EXPECT_EQ(modName(with, ""), "FromHeader");
  EXPECT_EQ(modName(without, ""), "api");
}

// Only the lower-case prefix "api:" is taken off; "API:Foo" comes back whole. The program's own
// source words and "plugin:" sources give no mod, and any other bare word, such as "Bar", is
// itself the mod's name.
TEST(ModOfSource, NamesTheModOfAnItem) {
  struct Case {
    const char* source;
    const char* mod;
  } cases[] = {
      {"api:", ""},    {"api:Foo", "Foo"}, {"plugin:gps", ""}, {"API:Foo", "API:Foo"}, {"", ""},
      {"builtin", ""}, {"file", ""},       {"embedded", ""},   {"plugin", ""},         {"Bar", "Bar"},
  };
  for (const auto& c : cases) EXPECT_EQ(modOfSource(c.source), c.mod) << c.source;
}

TEST_F(Mods, ViewGathersContributionsAndSwitchesThem) {
  // A program of the test's own: the template function the old mod registered goes with it.
  Program program;
  templates::Decorator weather;
  weather.Name = "weather_now";
  weather.Source = "OldMod";
  ASSERT_TRUE(templates::registerExternalDecorator(weather));
  // Noted before the load, this mod counts as connected, while OldMod comes from the file alone
  // and is merely known.
  registry_.note("Known");  // registered by note
  test::writeFile(file(), R"([{"name":"OldMod"}])");
  registry_.load();
  // The actions through the real registry: two of the connected mod's, one of an unnamed client's and a
  // plug-in's, which belongs to no mod.
  for (const char* name : {"wave", "bow"}) {
    actions::ActionFile file{.Name = name, .Description = "A nod.", .Enabled = true};
    file.Executor.URL = "http://localhost:7000/act";
    ASSERT_TRUE(actions::registerAPIAction("Known", file)) << name;
  }
  actions::ActionFile shrug{.Name = "shrug", .Description = "A shrug.", .Enabled = true};
  shrug.Executor.URL = "http://localhost:7000/act";
  ASSERT_TRUE(actions::registerAPIAction("api", shrug));
  actions::ActionDef sit{.Name = "sit", .Description = "Sits down."};
  sit.File.Enabled = true;
  actions::addPluginActions("poses", "Poses", {sit});
  // Starts the mod half on, with "wave" enabled and "bow" not, to show how mixed states are summed
  // up.
  ASSERT_TRUE(updateConfig([](Config& config) { config.Actions["bow"].Enabled = false; }));
  ASSERT_TRUE(events::registerAPITrigger(
      "name: on_rain\nenabled: true\neventCriteria: {eventType: death}\nresponse: {type: notification}\n", "Known"));
  // The event types the old mod registered, through the events area's own table.
  for (const char* type : {"rain", "fog"}) {
    events::EventSchema schema;
    schema.Type = type;
    schema.Source = "OldMod";
    ASSERT_TRUE(events::registerEventSchema(schema)) << type;
  }
  // Also demands that the list holds exactly one trigger, so a stray or lost one fails the check
  // as well.
  auto rainOn = [] {
    auto list = events::triggerList();
    return list.size() == 1 && list[0].Name == "on_rain" && list[0].Enabled;
  };

  Json views = Json::parse(call("GET", "/api/fw/apimods").body());
  // Known, OldMod and the unnamed clients; the plug-in's "sit" must not add a fourth.
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0]["key"], "known");  // connected first
  EXPECT_EQ(views[0]["connected"], true);
  // Sorted by name, although "wave" was registered first.
  EXPECT_EQ(views[0]["actions"], Json::parse(R"([{"name":"bow","enabled":false},{"name":"wave","enabled":true}])"));
  EXPECT_EQ(views[0]["enabled"], false) << "one action is off";
  EXPECT_EQ(views[1]["name"], "OldMod");
  EXPECT_EQ(views[1]["connected"], false);
  EXPECT_EQ(views[1]["decorators"], Json::parse(R"(["weather_now"])"));
  EXPECT_EQ(views[1]["schemas"], Json::parse(R"(["fog","rain"])"));
  EXPECT_EQ(views[0]["schemas"], Json::array()) << "the program's own types belong to no mod";
  EXPECT_EQ(views[1]["enabled"], false) << "only template functions and schemas";
  EXPECT_EQ(views[1]["actions"], Json::array());
  EXPECT_EQ(views[2]["name"], "Unnamed API clients");
  EXPECT_EQ(views[2]["key"], "api");
  // The group of unnamed clients has no registration of its own, so its time is the zero time.
  EXPECT_EQ(views[2]["registered"], "0001-01-01T00:00:00Z");

  EXPECT_EQ(call("POST", "/api/fw/apimods/toggle", R"({"key":"Known","on":false})").status(), 200);
  EXPECT_TRUE(rainOn()) << "keys are lower case; a capital matches nothing";
  // The answer is the fresh list of views, in which the connected mod is still first. One switch
  // covers the mod's triggers and actions alike.
  Reply toggled = call("POST", "/api/fw/apimods/toggle", R"({"key":"known","on":false})");
  EXPECT_FALSE(rainOn());
  EXPECT_EQ(Json::parse(toggled.body())[0]["triggers"][0]["enabled"], false);
  auto config = C();
  EXPECT_FALSE(config->Actions.at("wave").Enabled);
  EXPECT_FALSE(config->Actions.at("bow").Enabled);
  EXPECT_TRUE(config->Actions.at("shrug").Enabled) << "another mod's action";
  EXPECT_EQ(Json::parse(toggled.body())[0]["actions"],
            Json::parse(R"([{"name":"bow","enabled":false},{"name":"wave","enabled":false}])"));
  // Switching on enables everything the mod has: "bow", off before the first toggle, comes on too,
  // so the earlier mix is not restored.
  call("POST", "/api/fw/apimods/toggle", R"({"key":"known","on":true})");
  EXPECT_TRUE(rainOn());
  EXPECT_TRUE(C()->Actions.at("wave").Enabled);
  EXPECT_TRUE(C()->Actions.at("bow").Enabled);
  EXPECT_TRUE(C()->Actions.at("shrug").Enabled) << "another mod's action";
  for (const char* bad : {"", "{}", R"({"key":""})", "[1]"}) {
    Reply reply = call("POST", "/api/fw/apimods/toggle", bad);
    EXPECT_EQ(reply.status(), 400) << bad;
    EXPECT_EQ(reply.body(), "{\"error\":\"key is required\"}\n");
  }
}

// Checked on both sides of the limit: 179 seconds after the note, then 179 + 2 = 181.
TEST_F(Mods, ConnectedForLessThan180Seconds) {
  registry_.note("Recent");
  clock_.advance(179s);
  EXPECT_TRUE(registry_.views()[0].Connected);
  clock_.advance(2s);
  EXPECT_FALSE(registry_.views()[0].Connected);
}

TEST_F(Mods, NotedKnownModStaysKnownAndDisconnected) {
  test::writeFile(file(), R"([{"name":"Veteran","version":"3"}])");
  registry_.load();
  clock_.advance(1s);
  // A note only refreshes the time last seen of a known mod, matched in any case. Moving it to the
  // registered ones takes the register route, so it stays disconnected although it was seen just
  // now.
  registry_.note("VETERAN");
  EXPECT_TRUE(registry_.registered().empty());
  auto known = registry_.known();
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].LastSeen.at(), clock_.now());
  auto views = registry_.views();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_FALSE(views[0].Connected);
}

}  // namespace
}  // namespace corvane::web
