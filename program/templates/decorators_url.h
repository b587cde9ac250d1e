#pragma once
// Url-mode template functions: a mod's callback on this PC, asked by HTTP POST, with a short reply cache.
#include <string>
#include <string_view>

#include "program/templates/jinja_eval.h"

namespace corvane::templates {

// Whether url is an http URL on 127.0.0.1 or localhost (any port and path). URLs with user names, blanks,
// control characters or backslashes are refused: HTTP clients disagree on where such URLs lead.
bool isLocalCallback(std::string_view url);

// The function of one url-mode registration: POSTs {"decorator": name, "args": [...]} to url with a
// time-out of kCallbackTimeout and gives the reply's "value". Replies are reused for kCallbackCacheTime
// per argument list; failures are not kept. The cache belongs to this one function.
TemplateFunction callbackFunction(std::string name, std::string url);

}  // namespace corvane::templates
