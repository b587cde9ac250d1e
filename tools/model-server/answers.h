#pragma once
// What the model test server answers to one request: pure functions from the request, the matching
// rule and the script to a response, so the wire formats are testable without sockets.
#include <string>
#include <vector>

#include "tools/model-server/model_server.h"

namespace corvane::tools {

struct Answer {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int delayMs = 0;
  bool drop = false;
  std::string hold;  // the answer waits until the test releases this name (empty: no hold)
};

// The kind of API a request is for ("chat", "ollama_tags", ...), or empty when none is recognised.
std::string apiOf(std::string_view method, std::string_view path);

// Whether rule matches the request (the "times" budget is the caller's to check).
bool ruleMatches(const Json& rule, const RecordedRequest& request);

class VoiceAccount;

// The answer to the request; rule is null when no rule matched. The speech services' account calls
// keep their voices in account (one for the call alone when null).
Answer answerFor(const RecordedRequest& request, const Json& rule, const Json& script, VoiceAccount* account = nullptr);

// A deterministic unit vector for text (embeddings).
std::vector<double> embeddingOf(std::string_view text, int dims);

}  // namespace corvane::tools
