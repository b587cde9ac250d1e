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
    return std::tuple{field("key", &CallAgg::Key),
                      field("calls", &CallAgg::Calls),
                      field("errors", &CallAgg::Errors),
                      field("avg_ms", &CallAgg::AvgMS),
                      field("p50_ms", &CallAgg::P50MS),
                      field("p95_ms", &CallAgg::P95MS),
                      field("max_ms", &CallAgg::MaxMS),
                      field("prompt_tokens", &CallAgg::PromptTok),
                      field("cached_tokens", &CallAgg::CachedTok),
                      field("completion_tokens", &CallAgg::OutTok),
                      field("chars", &CallAgg::Chars),
                      field("cost", &CallAgg::Cost),
                      field("cost_known", &CallAgg::CostKnown)};
  }
};

struct SummaryPrices {
  std::map<std::string, double> ttsPrices;  // speech provider or engine -> price per million characters
  std::string ttsEngine;                    // the configured engine, for speech calls without a provider
};

// What the dashboard's statistics show: the total, the groups by role and by provider and model
// (highest cost first, then most calls), and the span and prices it is based on.
struct CallSummary {
  int WindowMin = 0;
  CallAgg Total;
  std::vector<CallAgg> ByRole, ByModel;
  std::string First, Last;  // the first and last call's start, the zero time when there are none
  std::size_t BasedOn = 0;  // calls looked at
  std::size_t Kept = 0;     // calls in memory
  double CostPerHour = 0;
  std::map<std::string, double> TTSPrices;
  std::string Engine;

  static constexpr auto jsonFields() {
    return std::tuple{field("window_min", &CallSummary::WindowMin),
                      field("total", &CallSummary::Total),
                      field("by_role", &CallSummary::ByRole),
                      field("by_model", &CallSummary::ByModel),
                      field("first", &CallSummary::First),
                      field("last", &CallSummary::Last),
                      field("based_on", &CallSummary::BasedOn),
                      field("kept", &CallSummary::Kept),
                      field("cost_per_hour", &CallSummary::CostPerHour),
                      field("tts_prices", &CallSummary::TTSPrices),
                      field("engine", &CallSummary::Engine)};
  }
};

// The summary over the last `last` calls of `calls` (all when below 1 or above their number), of those
// started no earlier than windowMin minutes before now (no cut-off when windowMin <= 0).
CallSummary callSummary(const std::vector<CallPtr>& calls, int windowMin, int last, SystemTime now,
                        SummaryPrices prices);

// The summary over the calls in memory, with the configured speech prices, at the clock's now. The
// dashboard's statistics route calls it. Any task; holds no lock while computing.
CallSummary callSummaryLast(int windowMin, int last);

// Rounds halves away from zero to that many decimals.
double roundTo(double value, int decimals);

}  // namespace corvane::ai
