#pragma once
// The AI call log: every call to an outside model service is recorded once, when it ends. The record
// feeds the in-memory list (last 4,000), the per-provider counters, the daily file
// logs/ai_calls-<date>.jsonl, the session logs and the dashboard stream.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/ai/messages.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"

namespace corvane::ai {

inline constexpr std::size_t kCallsKept = 4000;
inline constexpr std::size_t kCallsReadAtStart = 1000;
// A text of a record (what was sent, the answer, the error, each message) longer than this many
// characters keeps only its beginning and its full length, so that a runaway text cannot fill the
// memory and the log files.
inline constexpr std::size_t kLongestCallText = 64 * 1024;
// The length in characters a record's text had before it was cut (its own length when it was not).
std::size_t fullLength(std::string_view text);

struct AICall {
  std::int64_t ID = 0;
  corvane::Time Time;  // when the call started
  std::string Kind;    // "chat", "decision", "embedding", "tts", "stt"
  std::string Role;
  std::string Provider;
  std::string Model;
  std::string URL;  // empty when the call failed before a request was built
  std::vector<Msg> Request;
  std::string Input;
  std::string Response;
  std::string Error;  // a call failed exactly when this is not empty
  int Status = 0;     // 0 when no answer came
  std::int64_t LatencyMS = 0;
  int PromptTok = 0;
  int OutTok = 0;
  int CachedTok = 0;
  double Cost = 0;
  std::string Who;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &AICall::ID),
                      field("time", &AICall::Time),
                      field("kind", &AICall::Kind),
                      field("role", &AICall::Role),
                      field("provider", &AICall::Provider),
                      field("model", &AICall::Model),
                      field("url", &AICall::URL),
                      field("request", &AICall::Request, Omit::Empty),
                      field("input", &AICall::Input, Omit::Empty),
                      field("response", &AICall::Response),
                      field("error", &AICall::Error, Omit::Empty),
                      field("status", &AICall::Status),
                      field("latency_ms", &AICall::LatencyMS),
                      field("prompt_tokens", &AICall::PromptTok),
                      field("completion_tokens", &AICall::OutTok),
                      field("cached_tokens", &AICall::CachedTok),
                      field("cost", &AICall::Cost, Omit::Empty),
                      field("who", &AICall::Who, Omit::Empty)};
  }
};

struct ProviderStats {
  int Calls = 0;
  int Errors = 0;
  std::string LastUsed;  // "15:04:05", local time of the start of the last call
  std::int64_t TotalMS = 0;
  int PromptTok = 0;
  int OutTok = 0;
  int CachedTok = 0;
  double Cost = 0;
  std::map<std::string, int> Models;

  static constexpr auto jsonFields() {
    return std::tuple{field("calls", &ProviderStats::Calls),
                      field("errors", &ProviderStats::Errors),
                      field("last_used", &ProviderStats::LastUsed),
                      field("total_ms", &ProviderStats::TotalMS),
                      field("prompt_tokens", &ProviderStats::PromptTok),
                      field("completion_tokens", &ProviderStats::OutTok),
                      field("cached_tokens", &ProviderStats::CachedTok),
                      field("cost", &ProviderStats::Cost),
                      field("models", &ProviderStats::Models)};
  }
};

using CallPtr = std::shared_ptr<const AICall>;

// Opens today's file in the program folder's "logs" and reads the calls already in it. Called once at
// start by the loader; never fails (a file that cannot be opened or read costs the file only).
void initCallLog();
// The same for a given logs folder. Replaces all state: list, counters, statistics, file (tests).
void initCallLog(const std::filesystem::path& logsFolder);

// Records a finished call (its ID is given here) and returns that id. Any task; never blocks on the
// network; the caller must not change the call afterwards.
std::int64_t recordCall(AICall call);

// The recent calls, oldest first (the records are shared, not copied).
std::vector<CallPtr> listCalls();
// Per provider id, counted since start.
std::map<std::string, ProviderStats> providerStats();
// The id of the last call recorded for the speaker text since start; 0 when none.
std::int64_t lastCallFor(std::string_view who);

// The daily file name for a local date ("ai_calls-2026-12-17.jsonl").
std::string callLogFileName(SystemTime startedAt);

}  // namespace corvane::ai
