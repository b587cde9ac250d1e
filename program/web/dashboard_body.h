#pragma once
// How the dashboard's routes answer a body they cannot use. Bodies are always read under the JSON
// body cap (readJSON), so an oversized body is refused before it is held whole.
#include "platform/error.h"
#include "program/web/json_replies.h"

namespace corvane::web {

// 413 for a body over the cap, else 400 "bad request".
inline void badBody(Reply& reply, const Error& error) {
  if (error.message == kBodyTooLarge) return failBody(reply, error);
  fail(reply, 400, "bad request");
}

}  // namespace corvane::web
