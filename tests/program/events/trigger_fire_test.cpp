// Matching events against trigger conditions, and the firing loop: enabling, cooldowns, probability on
// the injected random source, priorities, the fire log and the ride checks.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "program/base/port.h"
#include "program/base/random.h"
#include "program/events/trigger.h"
#include "program/events/vehicles_port.h"
#include "program/link/commands.h"
#include "tests/program/events/events_fixture.h"
#include "tests/program/events/trigger_fixture.h"
#include "tests/support/notice_stand_in.h"
#include "tests/support/small_stack.h"

namespace corvane::events::test {
namespace {

using templates::Value;

// Tests triggers at two levels. First condMatch is given single conditions and a map of fields,
// with no program around it; CondCase is one such condition and its expected answer. Then whole
// triggers are registered from YAML as a mod would do it, events are fired, and the outcome is
// read from the notices caught, the counters and the fire log. The clock, the random source and
// the ride are replaced, so that cooldowns, probability and driving complaints give the same
// result in each run.
struct CondCase {
  const char* field;  // path
  const char* op;
  Json value;
  // Unset means that case counts, as in the cases for "Player"; only an explicit false ignores it.
  std::optional<bool> caseSensitive;
  bool holds;
};

TEST(TriggerMatch, EveryOperator) {
  // The same 3 as an integer, a float and two texts shows which comparisons go by number and which
  // by text. "none" is a field that is there but holds nothing.
  templates::Map fields = {
      {"originator", Value::string("player")},
      {"stars", Value::integer(3)},
      {"float_three", Value::number(3.0)},
      {"text_three", Value::string("3")},
      {"text_oh_three", Value::string("03")},
      {"items", Value::list({Value::string("Gun"), Value::string("knife")})},
      {"empty_list", Value::list({})},
      {"empty_text", Value::string("")},
      {"nested", Value::map({{"inner", Value::map({{"deep", Value::string("Deep Value")}})}, {"none", Value()}})},
      {"nan", Value::number(std::nan(""))},
  };
  // A missing field fails the operators that ask for something and meets the negative ones:
  // not_equals, not_contains and not_has_field. equals and not_equals are not opposites, as "03"
  // meets both against 3. On a list, contains wants a whole item, so "kni" fails, while on text a
  // part is enough. NaN fails both order comparisons, a number has length 0, and a bad pattern or
  // an unknown operator never holds.
  const CondCase cases[] = {
      {"originator", "equals", "player", {}, true},
      {"originator", "equals", "Player", {}, false},
      {"originator", "equals", "Player", false, true},
      {"stars", "equals", 3, {}, true},
      {"float_three", "equals", 3, {}, true},
      {"text_three", "equals", 3, {}, true},
      {"text_oh_three", "equals", 3, {}, true},
      {"text_oh_three", "not_equals", 3, {}, true},
      {"stars", "not_equals", "3", {}, false},
      {"missing", "not_equals", 1, {}, true},
      {"missing", "not_contains", 1, {}, true},
      {"missing", "equals", 1, {}, false},
      {"missing", "less_than", 1, {}, false},
      {"missing", "has_field", nullptr, {}, false},
      {"missing", "not_has_field", nullptr, {}, true},
      {"nested.none", "has_field", nullptr, {}, true},
      {"nested.inner.deep", "starts_with", "Deep", {}, true},
      {"nested.inner.deep", "ends_with", "value", {}, false},
      {"nested.inner.deep", "ends_with", "value", false, true},
      {"nested.inner.deep.more", "has_field", nullptr, {}, false},
      {"items", "contains", "knife", {}, true},
      {"items", "contains", "kni", {}, false},
      {"items", "contains", "gun", false, true},
      {"items", "not_contains", "axe", {}, true},
      {"originator", "contains", "lay", {}, true},
      {"originator", "contains", "", {}, true},
      {"stars", "greater_than", 2, {}, true},
      {"stars", "greater_equal", 3, {}, true},
      {"stars", "less_than", 3, {}, false},
      {"stars", "less_equal", "3", {}, true},
      {"nan", "greater_equal", 0, {}, false},
      {"nan", "less_than", 0, {}, false},
      {"items", "length_equals", 2, {}, true},
      {"empty_list", "length_equals", 0, {}, true},
      {"empty_text", "length_equals", 0, {}, true},
      {"stars", "length_equals", 0, {}, true},
      {"originator", "length_greater", 5.9, {}, true},
      {"originator", "length_less", 6, {}, false},
      {"originator", "regex", "^pl.y", {}, true},
      {"originator", "regex", "^PL", {}, false},
      {"originator", "regex", "^PL", false, true},
      {"originator", "regex", "(", {}, false},
      {"stars", "regex", "^3$", {}, true},
      {"originator", "unknown_op", "player", {}, false},
  };
  for (const auto& c : cases) {
    SchemaCondition cond{c.field, c.op, c.value, c.caseSensitive};
    EXPECT_EQ(condMatch(cond, fields), c.holds) << c.field << " " << c.op << " " << c.value.dump();
  }
}

// Users' patterns on long fields, on a thread with a Windows thread's stack: the shapes that overflowed
// the stack of a backtracking matcher or ran for minutes.
TEST(TriggerMatch, RegexConditionsOnLongFieldsNeedNeitherStackNorTime) {
  // The line has 1 + 199998 + 1 = 200000 characters, long enough to exhaust a stack if each
  // character took a call. The 200 x are enough for patterns whose cost grows with the ways of
  // splitting them.
  const templates::Map fields = {
      {"line", Value::string("a" + std::string(199998, 'x') + "b")},
      {"xs", Value::string(std::string(200, 'x'))},
  };
  // The patterns ending in y can't match, as no field contains one. A backtracking matcher would
  // try each way of dividing the x among the repeated parts before it gave up.
  const CondCase cases[] = {
      {"line", "regex", "a.*b", {}, true},      {"line", "regex", "^a(x|xx)*b$", {}, true},
      {"line", "regex", "(x+x+)+y", {}, false}, {"xs", "regex", "x*x*x*x*x*y", {}, false},
      {"xs", "regex", "(?:x|xx)+$", {}, true},  {"xs", "regex", "^(X*)*$", false, true},
  };
  // The matching itself has to run inside this call, because the ordinary stack of the test's
  // thread could be larger and hide an overflow.
  corvane::test::runOnStack(corvane::test::kWindowsStack, [&] {
    for (const auto& c : cases) {
      SchemaCondition cond{c.field, c.op, c.value, c.caseSensitive};
      EXPECT_EQ(condMatch(cond, fields), c.holds) << c.field << " " << c.value.dump();
    }
  });
}

// Collects the text of each notice, which is how most tests here see that a trigger has fired.
class TriggerFire : public EventsTest {
 protected:
  void SetUp() override {
    EventsTest::SetUp();
    // Installed after the base set-up. The handler keeps a pointer to the fixture and takes the
    // lock, as do the readers below.
    corvane::test::catchNotices([this](std::string_view, std::string_view, std::string_view text) {
      std::lock_guard lock(m_);
      notices_.emplace_back(text);
    });
  }
  void TearDown() override {
    // The random source is global, so it must not go on pointing at a FixedRandom that lived in a
    // test's loop.
    setRandom(nullptr);
    EventsTest::TearDown();
  }
  std::vector<std::string> notices() {
    std::lock_guard lock(m_);
    return notices_;
  }
  void clearNotices() {
    std::lock_guard lock(m_);
    notices_.clear();
  }
  // Registers the trigger as a mod's, so no files are needed. The assertion ends only this helper,
  // and the test itself goes on after a failure.
  static void add(const std::string& yaml) {
    auto t = registerAPITrigger(yaml, "Test Mod");
    ASSERT_TRUE(t.has_value()) << t.error().message;
  }
  // Returns a reference into a list that the next call on the same thread replaces, so callers
  // read the member they want at once. An unknown name is reported as a failure, and the first
  // trigger is returned so that there is something to refer to.
  static const Trigger& trigger(std::string_view name) {
    static thread_local std::vector<Trigger> list;
    list = triggerList();
    for (const auto& t : list)
      if (t.Name == name) return t;
    ADD_FAILURE() << "no trigger " << name;
    return list.front();
  }

  std::mutex m_;  // guards notices_
  std::vector<std::string> notices_;
};

// A random source that gives one fixed number.
class FixedRandom final : public Random {
 public:
  // Puts the number into the top 53 bits of the result, for a reader that makes its fraction from
  // those bits: 0.5 becomes 2^52 and, shifted by 11, 2^63. The unit must be at least 0 and below
  // 1, since 1.0 would give 2^64 and wrap to 0.
  explicit FixedRandom(double unit) : bits_(static_cast<std::uint64_t>(unit * 0x1.0p53) << 11) {}
  std::uint64_t next() override { return bits_; }

 private:
  std::uint64_t bits_;
};

TEST_F(TriggerFire, CriteriaListsOrAndWildcards) {
  // A list of criteria needs only one that matches. The wildcard accepts each type, but its
  // condition asks for a field that no event here has, so "a" fires through its first entry alone.
  add("name: a\nenabled: true\neventCriteria:\n- eventType: death\n- eventType: \"*\"\n  schemaConditions:\n"
      "  - {fieldPath: never, operator: has_field, value: null}\nresponse: {type: notification, content: a}\n");
  // Triggers b and c have the same two conditions and differ only in the operator between them,
  // written once in lower and once in upper case.
  add("name: b\nenabled: true\neventCriteria:\n  eventType: item_given\n  logicalOperator: or\n  schemaConditions:\n"
      "  - {fieldPath: item, operator: equals, value: rose}\n  - {fieldPath: importance, operator: greater_equal, value: 3}\n"
      "response: {type: notification, content: b}\n");
  add("name: c\nenabled: true\neventCriteria:\n  eventType: item_given\n  logicalOperator: AND\n  schemaConditions:\n"
      "  - {fieldPath: item, operator: equals, value: rose}\n  - {fieldPath: importance, operator: greater_equal, value: 3}\n"
      "response: {type: notification, content: c}\n");
  struct Case {
    Event event;
    std::vector<std::string> fired;
  };
  // A rose of importance 1 and a gun of importance 4 each meet one condition, which is enough for
  // "or" but not for "AND". "Death" fires nothing, because types are compared with their case.
  const Case cases[] = {
      {makeEvent({.type = "death"}), {"a"}},
      {makeEvent({.type = "item_given", .data = {{"item", "rose"}}, .importance = 1}), {"b"}},
      {makeEvent({.type = "item_given", .data = {{"item", "gun"}}, .importance = 4}), {"b"}},
      {makeEvent({.type = "item_given", .data = {{"item", "rose"}}, .importance = 5}), {"b", "c"}},
      {makeEvent({.type = "item_given", .data = {{"item", "gun"}}, .importance = 2}), {}},
      {makeEvent({.type = "Death"}), {}},
  };
  for (const auto& c : cases) {
    clearNotices();
    fireTriggers(c.event);
    auto got = notices();
    // Sorted because this test is about which triggers fire and not about their order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.fired) << c.event.Type << " " << c.event.Data->dump();
  }
}

// Both triggers answer the same event, so the one notice that arrives shows which of them is
// switched on.
TEST_F(TriggerFire, EnabledSwitchesAndTheMasterSwitch) {
  add("name: dormant\neventCriteria: {eventType: death}\nresponse: {type: notification, content: dormant}\n");
  add("name: awake\nenabled: true\neventCriteria: {eventType: death}\nresponse: {type: notification, content: awake}\n");
  fireTriggers(makeEvent({.type = "death"}));
  EXPECT_EQ(notices(), std::vector<std::string>{"awake"});
  clearNotices();
  updateConfig([](Config& c) { c.TriggerStates = {{"dormant", true}, {"awake", false}}; });
  fireTriggers(makeEvent({.type = "death"}));
  EXPECT_EQ(notices(), std::vector<std::string>{"dormant"});
  clearNotices();
  // "dormant" is still switched on in the settings, so the silence that follows comes from the
  // master switch.
  updateConfig([](Config& c) { c.TriggersEnabled = false; });
  fireTriggers(makeEvent({.type = "death"}));
  EXPECT_TRUE(notices().empty());
}

TEST_F(TriggerFire, ACooldownHoldsBackAndDoesNotCount) {
  add("name: cool\nenabled: true\ncooldownSeconds: 30\neventCriteria: {eventType: death}\n"
      "response: {type: notification, content: x}\n");
  // The events come at 0, 10, 29, 30, 59 and 61 s, and those at 0, 30 and 61 fire. Exactly 30 s is
  // enough, and the attempts held back at 10 and 29 don't restart the wait, or the one at 30 would
  // be held back as well.
  const std::pair<int, int> steps[] = {{0, 1}, {10, 1}, {19, 1}, {1, 2}, {29, 2}, {31, 3}};  // seconds later, fired
  for (const auto& [seconds, fired] : steps) {
    testClock().advance(std::chrono::seconds(seconds));
    fireTriggers(makeEvent({.type = "death"}));
    EXPECT_EQ(trigger("cool").Fired, fired) << "after " << seconds << " s";
  }
}

TEST_F(TriggerFire, ProbabilityUsesTheInjectedRandomSource) {
  struct Case {
    const char* probability;  // empty: none
    double random;
    bool fires;
  };
  // A trigger fires when the random number is not above its probability: 0.5 passes at 0.5, and a
  // probability of 0 still fires when the number is exactly 0. Without a probability it fires
  // whatever the number is.
  const Case cases[] = {{"0", 0.0, true},   {"0", 0.001, false}, {"0.5", 0.5, true}, {"0.5", 0.6, false},
                        {"1", 0.999, true}, {"", 0.999, true},   {"0.7", 0.3, true}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "p" + std::to_string(n++);
    // Each trigger listens for an event name of its own, so the triggers of earlier cases, which
    // stay registered, don't answer.
    add("name: " + name + "\nenabled: true\n" +
        (*c.probability ? std::string("probability: ") + c.probability + "\n" : "") +
        "eventCriteria: {eventType: mod_event, schemaConditions: [{fieldPath: event_name, operator: equals, value: " +
        name + "}]}\nresponse: {type: notification, content: x}\n");
    FixedRandom fixed(c.random);
    setRandom(&fixed);
    fireTriggers(makeEvent({.type = "mod_event", .data = {{"event_name", name}}}));
    // Must happen before the loop's FixedRandom goes out of scope.
    setRandom(nullptr);
    EXPECT_EQ(trigger(name).Fired, c.fires ? 1 : 0) << c.probability << " at " << c.random;
  }
}

TEST_F(TriggerFire, HigherPriorityRunsFirstAndAFailureDoesNotStopTheNext) {
  // Registered from low to high, so the order of the notices can only come from the priority.
  add("name: low\nenabled: true\npriority: 1\neventCriteria: {eventType: death}\nresponse: {type: notification, content: low}\n");
  add("name: high\nenabled: true\npriority: 3\neventCriteria: {eventType: death}\nresponse: {type: notification, content: high}\n");
  // A response type that can't be carried out is accepted at registration and fails only when it
  // fires. With the highest priority it runs first and so could hold up the others.
  add("name: broken\nenabled: true\npriority: 5\neventCriteria: {eventType: death}\n"
      "response: {type: activate_voice_effect, content: x}\n");
  // Content of nothing but spaces gives no notice, yet counts as a fire with empty output and no
  // error.
  add("name: blank\nenabled: true\npriority: 4\neventCriteria: {eventType: death}\nresponse: {type: notification, content: \"  \"}\n");
  fireTriggers(makeEvent({.type = "death", .text = "Tommy died"}));
  EXPECT_EQ(notices(), (std::vector<std::string>{"high", "low"}));
  auto log = triggerFires();
  ASSERT_EQ(log.size(), 4u);
  // The log has the newest first, so the last entry is the trigger that ran first, with priority
  // 5.
  EXPECT_EQ(log[3].Trigger, "broken");
  EXPECT_EQ(log[3].Error, "activate_voice_effect isn't supported in Corvane yet");
  EXPECT_EQ(log[3].Event, "death: Tommy died");
  EXPECT_EQ(log[2].Trigger, "blank");
  EXPECT_EQ(log[2].Output, "");
  EXPECT_EQ(log[2].Error, "");
  EXPECT_EQ(log[0].Trigger, "low");
  EXPECT_EQ(log[0].Response, "notification");
  // The failure is kept on the trigger as well as in the log, and the failed attempt counts as a
  // fire.
  EXPECT_EQ(trigger("broken").LastError, "activate_voice_effect isn't supported in Corvane yet");
  EXPECT_EQ(trigger("broken").Fired, 1);
  EXPECT_EQ(trigger("blank").Fired, 1);
}

TEST_F(TriggerFire, TheFireLogKeepsTheNewest200) {
  add("name: each\nenabled: true\neventCriteria: {eventType: death}\nresponse: {type: notification, content: \"{{ event.text }}\"}\n");
  // Five more than the log holds. The texts run from n0 to n204, so n0 to n4 drop out and n5 is
  // the oldest one left.
  for (int i = 0; i < 205; ++i) fireTriggers(makeEvent({.type = "death", .text = "n" + std::to_string(i)}));
  auto log = triggerFires();
  ASSERT_EQ(log.size(), 200u);
  EXPECT_EQ(log.front().Output, "n204");
  EXPECT_EQ(log.back().Output, "n5");
  // The counter doesn't depend on the log and keeps counting past its limit.
  EXPECT_EQ(trigger("each").Fired, 205);
}

TEST_F(TriggerFire, RideNagsHoldBackDrivingComplaints) {
  // The wildcard makes the trigger answer each event, so where it stays silent, the ride is what
  // held it back.
  add("name: drive\nenabled: true\neventCriteria: {eventType: \"*\"}\nresponse: {type: notification, content: x}\n");
  std::atomic<bool> drive = false, redLight = false;
  // The vehicles are above the triggers: a ride whose nags the cases set stands in for them.
  struct Ride : VehiclesPort {
    bool driveNagged() override { return drive->load(); }
    bool redLightNagged() override { return redLight->load(); }
    std::atomic<bool>* drive = nullptr;
    std::atomic<bool>* redLight = nullptr;
  };
  auto ride = std::make_shared<Ride>();
  ride->drive = &drive;
  ride->redLight = &redLight;
  portOf<VehiclesPort>().replace(ride);
  struct Case {
    const char* kind;
    bool drive, redLight, fires;
  };
  // A nag about the driving holds back both speeding and red lights, while one about a red light
  // holds back only "ran_red_light". A crash is no complaint and passes with both set.
  const Case cases[] = {{"speeding", false, false, true},      {"speeding", true, false, false},
                        {"ran_red_light", false, true, false}, {"ran_red_light", true, false, false},
                        {"speeding", false, true, true},       {"crash", true, true, true}};
  for (const auto& c : cases) {
    drive = c.drive;
    redLight = c.redLight;
    // The count goes on from case to case, so each case is judged by its difference.
    const auto before = trigger("drive").Fired;
    fireTriggers(makeEvent({.type = "driving", .kind = c.kind}));
    EXPECT_EQ(trigger("drive").Fired - before, c.fires ? 1 : 0) << c.kind << " " << c.drive << c.redLight;
  }
}

}  // namespace
}  // namespace corvane::events::test
