/*
 * Turns a mod's callback address into a template function that answers by HTTP POST and reuses
 * each answer for a short time. The returned function holds one shared state, so its copies use
 * the same cache and mutex. A call turns its arguments into JSON text, looks that text up, and
 * only on a miss sends the request, checks the reply and keeps its value. The mutex covers cache
 * access alone, so a slow callback does not block renders that find their answer kept. The address
 * test is separate: a call does not repeat it.
 */
#include "program/templates/decorators_url.h"

#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "platform/http_client.h"
#include "program/base/clock.h"
#include "program/base/own_server.h"
#include "program/templates/decorators.h"

namespace corvane::templates {

namespace {

// Kept entries older than the cache time are dropped once the cache holds this many.
constexpr std::size_t kPruneAbove = 256;
constexpr std::size_t kMaxReplyBytes = 1u << 20;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (jsondetail::foldAscii(text[i]) != prefix[i]) return false;
  return true;
}

struct CallbackState {
  std::string name;
  std::string url;
  struct Kept {
    Value value;
    SteadyTime received;
  };
  std::mutex mutex;  // guards kept
  std::map<std::string, Kept, std::less<>> kept;

  std::optional<Value> fresh(const std::string& key) {
    std::lock_guard lock(mutex);
    auto it = kept.find(key);
    // An entry aged exactly 1000 ms already counts as a miss; it stays in the map until keep
    // replaces or prunes it.
    if (it == kept.end() || clock().steadyNow() - it->second.received >= kCallbackCacheTime) return std::nullopt;
    return it->second.value;
  }

  void keep(std::string key, Value value) {
    std::lock_guard lock(mutex);
    SteadyTime now = clock().steadyNow();
    // Not a hard limit: with 256 entries all younger than a second nothing is dropped and the map
    // grows to 257.
    if (kept.size() >= kPruneAbove)
      std::erase_if(kept, [&](const auto& entry) { return now - entry.second.received >= kCallbackCacheTime; });
    kept.insert_or_assign(std::move(key), Kept{std::move(value), now});
  }

  Result<Value> call(const List& args) {
    std::string key;
    // The same text serves as cache key and as "args" in the body, so it is made before both.
    if (!appendJson(key, Value::list(args))) return fail("the arguments hold a number that JSON cannot carry");
    if (auto value = fresh(key)) return *value;
    // Checked at every call: the registration may have come before the server had its port.
    if (callsOwnServer(url)) return fail(std::string(kOwnServerCallback));

    std::string body = "{\"decorator\":";
    appendJson(body, Value::string(name));
    body += ",\"args\":";
    body += key;
    body += '}';
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::move(body);
    request.timeout = kCallbackTimeout;
    request.maxBody = kMaxReplyBytes;
    auto response = platform::httpSend(request);
    if (!response) return std::unexpected(response.error());
    if (response->bodyCut) return fail(fmt::format("{}: the reply is too long", platform::urlForMessages(url)));
    // With exceptions off, unreadable text gives a discarded value, which the object test below
    // also refuses.
    Json reply = Json::parse(response->body, nullptr, false);
    if (!reply.is_object())
      return fail(fmt::format("{}: the reply is not a JSON object", platform::urlForMessages(url)));
    Value value;
    // An object without "value" gives none, and that is kept like any other answer.
    if (auto it = reply.find("value"); it != reply.end()) value = jValue(*it);
    keep(std::move(key), value);
    return value;
  }
};

}  // namespace

bool isLocalCallback(std::string_view url) {
  if (!startsWithNoCase(url, "http://")) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\\' || c == 0x7F) return false;
  std::string_view rest = url.substr(7);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    if (port.size() > 5) return false;
    for (char c : port)
      if (c < '0' || c > '9') return false;
  }
  return host == "127.0.0.1" || host == "localhost";
}

TemplateFunction callbackFunction(std::string name, std::string url) {
  auto state = std::make_shared<CallbackState>();
  state->name = std::move(name);
  state->url = std::move(url);
  return [state](const List& args) { return state->call(args); };
}

}  // namespace corvane::templates
