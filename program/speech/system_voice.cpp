#include "program/speech/system_voice.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/line_process.h"
#include "platform/system_voice.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/link/game_state.h"
#include "program/speech/wav.h"

namespace corvane::speech {
namespace {

constexpr auto kFirstBackoff = std::chrono::seconds(1);
// How often a line's wait for the helper looks at the program's stop.
constexpr std::chrono::milliseconds kStopCheck{200};
constexpr auto kMostBackoff = std::chrono::seconds(60);

// The one speech helper of the program (a part of the program).
struct SapiState {
  std::mutex mutex;  // guards process, counter, failures and retryAt; held for a whole line by sapiSpeak
  std::unique_ptr<platform::LineProcess> process;
  unsigned counter = 0;  // rotates the output files
  // Failed starts in a row and the earliest next try.
  int failures = 0;
  SteadyTime retryAt{};
  // The voice list has a lock of its own, never held while the helper is waited for: the dashboard
  // reads it while a line is being spoken. Taken after mutex when both are held.
  std::mutex listMutex;           // guards voices and listed
  std::vector<SapiVoice> voices;  // from the last successful start
  bool listed = false;            // a start has given the list
};

SapiState& state() { return part<SapiState>(); }

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void stopLocked(SapiState& s) {
  if (s.process) s.process->kill();
  s.process.reset();
}

Result<void> startLocked(SapiState& s) {
  if (s.process) return {};
  auto now = clock().steadyNow();
  if (s.failures > 0 && now < s.retryAt) {
    auto wait = std::chrono::ceil<std::chrono::seconds>(s.retryAt - now).count();
    return fail(fmt::format("Windows voices are restarting: try again in {} s", wait));
  }
  auto failed = [&](std::string message) -> Result<void> {
    auto backoff = std::min<std::chrono::seconds>(kMostBackoff, kFirstBackoff * (1 << std::min(s.failures, 6)));
    ++s.failures;
    s.retryAt = clock().steadyNow() + backoff;
    return fail(std::move(message));
  };
  auto launch = platform::systemVoiceLaunch();
  auto started = platform::startLineProcess(launch);
  if (!started)
    return failed(fmt::format("can't start {} for Windows voices: {}", platform::systemVoiceHelperName(),
                              started.error().message));
  auto process = std::move(*started);
  auto first = process->readLine(sapiLimits().start);
  std::string line = first ? *first : std::string();
  if (!first || !line.starts_with("VOICES:")) {
    process->kill();
    return failed(fmt::format("Windows voices didn't start: {} {}", first ? "<nil>" : first.error().message, line));
  }
  auto voices = parseVoicesLine(line);
  std::string names;
  for (const auto& v : voices) names += (names.empty() ? "" : " ") + v.name + "|" + v.gender;
  {
    std::lock_guard list(s.listMutex);
    s.voices = std::move(voices);
    s.listed = true;
  }
  logf("Windows voices: [{}]", names);
  s.process = std::move(process);
  s.failures = 0;
  return {};
}

// The voice list; only before any start has given one is the helper started for it, and then not while
// another task holds the helper (a line being spoken started it already).
std::vector<SapiVoice> knownVoices() {
  auto& s = state();
  {
    std::lock_guard list(s.listMutex);
    if (s.listed) return s.voices;
  }
  std::unique_lock lock(s.mutex, std::try_to_lock);
  if (lock.owns_lock()) (void)startLocked(s);
  std::lock_guard list(s.listMutex);
  return s.voices;
}

}  // namespace

SapiLimits& sapiLimits() { return part<SapiLimits>(); }

ParsedVoiceSpec parseVoiceSpec(std::string_view spec) {
  ParsedVoiceSpec out;
  auto at = spec.find('@');
  out.name = std::string(trimSpace(spec.substr(0, at)));
  if (at == std::string_view::npos) return out;
  std::string_view rest = spec.substr(at + 1);
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    auto eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    auto key = trimSpace(item.substr(0, eq));
    auto value = trimSpace(item.substr(eq + 1));
    if (key == "rate") {
      int rate = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), rate);
      if (ec == std::errc() && p == value.data() + value.size()) out.rate = rate;
    } else if (key == "pitch" && !value.empty()) {
      out.pitch = std::string(value);
    }
  }
  return out;
}

std::vector<SapiVoice> parseVoicesLine(std::string_view line) {
  std::vector<SapiVoice> voices;
  if (!line.starts_with("VOICES:")) return voices;
  std::string_view rest = line.substr(7);
  while (!rest.empty()) {
    auto semi = rest.find(';');
    auto item = trimSpace(rest.substr(0, semi));
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    auto bar = item.find('|');
    if (bar == std::string_view::npos) continue;
    auto name = item.substr(0, bar);
    if (name.empty()) continue;
    voices.push_back({std::string(name), std::string(item.substr(bar + 1))});
  }
  return voices;
}

std::string sapiRequestLine(std::string_view text, const ParsedVoiceSpec& spec, const std::filesystem::path& out) {
  auto path = out.u8string();  // the path in UTF-8 on every system (string() is the ANSI code page on Windows)
  Json request = {{"t", std::string(text)},
                  {"v", spec.name},
                  {"r", spec.rate},
                  {"p", spec.pitch},
                  {"o", std::string(path.begin(), path.end())}};
  // One line of ASCII whatever the text holds: JSON escapes line feeds and every other character as
  // \uXXXX, so no code page on the helper's side can garble it; invalid UTF-8 is replaced, not refused.
  return request.dump(-1, ' ', true, Json::error_handler_t::replace);
}

Result<void> sapiStart() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return startLocked(s);
}

void sapiStop() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  stopLocked(s);
}

Result<PCM> sapiSpeak(std::string_view text, std::string_view voiceSpec) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  TRY(startLocked(s));
  auto spec = parseVoiceSpec(voiceSpec);
  auto out = platform::systemVoiceFolder() / fmt::format("corvane_tts_{}.wav", s.counter++ % 4);
  if (auto wrote = s.process->writeLine(sapiRequestLine(text, spec, out)); !wrote) {
    stopLocked(s);
    return std::unexpected(wrote.error());
  }
  // The answer is waited for in slices, so that the program's stop ends the wait: a line for a program
  // that stops is never heard, and the helper, whose answer would come late, goes with it.
  const std::stop_token stopping = Program::current().stopToken();
  const auto deadline = std::chrono::steady_clock::now() + sapiLimits().line;
  Result<std::string> reply = fail(std::string(platform::kLineTimedOut));
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    reply = s.process->readLine(std::clamp(left, std::chrono::milliseconds(0), kStopCheck));
    if (reply || reply.error().message != platform::kLineTimedOut || left <= kStopCheck) break;
    if (stopping.stop_requested()) {
      stopLocked(s);
      return fail(std::string(kStopped));
    }
  }
  if (!reply) {
    stopLocked(s);
    return std::unexpected(reply.error());
  }
  if (*reply != "OK") return fail(*reply);
  auto bytes = platform::readWholeFile(out);
  if (!bytes) return fail("can't read " + out.string());
  return parseWAV(*bytes);
}

std::vector<std::string> sapiPoolOf(const std::vector<SapiVoice>& voices, bool male) {
  std::vector<const SapiVoice*> kept;
  for (const auto& v : voices)
    if (sameText(v.gender, male ? "Male" : "Female")) kept.push_back(&v);
  if (kept.empty())
    for (const auto& v : voices) kept.push_back(&v);
  static constexpr std::string_view kMale[] = {"", "@pitch=low", "@rate=1,pitch=x-low", "@rate=-1,pitch=low",
                                               "@rate=1,pitch=medium"};
  static constexpr std::string_view kFemale[] = {"", "@pitch=low", "@rate=1,pitch=x-low", "@rate=-1,pitch=medium",
                                                 "@pitch=high"};
  std::vector<std::string> pool;
  for (const auto* v : kept)
    for (auto suffix : male ? kMale : kFemale) pool.push_back(v->name + std::string(suffix));
  return pool;
}

std::vector<std::string> sapiVoicePool(bool male) { return sapiPoolOf(knownVoices(), male); }

std::vector<SapiVoice> sapiInstalled() { return knownVoices(); }

std::int64_t sapiHelperPid() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.process ? s.process->pid() : 0;
}

}  // namespace corvane::speech
