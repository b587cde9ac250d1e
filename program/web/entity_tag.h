#pragma once
// Entity tags: a reply's version, so that a client polling it is told "304, nothing changed" without
// the body when it sends the tag of the version it holds (If-None-Match). A route may also offer what
// changed since a version the client holds (answerChanges), for answers that change a little at a time.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "program/base/jsonfields.h"
#include "program/web/http.h"

namespace corvane::web {

// The tag for a version hash: "\"<prefix>-<16 hex digits>\"".
std::string entityTag(std::string_view prefix, std::uint64_t hash);

// The tag of a JSON reply's body: "\"b-<hex>\"", the same for the same bytes in every run.
std::string bodyTag(std::string_view body);

// Whether an If-None-Match value names the tag (a list of tags, weak ones and "*" included).
bool tagMatches(std::string_view ifNoneMatch, std::string_view tag);

// Tags every 200 JSON answer to a GET with its body's hash, and answers 304 with no body to a GET that
// holds that tag; a reply that set its own tag, or streamed, is left as it is.
Handler unchangedAsNotModified(Handler next);

// The JSON Patch (RFC 6902) that makes `from` into `to`: "replace", "remove" and "add" (at the end of a
// list, "/-") operations addressed by JSON pointer (RFC 6901). An object that gained keys is replaced
// whole, so that a copy patched with it keeps the answer's order of keys; a value whose changes would
// be longer than the value itself is replaced whole too. Empty when the two are equal.
Json jsonChanges(const Json& from, const Json& to);

// The last few versions of one answer that a route handed out, by tag, for answerChanges. Any thread.
class AnswerVersions {
 public:
  struct Version {
    std::string tag;
    Json answer;
  };
  explicit AnswerVersions(std::size_t kept = 4) : kept_(kept) {}
  // Keeps the answer as the version tag (once per tag), dropping the oldest beyond the few kept.
  void remember(const std::string& tag, const Json& answer);
  // The newest kept version that the If-None-Match value names; none when no kept one is named.
  std::shared_ptr<const Version> find(std::string_view ifNoneMatch) const;

 private:
  std::size_t kept_;
  mutable std::mutex mutex_;  // guards versions_
  std::deque<std::shared_ptr<const Version>> versions_;
};

// The ?changes=1 form of a polled answer, the version tag being the plain form's (bodyTag of the same
// answer): 304 with no body for a client that holds the current version; the changes since a version
// kept in versions that the client names, {"etag", "full": false, "base", "changes": [JSON Patch]}; else
// the whole, {"etag", "full": true, "answer"}. The ETag header is the current version's.
void answerChanges(Request& request, Reply& reply, const Json& answer, AnswerVersions& versions);

}  // namespace corvane::web
