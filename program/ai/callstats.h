#pragma once
// Summaries of the recent calls for the dashboard: counts, failures, latency figures, tokens, speech
// characters and cost, in total, per role and per provider and model.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "program/ai/calllog.h"

namespace corvane::ai {

struct CallAgg {
  std::string Key;
  int Calls = 0;
  int Errors = 0;
  std::int64_t AvgMS = 0;
  std::int64_t P50MS = 0;
  std::int64_t P95MS = 0;
  std::int64_t MaxMS = 0;
  int PromptTok = 0;
  int CachedTok = 0;
  int OutTok = 0;
  int Chars = 0;
  double Cost = 0;
  bool CostKnown = false;
  std::vector<std::int64_t> Latencies;  // above 0 only; not written

  // Adds one call; ttsPrice is the speech price per million characters (0 when none).
  void add(const AICall& call, double ttsPrice);
  // Latency figures and the rounded cost; nothing happens without a latency.
  void finish();

  static constexpr auto jsonFields() {
    return std::tuple{field("key", &CallAgg::Key), field("calls", &CallAgg::Calls),
                      field("errors", &CallAgg::Errors), field("avg_ms", &CallAgg::AvgMS),
                      field("p50_ms", &CallAgg::P50MS), field("p95_ms", &CallAgg::P95MS),
                      field("max_ms", &CallAgg::MaxMS), field("prompt_tokens", &CallAgg::PromptTok),
                      field("cached_tokens", &CallAgg::CachedTok), field("completion_tokens", &CallAgg::OutTok),
                      field("chars", &CallAgg::Chars), field("cost", &CallAgg::Cost),
                      field("cost_known", &CallAgg::CostKnown)};
  }
};

struct SummaryPrices {
  std::map<std::string, double> ttsPrices;  // speech provider or engine -> price per million characters
  std::string ttsEngine;                    // the configured engine, for speech calls without a provider
};

// The summary over the last `last` calls of `calls` (all when below 1 or above their number), of those
// started no earlier than windowMin minutes before now (no cut-off when windowMin <= 0).
Json callSummary(const std::vector<CallPtr>& calls, int windowMin, int last, SystemTime now,
                 const SummaryPrices& prices);

// The summary over the calls in memory, with the configured speech prices, at the clock's now. The
// dashboard's statistics route calls it. Any task; holds no lock while computing.
Json callSummaryLast(int windowMin, int last);

// Rounds halves away from zero to that many decimals.
double roundTo(double value, int decimals);

}  // namespace corvane::ai
