#pragma once
// What the hosted speech engines share: one POST or GET over the program's HTTP client with the errors
// in the engines' words, base64, and raw samples to PCM.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/http_client.h"
#include "program/ai/calllog.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

inline constexpr std::size_t kSpeechReplyLimit = 64u << 20;

// The limit of one engine request (a part of the program): the HTTP client's 90 s; tests shorten it.
struct EngineLimits {
  std::chrono::milliseconds timeout = platform::kHttpMaxTimeout;
};
EngineLimits& engineLimits();

// Sends the request (engineLimits().timeout; ended early by its own stop or the program's) and answers
// the body of a 2xx reply; any other status gives
// "HTTP <status>: <reply cut to 300 characters>", and an answer longer than limit "the speech
// service's answer is larger than N MB". The key never appears in an error text.
Result<std::string> engineRequest(platform::HttpRequest request, std::string_view key,
                                  std::size_t limit = kSpeechReplyLimit);
// "HTTP %d: %s" with the reply trimmed and cut to n characters.
std::string httpStatusError(int status, std::string_view body, std::size_t n = 300);

// Standard base64 with padding; decoding refuses anything else with "illegal base64 data at input
// byte N".
std::string base64Encode(std::string_view bytes);
Result<std::string> base64Decode(std::string_view text);

// Signed 16-bit little-endian mono samples at rate (an odd trailing byte is dropped).
PCM pcmFromRaw(std::string_view bytes, int rate);

// The text escaped as one URL path segment.
std::string escapePathSegment(std::string_view text);

// The call-log record of a voice clone: the service, the new voice's name and what was sent.
ai::AICall voiceCloneCall(std::string provider, std::string name, std::string input);

}  // namespace corvane::speech
