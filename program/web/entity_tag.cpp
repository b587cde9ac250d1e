/*
 * Gives JSON answers a version tag made from their bytes, and works out what changed between two
 * versions, so that a polling client gets a 304, a patch or the whole answer. A wrapped handler
 * runs in full first; its finished body is then hashed and compared with the tag the client sent.
 * answerChanges makes its own tag, looks for the version the client holds, keeps the current one
 * and then writes the reply. It sets the ETag header itself, which makes the wrapper leave such a
 * reply alone. The kept versions are shared between threads under a mutex.
 */
#include "program/web/entity_tag.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

// Escapes one key for a JSON pointer: "a/b~c" becomes "a~1b~0c". Going character by character
// keeps the "~" written for a slash from being escaped again.
std::string pointerStep(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

Json patchOp(const char* op, const std::string& path) { return Json{{"op", op}, {"path", path}}; }

// Appends to out the operations that turn from into to, descending only where the two differ. They
// must be applied in order, since each path refers to the value as the earlier operations left it.
void changesInto(const Json& from, const Json& to, const std::string& path, Json& out) {
  if (from == to) return;
  auto whole = [&] {
    Json op = patchOp("replace", path);
    op["value"] = to;
    out.push_back(std::move(op));
  };
  // Gathered apart from out, so they can still be dropped for one replacement. For {"a":1,"b":2}
  // to {"a":3} the two operations take 68 bytes against a limit of 7 + 0 + 32 = 39, so the whole
  // object is sent. A single operation is never weighed this way.
  Json inner = Json::array();
  if (from.is_object() && to.is_object()) {
    for (auto it = to.begin(); it != to.end(); ++it)
      if (!from.contains(it.key())) return whole();
    for (auto it = from.begin(); it != from.end(); ++it) {
      std::string at = path + '/' + pointerStep(it.key());
      auto there = to.find(it.key());
      if (there == to.end()) inner.push_back(patchOp("remove", at));
      else changesInto(it.value(), *there, at, inner);
    }
  } else if (from.is_array() && to.is_array()) {
    // Elements are paired by position, not by content, so a row inserted at the front makes the
    // later positions differ too.
    std::size_t common = std::min(from.size(), to.size());
    for (std::size_t i = 0; i < common; ++i) changesInto(from[i], to[i], path + '/' + std::to_string(i), inner);
    // From the end, so that each index still names the element meant.
    for (std::size_t i = from.size(); i-- > common;) inner.push_back(patchOp("remove", path + '/' + std::to_string(i)));
    for (std::size_t i = common; i < to.size(); ++i) {
      Json op = patchOp("add", path + "/-");
      op["value"] = to[i];
      inner.push_back(std::move(op));
    }
  } else {
    return whole();
  }
  // A list whose rows all moved up one (a new call at the top) changes in every row: shorter sent whole.
  if (inner.size() > 1 && dumpJson(inner).size() > dumpJson(to).size() + path.size() + 32) return whole();
  for (auto& op : inner) out.push_back(std::move(op));
}

}  // namespace

std::string entityTag(std::string_view prefix, std::uint64_t hash) {
  // Sixteen digits and the closing zero byte. The hash is padded with zeros, so 255 with prefix
  // "b" gives "b-00000000000000ff", and the quotes are part of the tag.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  std::string out = "\"";
  out += prefix;
  out += '-';
  out += hex;
  out += '"';
  return out;
}

// The library's string hash: the same in every run, and several times the speed of FNV on big bodies.
std::string bodyTag(std::string_view body) { return entityTag("b", std::hash<std::string_view>{}(body)); }

bool tagMatches(std::string_view ifNoneMatch, std::string_view tag) {
  while (!ifNoneMatch.empty()) {
    auto comma = ifNoneMatch.find(',');
    auto one = ifNoneMatch.substr(0, comma);
    while (!one.empty() && (one.front() == ' ' || one.front() == '\t')) one.remove_prefix(1);
    while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.remove_suffix(1);
    // Drops the weak mark from the client's tag only, so tag itself must be passed without one.
    if (one.starts_with("W/")) one.remove_prefix(2);
    if (one == "*" || one == tag) return true;
    if (comma == std::string_view::npos) break;
    ifNoneMatch.remove_prefix(comma + 1);
  }
  return false;
}

Handler unchangedAsNotModified(Handler next) {
  return [next = std::move(next)](Request& request, Reply& reply) {
    next(request, reply);
    // A streamed reply has partly left already, so its status and body can no longer be changed.
    if (request.method != "GET" || reply.status() != 200 || reply.flushed() || reply.headers().has("ETag")) return;
    if (!reply.header("Content-Type").starts_with("application/json")) return;
    std::string tag = bodyTag(reply.body());
    // Set before the comparison, so that the 200 and the 304 both carry the tag.
    reply.setHeader("ETag", tag);
    std::string held = request.header("If-None-Match");
    if (held.empty() || !tagMatches(held, tag)) return;
    reply.setStatus(304);
    reply.clearBody();
  };
}

Json jsonChanges(const Json& from, const Json& to) {
  Json out = Json::array();
  changesInto(from, to, "", out);
  return out;
}

void AnswerVersions::remember(const std::string& tag, const Json& answer) {
  {
    // A first look, which spares copying a large answer that is already kept.
    std::lock_guard lock(mutex_);
    if (std::ranges::any_of(versions_, [&](const auto& v) { return v->tag == tag; })) return;
  }
  // The copy is made without the lock, so other threads are not held up by it. Another thread may
  // add the same tag meanwhile, hence the second look below.
  auto kept = std::make_shared<const Version>(Version{tag, answer});
  std::lock_guard lock(mutex_);
  if (std::ranges::any_of(versions_, [&](const auto& v) { return v->tag == tag; })) return;
  versions_.push_back(std::move(kept));
  while (versions_.size() > kept_) versions_.pop_front();
}

std::shared_ptr<const AnswerVersions::Version> AnswerVersions::find(std::string_view ifNoneMatch) const {
  std::lock_guard lock(mutex_);
  // The shared pointer returned keeps the version alive even if remember drops it from the list
  // right afterwards.
  for (auto it = versions_.rbegin(); it != versions_.rend(); ++it)
    if (tagMatches(ifNoneMatch, (*it)->tag)) return *it;
  return nullptr;
}

void answerChanges(Request& request, Reply& reply, const Json& answer, AnswerVersions& versions) {
  std::string text = jsonReplyText(answer);
  std::string tag = bodyTag(text);
  std::string held = request.header("If-None-Match");
  if (!held.empty() && tagMatches(held, tag)) {
    reply.setStatus(304);
    reply.setHeader("ETag", tag);
    return;
  }
  std::shared_ptr<const AnswerVersions::Version> base;
  // Must come before remember, which may push out the oldest kept version, possibly the very one
  // this client holds.
  if (!held.empty()) base = versions.find(held);
  versions.remember(tag, answer);
  // The tag contains quotes, so it goes through dump to be escaped.
  std::string out = "{\"etag\":" + Json(tag).dump();
  if (base) {
    out += ",\"full\":false,\"base\":" + Json(base->tag).dump() + ",\"changes\":";
    out += jsonReplyText(jsonChanges(base->answer, answer));
    out.pop_back();  // jsonReplyText's line feed
  } else {
    out += ",\"full\":true,\"answer\":";
    // Takes off the line feed that ends the text. The tag was made above with it included, as the
    // plain form's tag is.
    text.pop_back();
    out += text;
  }
  out += "}\n";
  writeJSONText(reply, std::move(out));
  reply.setHeader("ETag", tag);
}

}  // namespace corvane::web
