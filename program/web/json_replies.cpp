#include "program/web/json_replies.h"

#include <sstream>

#include "program/base/text.h"

namespace corvane::web {
namespace {

constexpr std::string_view kBullets = "\u2022\u2022\u2022\u2022";

void setJsonHeaders(Reply& reply) {
  reply.setHeader("Content-Type", "application/json");
  reply.setHeader("Cache-Control", "no-store");
}

}  // namespace

std::string jsonReplyText(const Json& value) {
  if (value.is_null()) return "[]\n";
  std::string text = dumpJson(value);
  std::string out;
  out.reserve(text.size() + 1);
  // These bytes occur in JSON text only inside strings, so escaping them everywhere is exact.
  for (char c : text) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  out += '\n';
  return out;
}

void writeJSON(Reply& reply, const Json& value) {
  setJsonHeaders(reply);
  reply.write(jsonReplyText(value));
}

Result<Json> readJSONValue(Request& request) {
  auto body = request.readBody(kJsonBodyLimit);
  if (!body) return std::unexpected(body.error());
  if (trimSpace(*body).empty()) return corvane::fail(std::string(kEmptyBody));
  // The first value only, and never deeper than the parser's nesting limit.
  return parseJsonText(*body, TextAfter::Ignored);
}

void fail(Reply& reply, int status, std::string_view message) {
  reply.clearBody();
  reply.setStatus(status);
  Json body = Json::object();
  body["error"] = message;
  writeJSON(reply, body);
}

void notAvailable(Reply& reply, std::string_view feature) {
  fail(reply, 501, std::string(feature) + " isn't available in this build");
}

void failBody(Reply& reply, const Error& error) {
  if (error.message == kBodyTooLarge) return fail(reply, 413, "request body too large");
  fail(reply, 400, error.message == kEmptyBody ? std::string("the body is empty") : error.message);
}

std::string mask(std::string_view secret) {
  std::string_view s = trimSpace(secret);
  if (s.empty()) return {};
  if (s.size() > 8) return std::string(kBullets) + std::string(s.substr(s.size() - 4));
  return std::string(kBullets);
}

bool isMasked(std::string_view submitted) { return submitted.find(kBullets) != std::string_view::npos; }

}  // namespace corvane::web
