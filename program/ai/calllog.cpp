#include "program/ai/calllog.h"

#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "platform/localtime.h"
#include "program/sessionlog/doclog.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane::ai {
namespace {

constexpr std::size_t kLongestLine = 8u << 20;

// The call log of a program (a part).
struct CallLog {
  std::mutex mutex;  // guards every field below, and the writes to file
  std::deque<CallPtr> calls;
  std::int64_t lastID = 0;
  std::unordered_map<std::string, std::int64_t> lastByWho;
  std::map<std::string, ProviderStats> stats;
  std::FILE* file = nullptr;

  ~CallLog() {
    if (file) std::fclose(file);
  }
};

CallLog& callLog() { return part<CallLog>(); }

std::string twoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

std::string clockOf(SystemTime t) {
  std::tm tm = platform::localTime(std::chrono::system_clock::to_time_t(t));
  return twoDigits(tm.tm_hour) + ":" + twoDigits(tm.tm_min) + ":" + twoDigits(tm.tm_sec);
}

}  // namespace

std::string formatLocalTime(SystemTime t) {
  using namespace std::chrono;
  auto secs = floor<seconds>(t);
  auto nanos = duration_cast<nanoseconds>(t - secs).count();
  std::time_t tt = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
  std::tm tm = platform::localTime(tt);
  long offset = platform::utcOffsetSeconds(tt);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buffer;
  if (nanos > 0) {
    std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(nanos));
    std::string fraction = buffer;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  long a = offset < 0 ? -offset : offset;
  std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", sign, a / 3600, (a / 60) % 60);
  return out + buffer;
}

std::optional<SystemTime> parseLocalTime(std::string_view s) {
  using namespace std::chrono;
  auto number = [&](std::size_t at, std::size_t n) -> int {
    if (at + n > s.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  int Y = number(0, 4), M = number(5, 2), D = number(8, 2), h = number(11, 2), m = number(14, 2), sec = number(17, 2);
  if (Y < 0 || M < 1 || M > 12 || D < 1 || D > 31 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 60)
    return std::nullopt;
  std::size_t i = 19;
  long long nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (digits < 9) nanos = nanos * 10 + (s[i] - '0'), ++digits;
      ++i;
    }
    if (digits == 0) return std::nullopt;
    while (digits < 9) nanos *= 10, ++digits;
  }
  long offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh = number(i + 1, 2), om = number(i + 4, 2);
    if (oh < 0 || om < 0 || i + 3 >= s.size() || s[i + 3] != ':') return std::nullopt;
    offset = (oh * 3600L + om * 60L) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  year_month_day ymd{year(Y), month(static_cast<unsigned>(M)), day(static_cast<unsigned>(D))};
  if (!ymd.ok()) return std::nullopt;
  auto t = sys_days(ymd) + hours(h) + minutes(m) + seconds(sec) + nanoseconds(nanos) - seconds(offset);
  return time_point_cast<SystemTime::duration>(t);
}

void to_json(Json& j, const LocalTime& t) { j = formatLocalTime(t.at); }

void from_json(const Json& j, LocalTime& t) {
  if (!j.is_string()) throw std::invalid_argument("time is not a text");
  auto parsed = parseLocalTime(j.get<std::string>());
  if (!parsed) throw std::invalid_argument("time is not an RFC 3339 date-time");
  t.at = *parsed;
}

std::string callLogFileName(SystemTime startedAt) {
  std::tm tm = platform::localTime(std::chrono::system_clock::to_time_t(startedAt));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "ai_calls-%04d-%02d-%02d.jsonl", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buffer;
}

void initCallLog() { initCallLog(programFolder() / "logs"); }

void initCallLog(const std::filesystem::path& logsFolder) {
  auto path = logsFolder / callLogFileName(clock().now());
  std::error_code ec;
  std::filesystem::create_directories(logsFolder, ec);
  std::FILE* file = std::fopen(path.string().c_str(), "ab");
  if (file) std::setvbuf(file, nullptr, _IONBF, 0);  // each call is one write of its own

  std::deque<CallPtr> calls;
  std::int64_t lastID = 0;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (end - start > kLongestLine) break;  // a runaway line ends the reading; what came before stays
      std::string_view line(text.data() + start, end - start);
      start = end + 1;
      if (trimSpace(line).empty()) continue;
      Json j = Json::parse(line, nullptr, false);
      if (j.is_discarded() || !j.is_object()) continue;
      AICall call;
      if (!decodeInto(j, call)) continue;
      lastID = std::max(lastID, call.ID);
      calls.push_back(std::make_shared<const AICall>(std::move(call)));
    }
    while (calls.size() > kCallsReadAtStart) calls.pop_front();
  }

  auto& log = callLog();
  std::lock_guard lock(log.mutex);
  if (log.file) std::fclose(log.file);
  log.file = file;
  log.calls = std::move(calls);
  log.lastID = lastID;
  log.lastByWho.clear();
  log.stats.clear();
}

std::int64_t recordCall(AICall call) {
  auto& log = callLog();
  CallPtr shared;
  Json json;
  {
    std::lock_guard lock(log.mutex);
    call.ID = ++log.lastID;
    if (!call.Who.empty()) log.lastByWho[call.Who] = call.ID;
    shared = std::make_shared<const AICall>(std::move(call));
    log.calls.push_back(shared);
    while (log.calls.size() > kCallsKept) log.calls.pop_front();

    auto& s = log.stats[shared->Provider];
    ++s.Calls;
    if (!shared->Error.empty()) ++s.Errors;
    s.LastUsed = clockOf(shared->Time.at);
    s.TotalMS += shared->LatencyMS;
    s.PromptTok += shared->PromptTok;
    s.OutTok += shared->OutTok;
    s.CachedTok += shared->CachedTok;
    s.Cost += shared->Cost;
    ++s.Models[shared->Model];

    json = toJson(*shared);
    if (log.file) {
      std::string line = dumpJson(json) + "\n";
      std::fwrite(line.data(), 1, line.size(), log.file);  // a failed write costs the file line only
    }
  }
  docJSON(json);
  std::string outcome = shared->Error.empty() ? shared->Response : "ERROR " + shared->Error;
  docWrite("ai:" + shared->Role, fmt::format("{} {} {}ms -> {}", shared->Provider, shared->Model,
                                              shared->LatencyMS, truncate(outcome, 300)));
  broadcast("call", json);
  return shared->ID;
}

std::vector<CallPtr> listCalls() {
  auto& log = callLog();
  std::lock_guard lock(log.mutex);
  return {log.calls.begin(), log.calls.end()};
}

std::map<std::string, ProviderStats> providerStats() {
  auto& log = callLog();
  std::lock_guard lock(log.mutex);
  return log.stats;
}

std::int64_t lastCallFor(std::string_view who) {
  auto& log = callLog();
  std::lock_guard lock(log.mutex);
  auto it = log.lastByWho.find(std::string(who));
  return it == log.lastByWho.end() ? 0 : it->second;
}

}  // namespace corvane::ai
