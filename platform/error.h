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
