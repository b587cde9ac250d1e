/*
 * Answers the dashboard's poll with one JSON object that is built afresh on each request.
 * overviewRoute calls overviewView, which asks the subsystems one after another and uses small
 * helpers to turn their data into rows and totals. The calls and log lines are first read and then
 * passed to overviewCalls as arguments, so the choice of rows depends on nothing but its input.
 * What outlives a request is the OverviewVersions part, which lets a page that sends changes=1
 * receive just the differences.
 */
#include "program/web/dashboard_overview_routes.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "program/actions/builtins.h"
#include "program/ai/callstats.h"
#include "program/ai/scene.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/companions/packages.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/events/schema.h"
#include "program/events/trigger.h"
#include "program/memory/observe.h"
#include "program/speech/local/whisper_server.h"
#include "program/templates/web_port.h"
#include "program/templates/decorators.h"
#include "program/templates/prompts.h"
#include "program/web/dashboard_state_routes.h"
#include "program/web/entity_tag.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mods.h"

namespace corvane::web {
namespace {

constexpr std::size_t kCallErrors = 8;
// The gap to kCallErrors keeps room for log lines: even with 8 failed calls listed, 4 places are
// left for them.
constexpr std::size_t kAllErrors = 12;
constexpr std::size_t kRecent = 14;

// The call's local clock time: the "HH:MM:SS" inside its RFC 3339 text, which carries the local offset.
std::string localClock(const Time& t) {
  // In "2031-05-06T15:04:05+02:00" the date and the T take positions 0 to 10, so the clock starts
  // at 11 and ends before 19. A shorter text gives an empty string, because substr would throw if
  // it started past the end.
  std::string text = formatTime(t);
  return text.size() >= 19 ? text.substr(11, 8) : std::string();
}

// The response is shortened with a limit of 140, since up to 26 such rows can go out at each poll.
// The error text is passed on whole.
Json overviewRow(const ai::AICall& call) {
  return Json{{"id", call.ID},
              {"time", localClock(call.Time)},
              {"role", call.Role},
              {"kind", call.Kind},
              {"model", call.Model},
              {"ms", call.LatencyMS},
              {"in", call.PromptTok},
              {"out", call.OutTok},
              {"cached", call.CachedTok},
              {"who", call.Who},
              {"error", call.Error},
              {"response", truncate(call.Response, 140)}};
}

bool mentionsFailure(std::string_view line) {
  // Works on a lower-case copy, so "ERROR" and "Failed" match too. The character is taken as
  // unsigned because tolower is undefined for negative values, which bytes of UTF-8 text can be.
  // Any place in the line counts, so "errors" inside a sentence also matches.
  std::string lower(line);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("error") != std::string::npos || lower.find("failed") != std::string::npos;
}

// Every person's packages, each with the time it has left.
Json packagesJson() {
  Json out = Json::array();
  for (const auto& package : companions::packageList("")) {
    Json item = toJson(package);
    item["left"] = companions::describePackageAge(package);
    out.push_back(std::move(item));
  }
  return out;
}

Json sceneView() {
  std::string text = portOf<templates::WebPort>()->sceneDescription();
  std::optional<SystemTime> at = sceneDescribedAt();
  // Before any description the age is the duration type's largest value in seconds, as the page has
  // always been given.
  std::int64_t age = std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count();
  // Whole seconds, cut off and not rounded: 2.9 s is sent as 2.
  if (at) age = std::chrono::duration_cast<std::chrono::seconds>(clock().now() - *at).count();
  return Json{{"text", text}, {"age_s", age}, {"has_image", at.has_value()}};
}

Json tokensView() {
  std::int64_t in = 0, out = 0, cached = 0;
  double cost = 0;
  // The provider's id is not used, as the totals run across providers. Without any statistics the
  // four sums stay zero.
  for (const auto& [id, stats] : ai::providerStats()) {
    in += stats.PromptTok;
    out += stats.OutTok;
    cached += stats.CachedTok;
    cost += stats.Cost;
  }
  return Json{{"in", in}, {"out", out}, {"cached", cached}, {"cost", cost}};
}

// The overview versions the pages polling it lately hold.
struct OverviewVersions : AnswerVersions {};

// The page polls it every 5 s: with ?changes=1 it is sent what changed since the version it holds. While
// the game runs the snapshot's age changes at every poll, so the plain answer never goes back as 304.
void overviewRoute(Request& request, Reply& reply) {
  // The whole view is built on both paths; changes=1 makes the reply smaller, not the gathering
  // cheaper.
  if (request.queryValue("changes") == "1")
    return answerChanges(request, reply, overviewView(), part<OverviewVersions>());
  writeJSON(reply, overviewView());
}

}  // namespace

std::optional<SystemTime> sceneDescribedAt() {
  auto at = ai::sceneState().At;
  // A zero time stands for "no description yet". sceneView turns the empty result into has_image
  // false.
  if (at.isZero()) return std::nullopt;
  return at.at();
}

OverviewCalls overviewCalls(const std::vector<ai::CallPtr>& calls, const std::vector<std::string>& logLines) {
  OverviewCalls out;
  // The calls come oldest first, so walking backwards gives rows with the newest first.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    const ai::AICall& call = **it;
    // Stops once both lists are full. Until then the walk goes on past the 14th call, because
    // failed calls may lie further back.
    if (out.errors.size() >= kCallErrors && out.recent.size() >= kRecent) break;
    Json row = overviewRow(call);
    // A failed call can stand in both lists. The copy into errors has to come before the move into
    // recent, which leaves row without its content.
    if (out.errors.size() < kCallErrors && !call.Error.empty()) out.errors.push_back(row);
    if (out.recent.size() < kRecent) out.recent.push_back(std::move(row));
  }
  // Log lines fill what the failed calls left free: after 3 failed calls up to 9 lines are added,
  // newest first.
  for (auto it = logLines.rbegin(); it != logLines.rend() && out.errors.size() < kAllErrors; ++it) {
    if (!mentionsFailure(*it)) continue;
    std::string_view line = *it;
    // In "15:04:05 text" positions 0 to 7 are the time, 8 is the space and the text starts at 9.
    // The size test is needed because substr(9) throws on a line shorter than 9; a line of exactly
    // 9 has no text either way.
    out.errors.push_back(Json{{"time", std::string(line.substr(0, 8))},
                              {"role", "log"},
                              {"error", line.size() > 9 ? std::string(line.substr(9)) : std::string()}});
  }
  return out;
}

Json overviewView() {
  // Taken once, so that the caching, stt and tts values below are read through the same reference.
  ConfigRef config = C();
  OverviewCalls calls = overviewCalls(ai::listCalls(), recentLog());
  Json events = Json::array();
  for (const auto& event : events::recentEvents("", 12)) events.push_back(events::publicJson(event));
  Json counts = {{"actions", actions::builtinActions().size()},
                 {"triggers", events::triggerList().size()},
                 {"decorators", templates::decoratorList().size()},
                 {"schemas", events::schemaList().size()},
                 {"prompts", templates::promptList().size()}};
  Json out = Json::object();
  out["state"] = stateView();
  out["nearby"] = nearbyView();
  out["events"] = std::move(events);
  out["errors"] = std::move(calls.errors);
  out["recent"] = std::move(calls.recent);
  out["ruruzuvad"] = sceneView();
  out["packages"] = packagesJson();
  out["whisper"] = speech::whisperStatus();
  out["memory"] = memory::memoryStatus();
  out["counts"] = std::move(counts);
  out["tokens"] = tokensView();
  out["caching"] = config->PromptCaching;
  out["mods"] = toJson(modRegistry().registered());
  out["stt"] = config->STTProvider;
  out["tts"] = config->TTSEngine;
  return out;
}

void dashboardOverviewRoutes(Routes& routes) { routes.handle("GET /api/fw/overview", overviewRoute); }

}  // namespace corvane::web
