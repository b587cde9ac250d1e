/*
 * Condenses recorded calls into totals and groups for the dashboard. callSummaryLast collects the
 * configured prices, the calls in memory and the time, and hands them to callSummary, which works
 * on its arguments alone. That makes one pass, adding each call in the window to the total, to one
 * role group and to one model group. Each CallAgg must get its add calls first and finish
 * afterwards, because averages and percentiles need the full set of latencies.
 */
#include "program/ai/callstats.h"

#include <algorithm>
#include <cmath>

#include "program/config/config.h"
#include "program/base/text.h"

namespace corvane::ai {
namespace {

// Finishes the groups, sorts pointers to them and then moves them out, so the map's entries are
// spent afterwards. The map yields keys in order and the sort is stable, so groups equal in cost
// and calls stay in key order.
std::vector<CallAgg> sortedGroups(std::map<std::string, CallAgg>& groups) {
  std::vector<CallAgg*> list;
  for (auto& [key, agg] : groups) {
    agg.finish();
    list.push_back(&agg);
  }
  std::stable_sort(list.begin(), list.end(), [](const CallAgg* a, const CallAgg* b) {
    if (a->Cost != b->Cost) return a->Cost > b->Cost;
    return a->Calls > b->Calls;
  });
  std::vector<CallAgg> out;
  out.reserve(list.size());
  for (auto* agg : list) out.push_back(std::move(*agg));
  return out;
}

}  // namespace

double roundTo(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;  // std::round takes halves away from zero
}

void CallAgg::add(const AICall& call, double ttsPrice) {
  ++Calls;
  if (!call.Error.empty()) ++Errors;
  // Calls without a measured time are left out, so the average in finish divides by the number of
  // latencies, not by Calls.
  if (call.LatencyMS > 0) Latencies.push_back(call.LatencyMS);
  PromptTok += call.PromptTok;
  CachedTok += call.CachedTok;
  OutTok += call.OutTok;
  if (call.Kind == "tts" && call.Role == "tts") {
    auto chars = static_cast<int>(fullLength(call.Input));  // a long line's record keeps only its start
    Chars += chars;
    if (ttsPrice > 0) {
      // The price is per million characters: 250,000 characters at 16 cost 4.0. CostKnown lets a
      // reader tell a cost of zero from one that could not be worked out.
      Cost += static_cast<double>(chars) / 1'000'000.0 * ttsPrice;
      CostKnown = true;
    }
  }
  if (call.Cost > 0) {
    Cost += call.Cost;
    CostKnown = true;
  }
}

void CallAgg::finish() {
  if (Latencies.empty()) return;
  std::sort(Latencies.begin(), Latencies.end());
  const auto n = Latencies.size();
  std::int64_t sum = 0;
  for (auto l : Latencies) sum += l;
  AvgMS = sum / static_cast<std::int64_t>(n);
  // Indexes into the sorted list: with 10 latencies P50 is index 5, the sixth value, and P95 is
  // ceil(9.5) - 1 = 9, the highest. With one latency both are index 0.
  P50MS = Latencies[n / 2];
  auto p95 = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n))) - 1;
  P95MS = Latencies[std::min(n - 1, p95)];
  MaxMS = Latencies.back();
  Cost = roundTo(Cost, 6);
}

CallSummary callSummary(const std::vector<CallPtr>& calls, int windowMin, int last, SystemTime now,
                        SummaryPrices prices) {
  std::optional<SystemTime> cutoff;
  if (windowMin > 0) cutoff = now - std::chrono::minutes(windowMin);
  // A negative number becomes 0 before the unsigned conversion, which would otherwise turn it into
  // a huge count.
  std::size_t count = static_cast<std::size_t>(std::max(last, 0));
  if (last < 1 || count > calls.size()) count = calls.size();

  CallAgg total;
  total.Key = "all";
  std::map<std::string, CallAgg> byRole, byModel;
  std::optional<Time> first, latest;
  for (std::size_t i = calls.size() - count; i < calls.size(); ++i) {
    const AICall& call = *calls[i];
    // The time window narrows the calls already picked by count, so both limits apply. BasedOn
    // reports the count before this check.
    if (cutoff && call.Time < Time(*cutoff)) continue;
    // Compared one by one because calls are recorded when they end, so their start times need not
    // be in list order.
    if (!first || call.Time < *first) first = call.Time;
    if (!latest || call.Time > *latest) latest = call.Time;
    double price = 0;
    if (call.Kind == "tts") {
      auto it = prices.ttsPrices.find(call.Provider.empty() ? prices.ttsEngine : call.Provider);
      if (it != prices.ttsPrices.end()) price = it->second;
    }
    std::string roleKey = call.Role.empty() ? call.Kind : call.Role;
    std::string modelKey = (call.Provider.empty() ? call.Kind : call.Provider) + " \u00b7 " +
                           (call.Model.empty() ? std::string("-") : call.Model);
    auto& role = byRole[roleKey];
    role.Key = roleKey;
    role.add(call, price);
    auto& model = byModel[modelKey];
    model.Key = modelKey;
    model.add(call, price);
    total.add(call, price);
  }
  total.finish();
  double costPerHour = 0;
  if (first && latest) {
    double hours = std::chrono::duration<double, std::ratio<3600>>(latest->at() - first->at()).count();
    // 0.05 hours is three minutes; over a shorter span the rate stays 0, as a few calls would give
    // a wildly high figure. A cost of 0.6 over 1.5 hours gives 0.4.
    if (hours > 0.05) costPerHour = roundTo(total.Cost / hours, 4);
  }

  CallSummary out;
  out.WindowMin = windowMin;
  out.Total = std::move(total);
  out.ByRole = sortedGroups(byRole);
  out.ByModel = sortedGroups(byModel);
  out.First = formatTime(first.value_or(Time{}));
  out.Last = formatTime(latest.value_or(Time{}));
  out.BasedOn = count;
  out.Kept = calls.size();
  out.CostPerHour = costPerHour;
  out.TTSPrices = std::move(prices.ttsPrices);
  out.Engine = std::move(prices.ttsEngine);
  return out;
}

CallSummary callSummaryLast(int windowMin, int last) {
  SummaryPrices prices;
  {
    // The block drops the config handle once the prices are copied, before the calls are fetched
    // and summed.
    auto config = C();
    prices.ttsPrices = config->TTSPrices;
    prices.ttsEngine = config->TTSEngine;
  }
  return callSummary(listCalls(), windowMin, last, clock().now(), std::move(prices));
}

}  // namespace corvane::ai
