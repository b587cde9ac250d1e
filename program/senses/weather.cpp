/*
 * Turns a snapshot's blend of two weathers, plus its measured rain, into words for the player's
 * surroundings. weatherNow picks the weather that dominates the blend, corrects its name by what
 * is falling, and takes the coming weather's words from weatherNextText. weatherChangeSettled is
 * separate and stateful: it must be called repeatedly with the current text, because only a later
 * call can find that a text has held long enough.
 */
#include "program/senses/weather.h"

#include <chrono>
#include <mutex>

#include "common/unicode_lower.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/gamedata/data.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

constexpr Duration kWeatherSettle = 20s;

bool containsAnyOf(const std::string& text, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// The weather change state (a part); changed only by the snapshot-handling task, under its mutex so
// that a test's reader never sees half of it.
struct WeatherSettle {
  std::mutex mutex;  // guards every field below
  std::optional<std::string> candidate;
  SteadyTime since{};
  std::string settled;
};

}  // namespace

bool weatherIsWet(std::string_view name) {
  std::string lower = lowerText(name);
  return containsAnyOf(lower, {"rain", "shower", "drizzle", "storm", "thunder", "downpour", "hurricane"});
}

std::string weatherDry(std::string_view name) {
  std::string lower = lowerText(name);
  // The order decides names that match twice: "thin" is tested before "clear", and "clear" before
  // the heavy words.
  if (lower.find("thin") != std::string::npos) return "Thin Clouds";
  if (lower.find("clear") != std::string::npos) return "Clearing";
  if (containsAnyOf(lower, {"heavy", "storm", "thunder"})) return "Heavy Clouds";
  return "Cloudy";
}

templates::WeatherNow weatherNow(const Snapshot* world) {
  if (!world) return {"unknown", false, ""};
  const Weather& w = world->WeatherState;
  // A missing blend value or a zero Next keeps Prev; Mix 0.6 with a non-zero Next gives Next.
  std::int64_t hash = w.Mix && *w.Mix >= 0.5 && w.Next != 0 ? w.Next : w.Prev;
  std::string name = weatherName(static_cast<std::uint32_t>(hash));
  std::string next = weatherNextText(*world);
  // Without a rain reading the name alone decides whether it is wet.
  if (!w.Rain) return {name, weatherIsWet(name), next};
  const double rain = *w.Rain;
  const bool wet = weatherIsWet(name);
  // Measured rain overrules the name: "Rain" at 0.02 becomes "Cloudy, dry right now (nothing
  // falling)" and counts as dry.
  if (rain < 0.05) {
    if (wet) return {weatherDry(name) + ", dry right now (nothing falling)", false, next};
    return {name, false, next};
  }
  // A wet name already tells the strength; other names get it from the reading, so 0.2 is light,
  // 0.5 plain and 0.7 heavy rain.
  std::string falling = wet           ? ", raining now"
                        : rain < 0.35 ? ", light rain falling"
                        : rain < 0.7  ? ", raining"
                                      : ", heavy rain";
  return {name + falling, true, next};
}

std::string weatherNextText(const Snapshot& world) {
  const Weather& w = world.WeatherState;
  // Uses the same 0.5 limit as weatherNow, which names Next itself from there on; change both
  // together.
  if (w.Next == 0 || w.Next == w.Prev || (w.Mix && *w.Mix >= 0.5)) return {};
  std::string next = weatherName(static_cast<std::uint32_t>(w.Next));
  if (weatherIsWet(next)) return ", rain possible later (not raining yet)";
  return ", turning " + lowerText(next);
}

std::optional<events::WeatherChange> weatherChangeSettled(const std::string& text) {
  auto& state = part<WeatherSettle>();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(state.mutex);
  // Each different text restarts the wait, so a flickering text never settles.
  if (state.candidate != text) {
    state.candidate = text;
    state.since = now;
    return std::nullopt;
  }
  if (now - state.since < kWeatherSettle || text == state.settled) return std::nullopt;
  // The first text to settle is stored but has no predecessor to report.
  std::string from = std::exchange(state.settled, text);
  if (from.empty()) return std::nullopt;
  return events::WeatherChange{std::move(from), text};
}

}  // namespace corvane::senses
