/*
 * Checks how recorded calls are added up into counts, latency figures, speech characters and
 * costs, first for one CallAgg and then for a whole summary with its groups. A CallAgg takes calls
 * through add(), and finish() then works out the latency figures and rounds the cost, so those are
 * read after it. Most of the calls are built by hand around a fixed time and handed over directly;
 * the last test goes through the call log and the configuration instead.
 */
#include "program/ai/callstats.h"

#include <gtest/gtest.h>

#include "program/config/config.h"
#include "tests/support/temp_folder.h"

namespace corvane::ai {
namespace {

// A fixed present keeps the window and the first time the same on every run.
const SystemTime kNow = SystemTime(std::chrono::seconds(1'800'000'000));

CallPtr call(std::string kind, std::string role, std::string provider, std::string model, std::int64_t latency,
             SystemTime at = kNow, double cost = 0, std::string input = {}, std::string error = {}) {
  AICall c;
  c.Kind = std::move(kind);
  c.Role = std::move(role);
  c.Provider = std::move(provider);
  c.Model = std::move(model);
  c.LatencyMS = latency;
  c.Time = Time(at);
  c.Cost = cost;
  c.Input = std::move(input);
  c.Error = std::move(error);
  return std::make_shared<const AICall>(std::move(c));
}

// With an even number of calls the p50 is the upper of the two middle values: 300 for 100 to 400.
// The average drops its fraction: 1 to 20 add up to 210, and 210 / 20 = 10.5 gives 10.
TEST(CallAgg, LatencyFigures) {
  struct Case {
    std::vector<std::int64_t> latencies;
    std::int64_t avg, p50, p95, max;
  } cases[] = {
      {{100, 200, 300, 400}, 250, 300, 400, 400},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 10, 11, 19, 20},
      {{7}, 7, 7, 7, 7},
      {{0, 0, 300, 100}, 200, 300, 300, 300},  // latency 0 stays out of the figures
  };
  for (const auto& c : cases) {
    CallAgg agg;
    for (auto l : c.latencies) agg.add(*call("chat", "default", "p", "m", l), 0);
    agg.finish();
    EXPECT_EQ(agg.AvgMS, c.avg);
    EXPECT_EQ(agg.P50MS, c.p50);
    EXPECT_EQ(agg.P95MS, c.p95);
    EXPECT_EQ(agg.MaxMS, c.max);
    // Calls without a latency are still counted: the last case has four calls, but its average is
    // 400 / 2 = 200.
    EXPECT_EQ(agg.Calls, static_cast<int>(c.latencies.size()));
  }
}

// The price is per million characters: 500,000 at 16 make 8. A voice_clone call has the same kind
// and text, but its role keeps it from being counted or priced.
TEST(CallAgg, SpeechCharactersArePricedOnlyForPlainSpeech) {
  std::string input(500'000, 'a');
  CallAgg speech, clone;
  speech.add(*call("tts", "tts", "elevenlabs", "v", 10, kNow, 0, input), 16);
  clone.add(*call("tts", "voice_clone", "elevenlabs", "v", 10, kNow, 0, input), 16);
  EXPECT_EQ(speech.Chars, 500'000);
  EXPECT_DOUBLE_EQ(speech.Cost, 8);
  EXPECT_TRUE(speech.CostKnown);
  EXPECT_EQ(clone.Chars, 0);
  EXPECT_DOUBLE_EQ(clone.Cost, 0);
  EXPECT_FALSE(clone.CostKnown);
}

// finish() leaves the cost as it was added up when no call had a latency.
TEST(CallAgg, CostRoundedToSixDecimalsOnlyWithLatencies) {
  CallAgg timed, untimed;
  timed.add(*call("chat", "r", "p", "m", 5, kNow, 0.12345675), 0);
  untimed.add(*call("chat", "r", "p", "m", 0, kNow, 0.12345675), 0);
  timed.finish();
  untimed.finish();
  EXPECT_DOUBLE_EQ(timed.Cost, 0.123457);
  EXPECT_DOUBLE_EQ(untimed.Cost, 0.12345675);
}

TEST(CallSummary, GroupsWindowAndCounts) {
  using namespace std::chrono;
  // The speech call names no provider: it is priced as the chosen engine, elevenlabs, and its
  // model is listed under its kind, "tts".
  std::vector<CallPtr> calls = {
      call("chat", "default", "openrouter", "a", 100, kNow - minutes(90), 0.5),
      call("embedding", "", "openai", "", 50, kNow - minutes(30)),
      call("chat", "default", "openrouter", "a", 300, kNow - minutes(20), 0.25, "", "HTTP 500: x"),
      call("tts", "tts", "", "voice", 40, kNow - minutes(10), 0, std::string(1000, 'z')),
  };
  SummaryPrices prices{{{"piper", 0}, {"elevenlabs", 30}}, "elevenlabs"};

  Json all = toJson(callSummary(calls, 0, 0, kNow, prices));
  EXPECT_EQ(all["based_on"], 4);
  EXPECT_EQ(all["kept"], 4);
  EXPECT_EQ(all["total"]["calls"], 4);
  EXPECT_EQ(all["total"]["errors"], 1);
  EXPECT_EQ(all["total"]["chars"], 1000);
  EXPECT_DOUBLE_EQ(all["total"]["cost"].get<double>(), 0.78);  // 0.5 + 0.25 + 1000/1e6*30
  EXPECT_EQ(all["engine"], "elevenlabs");
  // Sorted by cost, highest first; an empty role groups under the kind, an empty model shows "-".
  EXPECT_EQ(all["by_role"][0]["key"], "default");
  EXPECT_EQ(all["by_role"][1]["key"], "tts");
  EXPECT_EQ(all["by_role"][2]["key"], "embedding");
  std::vector<std::string> modelKeys;
  for (const auto& g : all["by_model"]) modelKeys.push_back(g["key"]);
  EXPECT_EQ(modelKeys, (std::vector<std::string>{"openrouter \u00b7 a", "tts \u00b7 voice", "openai \u00b7 -"}));
  // 0.78 over 80 minutes.
  EXPECT_DOUBLE_EQ(all["cost_per_hour"].get<double>(), roundTo(0.78 / (80.0 / 60.0), 4));

  // The window drops the call from 90 minutes ago from the totals, but based_on still says 4: it
  // counts the calls before the window is applied. A limit on the number of calls, as in the next
  // check, does lower it.
  Json window = toJson(callSummary(calls, 60, 0, kNow, prices));
  EXPECT_EQ(window["window_min"], 60);
  EXPECT_EQ(window["total"]["calls"], 3);
  EXPECT_EQ(window["based_on"], 4);

  Json lastTwo = toJson(callSummary(calls, 0, 2, kNow, prices));
  EXPECT_EQ(lastTwo["based_on"], 2);
  EXPECT_EQ(lastTwo["total"]["calls"], 2);
  EXPECT_EQ(lastTwo["first"], formatTime(Time(kNow - minutes(20))));
}

// Two calls two minutes apart are too short a span to reckon an hourly cost from, so it stays 0
// although they cost 2 in all. A negative window is given back as it came.
TEST(CallSummary, ShortSpanHasNoHourlyCostAndEmptyListHasZeroTimes) {
  using namespace std::chrono;
  std::vector<CallPtr> calls = {call("chat", "r", "p", "m", 10, kNow - minutes(2), 1.0),
                                call("chat", "r", "p", "m", 10, kNow, 1.0)};
  EXPECT_EQ(toJson(callSummary(calls, 0, 0, kNow, {}))["cost_per_hour"], 0);
  Json none = toJson(callSummary({}, -5, 10, kNow, {}));
  EXPECT_EQ(none["window_min"], -5);
  EXPECT_EQ(none["first"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(none["based_on"], 0);
  EXPECT_EQ(none["total"]["calls"], 0);
}

}  // namespace
}  // namespace corvane::ai

namespace corvane::ai {
namespace {

// The speech has no provider, so the configured engine's price applies: 100,000 characters at 20
// per million make 2, and the chat adds 0.01. Of the latencies 30 and 70, the p50 is again the
// upper one.
TEST(CallSummaryLast, ReadsTheCallLogAndTheConfiguredPrices) {
  test::TempFolder dir;
  loadConfig(dir.path());
  initCallLog(dir / "logs");
  updateConfig([](Config& c) {
    c.TTSPrices = {{"elevenlabs", 20}};
    c.TTSEngine = "elevenlabs";
  });
  AICall speech = *call("tts", "tts", "", "v", 30, clock().now(), 0, std::string(100'000, 'x'));
  recordCall(speech);
  recordCall(*call("chat", "default", "openrouter", "m", 70, clock().now(), 0.01));
  Json summary = toJson(callSummaryLast(0, 0));
  EXPECT_EQ(summary["kept"], 2);
  EXPECT_EQ(summary["engine"], "elevenlabs");
  EXPECT_EQ(summary["tts_prices"], (Json{{"elevenlabs", 20.0}}));
  EXPECT_DOUBLE_EQ(summary["total"]["cost"].get<double>(), 2.01);
  EXPECT_EQ(summary["total"]["p50_ms"], 70);
}

}  // namespace
}  // namespace corvane::ai
