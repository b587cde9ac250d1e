#pragma once
// Errors as values: every fallible call returns Result<T>, whose error carries a sentence for the user.
#include <expected>
#include <string>
#include <utility>

namespace corvane {

struct Error {
  std::string message;
  int code = 0;  // the system's error number where there is one, else 0
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message, int code = 0) {
  return std::unexpected<Error>(Error{std::move(message), code});
}

}  // namespace corvane

// TRY(expression): the value of a std::expected, or an early return of its error from the enclosing
// function (whose result must be a std::expected with the same error type). For Result<void> it is a
// statement:
//   Config config = TRY(readConfig(path));
//   TRY(writeFileAtomic(path, text));
// A macro because only a macro can return from its caller; it uses a GNU statement expression, which
// both of our compilers (g++ and mingw g++) have.
#define TRY(...)                                                            \
  ({                                                                        \
    auto&& tryResult_ = (__VA_ARGS__);                                      \
    if (!tryResult_) return std::unexpected(std::move(tryResult_).error()); \
    std::move(tryResult_).value();                                          \
  })
