/*
 * Sends a speech service's request and turns the reply into a body or an error text, with helpers
 * for what surrounds that call. A request passes through engineRequest, which joins the stop
 * tokens, sends, then checks transport, status and size in that order before handing back a body.
 * Callers decode that body with base64Decode and pcmFromRaw. Apart from the timeout held in
 * engineLimits, the helpers share no mutable state.
 */
#include "program/speech/engine_http.h"

#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/base/program.h"
#include "program/base/stops.h"
#include "program/base/text.h"
#include "program/base/timestamp.h"

namespace corvane::speech {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: 'A' gives 0, 'a' 26, '0' 52. The -1 for anything else, '=' included,
// is what makes base64Decode refuse a character.
int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool textual(std::string_view contentType) {
  const std::string type = lowerAscii(contentType);
  return type.starts_with("text/") || type.find("json") != std::string::npos;
}

}  // namespace

EngineLimits& engineLimits() { return part<EngineLimits>(); }

std::string httpStatusError(int status, std::string_view body, std::size_t n) {
  return fmt::format("HTTP {}: {}", status, truncate(body, n));
}

Result<std::string> engineRequest(platform::HttpRequest request, std::string_view key, std::size_t limit) {
  request.maxBody = limit;
  request.timeout = engineLimits().timeout;
  // A voice for a program that is stopping is never heard: the call ends with the stop, so that no
  // speech service holds up the end of the program.
  const EitherStop stop(request.stop, Program::current().stopToken());
  // The joined token replaces the caller's own, and the local stop object lives until the send has
  // returned.
  request.stop = stop.token();
  auto answer = platform::httpSend(request);
  if (!answer) return fail(ai::withoutKey(answer.error().message, key));
  // The key is taken out before the text is cut; a cut through the middle of a key would leave a
  // part that no longer matches.
  if (answer->status < 200 || answer->status > 299)
    return fail(httpStatusError(answer->status, ai::withoutKey(answer->body, key)));
  // A cut answer is never audio to play: its end, and so its length, is unknown.
  if (answer->bodyCut)
    return fail(limit >= (1u << 20) && limit % (1u << 20) == 0
                    ? fmt::format("the speech service's answer is larger than {} MB", limit >> 20)
                    : fmt::format("the speech service's answer is larger than {} bytes", limit));
  // Voice lists, clone answers and the reasons an engine gives are kept and shown; audio is left alone,
  // since a replacement would shift its samples.
  if (textual(answer->header("Content-Type"))) return ai::withoutKey(answer->body, key);
  return std::move(answer->body);
}

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 63];
  }
  // One or two bytes may remain, and '=' fills the group: "M" (0x4D) gives the values 19 and 16,
  // so "TQ==".
  std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t v = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  auto illegal = [](std::size_t at) { return fail(fmt::format("illegal base64 data at input byte {}", at)); };
  // The position reported is the start of the incomplete group: 10 characters give byte 8.
  if (text.size() % 4 != 0) return illegal(text.size() - text.size() % 4);
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      bool last = i + 4 == text.size();
      // Padding counts only at the end of the last group: "TQ==" passes, while "TQ=A" fails at
      // byte 2 because its '=' is followed by a letter.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0 || (v[k] = valueOf(c)) < 0) return illegal(i + k);
    }
    std::uint32_t n =
        std::uint32_t(v[0]) << 18 | std::uint32_t(v[1]) << 12 | std::uint32_t(v[2]) << 6 | std::uint32_t(v[3]);
    out += static_cast<char>(n >> 16);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(n & 0xff);
  }
  return out;
}

// Bytes 0x34 0x12 become 0x1234. The casts to unsigned char keep a low byte above 0x7F from
// sign-extending over the high one.
PCM pcmFromRaw(std::string_view bytes, int rate) {
  PCM pcm;
  pcm.Rate = rate;
  pcm.Data.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < pcm.Data.size(); ++i)
    pcm.Data[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                            static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return pcm;
}

// Works byte by byte, so "a b/é" in UTF-8 becomes "a%20b%2F%C3%A9"; an escaped slash cannot start
// another segment.
std::string escapePathSegment(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

// Model carries the new voice's name here, not a speech model.
ai::AICall voiceCloneCall(std::string provider, std::string name, std::string input) {
  ai::AICall call;
  call.Time = timeNow();
  call.Kind = "tts";
  call.Role = "voice_clone";
  call.Provider = std::move(provider);
  call.Model = std::move(name);
  call.Input = std::move(input);
  return call;
}

}  // namespace corvane::speech
