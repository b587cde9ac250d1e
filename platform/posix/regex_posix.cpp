// Regular expressions on RE2 (linear time, no backtracking).
#include <re2/re2.h>

#include "platform/regex.h"

namespace corvane::platform {
namespace {

RE2::Options quietOptions() {
  RE2::Options options;
  // RE2 would otherwise write failed compiles to its own log; here the message reaches the caller
  // through re.error().
  options.set_log_errors(false);
  return options;
}

}  // namespace

Result<void> checkRegex(std::string_view pattern) {
  RE2 re(re2::StringPiece(pattern.data(), pattern.size()), quietOptions());
  if (!re.ok()) return fail(re.error());
  return {};
}

Result<bool> regexFind(std::string_view pattern, std::string_view text) {
  RE2 re(re2::StringPiece(pattern.data(), pattern.size()), quietOptions());
  if (!re.ok()) return fail(re.error());
  // PartialMatch is unanchored: "b+" is found in "abbc". A pattern that must cover the whole text
  // needs its own ^ and $.
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
}

}  // namespace corvane::platform
