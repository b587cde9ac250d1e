#pragma once
// Entity tags: a reply's version, so that a client polling it is told "304, nothing changed" without
// the body when it sends the tag of the version it holds (If-None-Match).
#include <cstdint>
#include <string>
#include <string_view>

#include "program/web/http.h"

namespace corvane::web {

// The tag for a version hash: "\"<prefix>-<16 hex digits>\"".
std::string entityTag(std::string_view prefix, std::uint64_t hash);

// Whether an If-None-Match value names the tag (a list of tags, weak ones and "*" included).
bool tagMatches(std::string_view ifNoneMatch, std::string_view tag);

// Tags every 200 JSON answer to a GET with its body's hash, and answers 304 with no body to a GET that
// holds that tag; a reply that set its own tag, or streamed, is left as it is.
Handler unchangedAsNotModified(Handler next);

}  // namespace corvane::web
