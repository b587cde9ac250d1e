/*
 * Keeps finished model calls in one mutex-guarded part of the program and passes each on to
 * several outputs. initCallLog fills that state from today's file; recordCall then shortens the
 * texts, gives the id and updates list, counters and file under the lock. The session logs and the
 * broadcast get the same record once the lock is released. The query functions hand back copies
 * taken under the lock, so callers work on them without holding it. fullLength parses the marker
 * that cutLong writes, so the wording in both must stay the same.
 */
#include "program/ai/calllog.h"

#include <charconv>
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

// In bytes: 8u << 20 is 8,388,608, the longest line initCallLog will parse.
constexpr std::size_t kLongestLine = 8u << 20;

// The call log of a program (a part).
struct CallLog {
  std::mutex mutex;  // guards every field below, and the writes to file
  // Oldest first. The records are const and shared, so one handed out by listCalls stays valid
  // after it is dropped from the front here.
  std::deque<CallPtr> calls;
  // The highest id read from the file or given so far; the next call gets this plus one, so a
  // restart on the same day continues the numbering.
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

// A text longer than kLongestCallText characters keeps its beginning and says how long it was.
void cutLong(std::string& text) {
  // The limit counts characters, not bytes, so a text with many multi-byte characters may be well
  // over 65,536 bytes and still stay whole.
  std::size_t length = codePoints(text);
  if (length <= kLongestCallText) return;
  std::size_t at = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted. The
  // loop stops at the start of the first character over the limit and never splits one: with a
  // limit of 2, "aéb" would be cut at byte 3, after the two bytes of "é".
  for (std::size_t seen = 0; at < text.size(); ++at)
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == kLongestCallText) break;
  text.resize(at);
  text += fmt::format("\u2026 [cut: {} characters in all]", length);
}

void cutLongTexts(AICall& call) {
  cutLong(call.Input);
  cutLong(call.Response);
  cutLong(call.Error);
  for (auto& message : call.Request) {
    if (auto* text = message.Content.text()) cutLong(*text);
    if (auto* parts = message.Content.parts())
      for (auto& part : *parts) cutLong(part.Text);
  }
}

}  // namespace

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
  // Append mode keeps the lines an earlier run wrote today. On failure the pointer stays null, and
  // recordCall then skips the file while the other outputs go on.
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
      // A last line without a newline is still tried as a record; if it was only half written it
      // fails to parse and is skipped.
      if (end == std::string::npos) end = text.size();
      if (end - start > kLongestLine) break;  // a runaway line ends the reading; what came before stays
      std::string_view line(text.data() + start, end - start);
      start = end + 1;
      if (trimSpace(line).empty()) continue;
      Json j = parseJsonText(line).value_or(Json(Json::value_t::discarded));  // too deep a line reads as no JSON
      if (j.is_discarded() || !j.is_object()) continue;
      AICall call;
      if (!decodeInto(j, call)) continue;
      // Taken from each decoded line, before the list is shortened to kCallsReadAtStart, and as a
      // maximum, so the result does not depend on the order of the lines.
      lastID = std::max(lastID, call.ID);
      calls.push_back(std::make_shared<const AICall>(std::move(call)));
    }
    while (calls.size() > kCallsReadAtStart) calls.pop_front();
  }

  auto& log = callLog();
  std::lock_guard lock(log.mutex);
  // Swapped under the lock because recordCall writes to log.file while holding it; a writer
  // therefore sees either the old open file or the new one.
  if (log.file) std::fclose(log.file);
  log.file = file;
  log.calls = std::move(calls);
  log.lastID = lastID;
  // Calls read back from the file appear in the list but not in the counters or in lastCallFor,
  // which cover only what is recorded from here on.
  log.lastByWho.clear();
  log.stats.clear();
}

std::int64_t recordCall(AICall call) {
  auto& log = callLog();
  CallPtr shared;
  Json json;
  std::string line;
  // Done before the lock is taken, so scanning long texts does not hold up other tasks, and before
  // the record is shared, so list, file and broadcast all carry the shortened texts.
  cutLongTexts(call);
  {
    std::lock_guard lock(log.mutex);
    // The id is given under the same lock as the push and the file write, so list and file both
    // follow the order of the ids.
    call.ID = ++log.lastID;
    if (!call.Who.empty()) log.lastByWho[call.Who] = call.ID;
    shared = std::make_shared<const AICall>(std::move(call));
    log.calls.push_back(shared);
    while (log.calls.size() > kCallsKept) log.calls.pop_front();

    auto& s = log.stats[shared->Provider];
    ++s.Calls;
    if (!shared->Error.empty()) ++s.Errors;
    s.LastUsed = clockOf(shared->Time.at());
    s.TotalMS += shared->LatencyMS;
    s.PromptTok += shared->PromptTok;
    s.OutTok += shared->OutTok;
    s.CachedTok += shared->CachedTok;
    s.Cost += shared->Cost;
    ++s.Models[shared->Model];

    json = toJson(*shared);
    // Written once for the call log and the session's AI log: a chat's record carries its whole prompt.
    line = dumpJson(json);
    if (log.file) {
      // The newline belongs to the file alone. It goes out in the same write as the record, and is
      // taken off again because docJSONLine gets the same string.
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), log.file);  // a failed write costs the file line only
      line.pop_back();
    }
  }
  docJSONLine(line);
  std::string outcome = shared->Error.empty() ? shared->Response : "ERROR " + shared->Error;
  docWrite("ai:" + shared->Role,
           fmt::format("{} {} {}ms -> {}", shared->Provider, shared->Model, shared->LatencyMS, truncate(outcome, 300)));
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

std::size_t fullLength(std::string_view text) {
  // The marker cutLong leaves: "… [cut: N characters in all]".
  constexpr std::string_view kHead = "\u2026 [cut: ", kTail = " characters in all]";
  if (text.ends_with(kTail)) {
    // The last head is the one that counts, since the kept beginning of a text may itself contain
    // the same words.
    const auto head = text.rfind(kHead);
    if (head != std::string_view::npos) {
      std::string_view digits = text.substr(head + kHead.size());
      digits.remove_suffix(kTail.size());
      std::size_t n = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // The number counts only if it fills the whole gap between head and tail: "70000" gives
      // 70000, while "70x" falls through to counting the characters of the text as it stands.
      if (error == std::errc() && end == digits.data() + digits.size()) return n;
    }
  }
  return codePoints(text);
}

}  // namespace corvane::ai
