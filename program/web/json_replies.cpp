/*
 * Turns results and failures of route handlers into HTTP replies and reads JSON request bodies.
 * JSON answers end in the same header setter, whether they come as a document, as ready text or as
 * an error. Errors given to fail first pass through withoutFolders, which cuts known folders out
 * of the message and then shortens the absolute paths it still recognises. Body errors are told
 * apart by their message text, so readJSONValue and failBody must keep using the same constants.
 * The mask helpers share one bullet string in the same way.
 */
#include "program/web/json_replies.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/paths.h"
#include "program/base/jsonwriter.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane::web {
namespace {

// Both the text shown for a secret and the marker isMasked looks for; changing it in one place
// only would let a shown mask be stored as the secret.
constexpr std::string_view kBullets = "\u2022\u2022\u2022\u2022";

// "no-store" keeps browsers from caching answers that describe changing state. The status is left
// alone, so callers may set it before or after.
void setJsonHeaders(Reply& reply) {
  reply.setHeader("Content-Type", "application/json");
  reply.setHeader("Cache-Control", "no-store");
}

bool separator(char c) { return c == '/' || c == '\\'; }

// Where an absolute path may begin: at the start, or after a blank, a quote, a bracket or "=".
bool pathMayStart(std::string_view text, std::size_t at) {
  // The slash in "and/or" follows a letter, so no path starts there.
  if (at > 0 && std::string_view(" \"'([=").find(text[at - 1]) == std::string_view::npos) return false;
  std::string_view rest = text.substr(at);
  // A drive path such as "C:\x" or "C:/x". The cast matters because isalpha is undefined for
  // negative char values, which bytes of UTF-8 text can be.
  if (rest.size() >= 3 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':' && separator(rest[2]))
    return true;
  if (rest.size() < 2 || rest[0] != '/' || separator(rest[1])) return false;
  // A POSIX path only when its first folder exists here, so that "a/b" or a route is left alone.
  std::size_t next = rest.find('/', 1);
  // A single name without a second slash, such as "/stop", stays as written.
  if (next == std::string_view::npos) return false;
  // With an error code, a folder that can't be checked counts as absent instead of throwing while
  // an error is being reported.
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::path("/") / std::string(rest.substr(1, next - 1)), ec);
}

// The end of a path that starts at `at`: a blank, a quote, a closing bracket, a comma or semicolon, or a
// colon that ends a clause ("can't write <path>: ...").
std::size_t pathEnd(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size()) {
    char c = text[end];
    if (c == ' ' || c == '\t' || c == '\n' || c == '"' || c == '\'' || c == ')' || c == ']' || c == ',' || c == ';')
      break;
    // The colon of a drive is at at + 1 and must not end the path. In "C:\a\b.txt: denied" the
    // first colon is passed over and the one before the blank ends it.
    if (c == ':' && end > at + 1 && (end + 1 == text.size() || text[end + 1] == ' ')) break;
    ++end;
  }
  return end;
}

std::string lastPart(std::string_view path) {
  while (path.size() > 1 && separator(path.back())) path.remove_suffix(1);
  auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty search text is found at every position, and with an empty replacement the loop below
  // would never move on.
  if (from.empty()) return;
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

}  // namespace

// Works in two passes whose order matters: cutting the program folder first leaves
// "saves/default/npcs.json", while the second pass alone would reduce the full path to
// "npcs.json".
std::string withoutFolders(std::string_view message) {
  std::string out(message);
  std::vector<std::filesystem::path> roots;
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::absolute(programFolder(), ec).lexically_normal();
  if (!program.empty()) roots = {program, program.parent_path(), program.parent_path().parent_path()};
  roots.push_back(platform::documentsFolder());
  roots.push_back(std::filesystem::temp_directory_path(ec));
  // Deeper folders first: a file under the program folder is named from there, not from the game folder.
  std::sort(roots.begin(), roots.end(),
            [](const auto& a, const auto& b) { return a.native().size() > b.native().size(); });
  for (auto root : roots) {
    // A root that ends in a separator has no filename; the loop below strips that, so that
    // appending one separator gives a form that can match.
    root = root.lexically_normal();
    while (root.has_relative_path() && !root.has_filename()) root = root.parent_path();
    if (!root.has_relative_path()) continue;  // never a whole drive or "/"
    // Messages may spell a folder with native or generic separators, so both spellings are tried,
    // each followed by either separator.
    for (const std::string& form : {root.string(), root.generic_string()}) {
      replaceAll(out, form + "/", "");
      replaceAll(out, form + "\\", "");
    }
  }
  std::string clean;
  // The loop has no step of its own: a path moves i to its end, other text by one byte. A path
  // starts with a letter or "/", at which pathEnd doesn't stop, so i always advances.
  for (std::size_t i = 0; i < out.size();) {
    if (pathMayStart(out, i)) {
      std::size_t end = pathEnd(out, i);
      clean += lastPart(std::string_view(out).substr(i, end - i));
      i = end;
      continue;
    }
    clean += out[i++];
  }
  return clean;
}

std::string jsonReplyText(const Json& value) {
  if (value.is_null()) return "[]\n";
  std::string out;
  JsonWriter writer(out, JsonStyle{.escapeHtml = true});
  writer.tree(value);
  out += '\n';
  return out;
}

void writeJSONText(Reply& reply, std::string_view text) {
  setJsonHeaders(reply);
  reply.write(text);
}

void writeJSONText(Reply& reply, std::string&& text) {
  setJsonHeaders(reply);
  reply.writeOwned(std::move(text));
}

void writeJSON(Reply& reply, const Json& value) {
  setJsonHeaders(reply);
  reply.writeOwned(jsonReplyText(value));
}

void ok(Reply& reply) { writeJSON(reply, Json{{"ok", true}}); }
void ok(Reply& reply, const Json& value) { writeJSON(reply, value); }

Result<Json> readJSONValue(Request& request) {
  auto body = request.readBody(request.bodyLimit > 0 ? request.bodyLimit : kJsonBodyLimit);
  if (!body) return std::unexpected(body.error());
  // A body of nothing but white space counts as empty too.
  if (trimSpace(*body).empty()) return corvane::fail(std::string(kEmptyBody));
  // The first value only, and never deeper than the parser's nesting limit.
  return parseJsonText(*body, TextAfter::Ignored);
}

void fail(Reply& reply, int status, std::string_view message) {
  // Drops whatever the handler wrote before it failed, so that the error object is the whole body.
  reply.clearBody();
  reply.setStatus(status);
  Json body = Json::object();
  body["error"] = withoutFolders(message);
  writeJSON(reply, body);
}

void notAvailable(Reply& reply, std::string_view feature) {
  fail(reply, 501, std::string(feature) + " isn't available in this build");
}

// True means the reply is already written, and the caller must return without adding its own.
bool answeredUnsaved(Reply& reply, const Result<void>& saved) {
  if (saved) return false;
  fail(reply, 500, "the change was not saved to config.json: " + saved.error().message);
  return true;
}

void failBody(Reply& reply, const Error& error) {
  if (error.message == kBodyTooLarge) return fail(reply, 413, "request body too large");
  fail(reply, 400, error.message == kEmptyBody ? std::string("the body is empty") : error.message);
}

std::string mask(std::string_view secret) {
  std::string_view s = trimSpace(secret);
  if (s.empty()) return {};
  // Lengths are in bytes after trimming: "abcdefghi" (9) shows the bullets and "fghi", while
  // "abcdefgh" (8) shows only the bullets, since four bytes would give away half of it.
  if (s.size() > 8) return std::string(kBullets) + std::string(s.substr(s.size() - 4));
  return std::string(kBullets);
}

// The mask is found anywhere in the value, so a mask with text typed around it still counts as
// masked.
bool isMasked(std::string_view submitted) { return submitted.find(kBullets) != std::string_view::npos; }

}  // namespace corvane::web

namespace corvane::web {

// "nosniff" keeps a browser from treating the message as another type, such as HTML. The message
// is written as given, without the shortening that fail applies.
void failText(Reply& reply, int status, std::string_view message) {
  reply.clearBody();
  reply.setStatus(status);
  reply.setHeader("Content-Type", "text/plain; charset=utf-8");
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.write(message);
  reply.write("\n");
}

}  // namespace corvane::web
