#pragma once
// The reply, body, error and secret-display helpers that every JSON route of the program uses.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/base/jsonstream.h"
#include "program/web/http.h"

namespace corvane::web {

// The JSON text of value on one line with a line feed; null becomes "[]" so that no route answers null
// where a list is expected; '<', '>' and '&' inside strings are written as \u escapes.
std::string jsonReplyText(const Json& value);

// Sets "Content-Type: application/json" and "Cache-Control: no-store" and writes the body (see
// jsonReplyText). The status stays what the caller set (200 by default).
void writeJSON(Reply& reply, const Json& value);

// Sets writeJSON's headers and writes text, JSON that the caller wrote (with <, > and & escaped).
void writeJSONText(Reply& reply, std::string_view text);
void writeJSONText(Reply& reply, std::string&& text);

// Writes value, or {"ok": true} when there is none.
void ok(Reply& reply);
void ok(Reply& reply, const Json& value);

// Typed values go through their field tables; an empty optional (a null record) is written as null.
template <class T>
requires(!std::is_convertible_v<T, Json> || JsonRecord<T> ||
         jsondetail::IsOptional<T>::value) void writeJSON(Reply& reply, const T& value) {
  if constexpr (jsondetail::IsOptional<T>::value) {
    if (!value) {
      writeJSON(reply, Json::object());  // sets the headers
      reply.clearBody();
      reply.write("null\n");
      return;
    }
  }
  if constexpr (JsonRecord<T> || jsondetail::IsVector<T>::value) {
    // Straight to text: the same bytes as through a document tree, without building one.
    std::string text;
    JsonWriter writer(text, JsonStyle{.escapeHtml = true});
    writeJson(writer, value);
    text += '\n';
    writeJSONText(reply, std::move(text));
  } else {
    writeJSON(reply, toJson(value));
  }
}

// The error of readJSON for an empty body.
inline constexpr std::string_view kEmptyBody = "EOF";

// Reads the body (at most its route's bodyLimit, else kJsonBodyLimit) as one JSON value; text after the
// first value is ignored. Errors: end of input (kEmptyBody) for an empty body, a syntax error,
// kBodyTooLarge.
Result<Json> readJSONValue(Request& request);

// Decodes the body onto target: keys match a field exactly, else in any mix of case; unknown keys are
// ignored; fields the body lacks keep their values. Errors as readJSONValue, or the first type error.
template <class T>
Result<void> readJSON(Request& request, T& target) {
  auto value = readJSONValue(request);
  if (!value) return std::unexpected(value.error());
  return decodeInto(*value, target);
}

// The error form of the JSON routes: status and {"error": message}, with writeJSON's headers. The
// message names no folder of the computer (see withoutFolders).
void fail(Reply& reply, int status, std::string_view message);

// The message with every file under the program folder named relative to it ("saves/default/npcs.json"),
// and every other absolute path (the game's folders, Documents, the temporary folder, any other) by its
// last part only: an error reply must not tell a web page where the user's files are.
std::string withoutFolders(std::string_view message);
// The plain-text error form of a few routes: status, the message and a line feed, "text/plain".
void failText(Reply& reply, int status, std::string_view message);

// A route whose work would go to a part this build lacks: 501 "<feature> isn't available in this build".
void notAvailable(Reply& reply, std::string_view feature);

// After a change of the configuration: false, with 500 and the reason answered, when config.json could not
// be written. The change is in force until the program stops and then lost, which the user has to know.
bool answeredUnsaved(Reply& reply, const Result<void>& saved);

// Answers a body that readJSON refused with what is wrong: 413 for one over the cap, else 400 with the
// decoder's error.
void failBody(Reply& reply, const Error& error);

// How a secret is shown: trimmed; empty stays empty; over 8 bytes "••••" and the last 4 bytes; else "••••".
std::string mask(std::string_view secret);

// A value sent back by the dashboard that holds the mask leaves the stored secret unchanged.
bool isMasked(std::string_view submitted);

}  // namespace corvane::web
