// The places offered for a usual day, the model's reply and its resolution.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/port.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/npcs/persona_port.h"
#include "program/npcs/schedule_write.h"
#include "program/npcs/web_port.h"
#include "tools/model-server/model_server.h"
#include "tests/program/npcs/npc_fixture.h"
#include "tests/support/wait.h"

namespace corvane::npcs {
namespace {

Place place(std::string name, std::string category, double x) {
  Place p;
  p.Name = std::move(name);
  p.Category = std::move(category);
  p.X = x;
  p.District = "Little Cuba";
  return p;
}

// Each place is named after its id ("Place W1"), so an expected line shows which option was
// picked.
ScheduleOptions optionsWith(std::vector<std::string> ids) {
  ScheduleOptions o;
  int x = 100;
  for (const auto& id : ids) o.Places[id] = place("Place " + id, "Food", x += 100);
  return o;
}

RawSched raw(double start, std::string category, std::string option = "", std::string days = "") {
  return RawSched{start, std::move(category), std::move(option), std::move(days)};
}

Address homeAt() {
  Address home;
  home.Text = "Apt 4B, Seaview";
  home.X = 5;
  return home;
}

// Hours print without needless decimals: 0, 7.25, 17.5.
std::vector<std::string> summary(const std::vector<ScheduleItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(fmt::format("{} {} {}", i.StartTime, i.Category, i.LocationName));
  return out;
}

// Options and categories match whatever their case, and spaces around an option are ignored: " w2
// " picks W2. The result is sorted by start time. A start of 31.25 becomes 7.25 and 24 becomes 0,
// while -3 ends up at 0, not 21. The unknown option W9 drops its entry, which leaves two, and
// fewer than three usable entries bring the fallback day. A visitor's work entry keeps its place
// but turns into relax.
TEST(UsualDayWriting, ResolvingTheReply) {
  auto options = optionsWith({"W1", "W2", "R1", "R2", "E1"});
  struct Case {
    const char* name;
    std::vector<RawSched> raw;
    bool visitor;
    std::vector<std::string> expected;
  } cases[] = {
      {"an unknown category is dropped",
       {raw(0, "home"), raw(9, "Work", " w2 "), raw(18, "relax", "R1"), raw(12, "lunch", "R2")},
       false,
       {"0 home Apt 4B, Seaview", "9 work Place W2", "18 relax Place R1"}},
      {"times wrap",
       {raw(-3, "home"), raw(31.25, "errand", "E1"), raw(24, "relax", "R2")},
       false,
       {"0 home Apt 4B, Seaview", "0 relax Place R2", "7.25 errands Place E1"}},
      {"two usable entries: the fallback day",
       {raw(0, "home"), raw(9, "work", "W9"), raw(18, "relax", "R1")},
       false,
       {"0 home Apt 4B, Seaview", "9 work Place W1", "17.5 errands Place E1", "19 relax Place R1",
        "23 home Apt 4B, Seaview"}},
      {"a visitor does not work",
       {raw(0, "home"), raw(9, "work", "W1"), raw(18, "relax", "R1")},
       true,
       {"0 home Apt 4B, Seaview", "9 relax Place W1", "18 relax Place R1"}},
      {"a visitor's fallback day",
       {},
       true,
       {"0 home Apt 4B, Seaview", "10 relax Place R1", "14 errands Place E1", "19 relax Place R2",
        "23 home Apt 4B, Seaview"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(summary(resolveSchedule(c.raw, homeAt(), c.visitor, options)), c.expected) << c.name;
  // The fallback day leaves out what it has no place for; without a home and without options
  // nothing remains.
  EXPECT_EQ(summary(defaultSchedule(std::nullopt, ScheduleOptions{}, false)), std::vector<std::string>{})
      << "nothing to place";
}

// A reply that can't be parsed gives an empty result instead of an error, so callers have to cope
// with missing parts.
TEST(UsualDayWriting, TheReply) {
  auto reply = parseSchedReply(
      R"({"home_option":"A2","schedule":[{"startTime":9,"category":"work","option":"W1","days":"weekdays"}],)"
      R"("public":{"age":"  late thirties, maybe early forties, hard to say really  ","tone":"dry"}})");
  EXPECT_EQ(reply.HomeOption, "A2");
  ASSERT_EQ(reply.Schedule.size(), 1u);
  EXPECT_EQ(reply.Schedule[0].Option, "W1");
  ASSERT_TRUE(reply.Public);
  // The size is in bytes: 29 single-byte characters plus the ellipsis, which takes three bytes in
  // UTF-8. The spaces in front are trimmed before the cut.
  EXPECT_EQ(reply.Public->Age.size(), 29u + std::string("\u2026").size()) << "30 characters, the last an ellipsis";
  EXPECT_TRUE(reply.Public->Age.ends_with("\u2026"));
  EXPECT_TRUE(reply.Public->Age.starts_with("late thirties"));
  auto broken = parseSchedReply("not json");
  EXPECT_TRUE(broken.HomeOption.empty());
  EXPECT_TRUE(broken.Schedule.empty());
  EXPECT_FALSE(broken.Public);
}

// A builder whom no place of the list suits.
class NoSiteFits final : public PersonaPort {
 public:
  std::string jobKind(const NPC&) override { return "construction"; }
  // Refusing every place forces the made-up work place that the builder in ThePlacesOffered gets.
  bool jobFits(const std::string&, const Place&) override { return false; }
};

// A usual day that never fits the person's job.
class NeverFits final : public PersonaPort {
 public:
  // With this in place even a day that was just written counts as unfit, which shows whether
  // rewriting ever stops.
  bool scheduleFitsJob(const NPC&) override { return false; }
};

// The person stands at 0,0 in the first call, so each place's x is its distance: Station 3 at 100
// m reads as 0.1 km, and the Far Bar at 5000 m drops out. The flag after the list decides whether
// homes are offered too.
TEST(UsualDayWriting, ThePlacesOffered) {
  std::vector<Place> list{place("Station 3", "Emergency Services", 100), place("Diner", "Food & Drink", 50),
                          place("Mall", "Shops", 70), place("Far Bar", "Food & Drink", 5000)};
  NPC cop;
  cop.Key = "k";
  cop.Police = true;
  cop.Occupation = "police officer";
  auto options = scheduleOptionsIn(list, 0, false, 0, 0, cop);
  EXPECT_EQ(options.Places.at("W1").Name, "Station 3");
  EXPECT_FALSE(options.Places.contains("W2")) << "only emergency places for the police";
  EXPECT_EQ(options.Places.at("R1").Name, "Diner");
  EXPECT_FALSE(options.Places.contains("R2")) << "the bar lies beyond 4 km";
  EXPECT_EQ(options.Places.at("E1").Name, "Mall");
  EXPECT_NE(options.Text.find("- W1: Station 3 (emergency services, 0.1 km)\n"), std::string::npos) << options.Text;
  EXPECT_TRUE(options.Text.starts_with("Work (their job: police officer; pick a place that fits it):\n"));
  EXPECT_TRUE(options.Homes.empty());

  NPC builder;
  builder.Key = "b";
  portOf<PersonaPort>().replace(std::make_shared<NoSiteFits>());
  auto site = scheduleOptionsIn(list, 0, true, 12, 34, builder);
  portOf<PersonaPort>().replace(nullptr);
  // When no listed place fits the job, W1 is made up at the position passed in (12, 34), so the
  // person still has somewhere to work.
  EXPECT_TRUE(site.Places.at("W1").Name.starts_with("construction job sites around "));
  EXPECT_EQ(site.Places.at("W1").X, 12);
  EXPECT_EQ(site.Places.at("W1").Category, "Industrial & Utilities");
  EXPECT_TRUE(site.Text.starts_with("Home (where they live; pick one with home_option):\n- A1: "));
}

// The person stands at 10,0. Work at x = 90 is exactly 80 m away and counts; at 91 it is 81 m and
// doesn't. The spot returned is where the person stands, not the position of the work place.
// Coordinates of 0,0 mean that no position is known; otherwise that entry, 10 m away, would match.
TEST(WorkSpot, TheFirstWorkEntryWithin80MetresMarksThePersonAtWork) {
  auto item = [](const char* category, double x, double y) {
    ScheduleItem i;
    i.Category = category;
    i.LocationCoords = {x, y, 0};
    return i;
  };
  using Spot = std::optional<std::array<double, 2>>;
  struct Case {
    const char* name;
    std::vector<ScheduleItem> day;
    Spot spot;
  } cases[] = {
      {"at the only work place", {item("home", 0, 0), item("Work", 60, 0)}, Spot{{10, 0}}},
      {"the first work place is far, the second near", {item("work", 5000, 0), item("work", 90, 0)}, Spot{{10, 0}}},
      {"every work place far", {item("work", 5000, 0), item("work", 91, 0)}, std::nullopt},
      {"a work place without a position does not count", {item("work", 0, 0)}, std::nullopt},
      {"near a place of another kind", {item("relax", 10, 0)}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(workSpotOf(c.day, 10, 0), c.spot) << c.name;
}

// Writing a day runs for real up to the model: the "meta" role points to a local model server
// whose replies each test scripts, and only the prompt template is replaced.
class ScheduleWriter : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    updateConfig([&](Config& c) {
      Provider p;
      p.ID = "local";
      p.Name = "Local";
      p.BaseURL = server.url("/v1");
      p.NeedKey = false;
      p.Chat = true;
      c.Providers = {p};
      Role meta;
      meta.Provider = "local";
      meta.Models = {{"thinker", 0}};
      c.Roles["meta"] = meta;
    });
    // The fixture and the port share this object, so a test can read in prompts->asked what the
    // last prompt was given.
    portOf<WebPort>().replace(prompts);
  }
  void TearDown() override {
    portOf<WebPort>().replace(nullptr);
    StoreTest::TearDown();
  }
  // The templates are the dashboard's, above the store: a stand-in keeps what the prompt was given.
  struct Prompts final : WebPort {
    // The variables have to contain a "name" that is a string; reading it from a const Json relies
    // on that.
    Result<std::string> schedulePrompt(const Json& vars) override {
      asked = vars;
      return "Write the day of " + vars["name"].get<std::string>();
    }
    Json asked;
  };
  tools::ModelServer server;
  DashboardHold hold;
  std::shared_ptr<Prompts> prompts = std::make_shared<Prompts>();
};

// The first writing fills in the day, the home and the profile; later ones must not replace what
// is there.
TEST_F(ScheduleWriter, TheDayAndTheProfileAreStoredOnce) {
  observePeople(std::vector<PedFacts>{test::person(test::entity(1))}, timeNow());
  std::string key = npcKeyFor(test::entity(1));
  withNPC(key, [](NPC& n) { n.Quick = QuickBio{}; });
  // Places are offered around the person's last position, so without one the writing fails before
  // the model is asked.
  auto noPlace = writeSchedule(key);
  ASSERT_FALSE(noPlace);
  EXPECT_EQ(noPlace.error().message, "no position known");

  withNPC(key, [](NPC& n) { n.LastPos = {100, 200, 0}; });
  // The JSON sits between other words on purpose: the part in braces is cut out of the reply
  // before it is parsed.
  server.setScript(
      {{"rules",
        Json::array(
            {{{"reply",
               R"(Here: {"home_option":"A1","schedule":[{"startTime":0,"category":"home","option":"A1"}],"public":{"tone":"dry"}} ok)"}}})}});
  ASSERT_TRUE(writeSchedule(key));
  EXPECT_EQ(prompts->asked["need_public"], true);
  EXPECT_NE(prompts->asked["schedule_options"].get<std::string>().find("- A1: No fixed address"), std::string::npos);
  NPC npc = npcSnapshot(key);
  auto day = usualDay(npc);
  // The single entry of the reply is too few, so the fallback day applies; with a home but no
  // places it keeps only home at 0 and 23.
  ASSERT_EQ(day.size(), 2u) << "too few entries: the fallback day, home only without places";
  EXPECT_EQ(day[0].Category, "home");
  EXPECT_EQ(day[1].StartTime, 23);
  EXPECT_TRUE(npc.Quick->Home.is_object()) << "the picked home is kept in the quick biography";
  ASSERT_TRUE(publicProfile(npc));
  EXPECT_EQ(publicProfile(npc)->Tone, "dry");

  // A second writing keeps the day and the profile there are.
  server.setScript({{"rules", Json::array({{{"reply", R"({"schedule":[],"public":{"tone":"warm"}})"}}})}});
  ASSERT_TRUE(writeSchedule(key));
  // The profile exists by now, so the prompt no longer asks for one, and the "warm" the model
  // sends anyway is ignored.
  EXPECT_EQ(prompts->asked["need_public"], false);
  EXPECT_EQ(publicProfile(npcSnapshot(key))->Tone, "dry");
  EXPECT_EQ(usualDay(npcSnapshot(key)).size(), 2u);

  // Unlike parseSchedReply, writeSchedule does report a reply without any JSON as an error.
  server.setScript({{"rules", Json::array({{{"reply", "no braces here"}}})}});
  auto notJson = writeSchedule(key);
  ASSERT_FALSE(notJson);
  EXPECT_EQ(notJson.error().message, "not JSON");
}

TEST_F(ScheduleWriter, EnsuringWritesInTheBackgroundAndRewritesAnUnfittingDayOnce) {
  observePeople(std::vector<PedFacts>{test::person(test::entity(1))}, timeNow());
  std::string key = npcKeyFor(test::entity(1));
  withNPC(key, [](NPC& n) {
    n.Quick = QuickBio{};
    n.LastPos = {100, 200, 0};
  });
  server.setScript({{"rules", Json::array({{{"reply", R"({"schedule":[],"public":{"tone":"dry"}})"}}})}});
  // Both an entity id, as here, and a person's key, as further down, are accepted.
  ensureSchedule(test::entity(1));
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !usualDay(npcSnapshot(key)).empty(); }));
  // The day can be visible before the background job has ended; waiting for the job as well makes
  // the request count below final.
  EXPECT_TRUE(corvane::test::waitUntil([&] { return backgroundRunning() == 0; }));
  std::size_t asked = server.requestCount();
  ensureSchedule(key);
  EXPECT_TRUE(corvane::test::waitUntil([&] { return backgroundRunning() == 0; }));
  EXPECT_EQ(server.requestCount(), asked) << "a day and a profile that fit: nothing to write";

  portOf<PersonaPort>().replace(std::make_shared<NeverFits>());
  // Both rounds find a day that doesn't fit, but only the first may ask the model again. Without
  // that limit a job that no day suits would cost a request each time.
  for (int round = 0; round < 2; ++round) {
    ensureSchedule(key);
    EXPECT_TRUE(
        corvane::test::waitUntil([&] { return backgroundRunning() == 0 && !usualDay(npcSnapshot(key)).empty(); }));
  }
  portOf<PersonaPort>().replace(nullptr);
  EXPECT_EQ(server.requestCount(), asked + 1) << "rewritten once per run";
}

}  // namespace
}  // namespace corvane::npcs
