#pragma once
// A stop token that reads stopped as soon as either of two others does: a call that ends on its
// caller's stop and on the program's.
#include <stop_token>
#include <utility>

namespace corvane {

class EitherStop {
 public:
  EitherStop(std::stop_token first, std::stop_token second)
      : first_(std::move(first), Request{source_}), second_(std::move(second), Request{source_}) {}
  EitherStop(const EitherStop&) = delete;
  EitherStop& operator=(const EitherStop&) = delete;

  // Valid while this object lives: keep it for as long as anything waits on the token.
  std::stop_token token() const { return source_.get_token(); }

 private:
  struct Request {
    std::stop_source& source;
    void operator()() const { source.request_stop(); }
  };
  std::stop_source source_;  // made before the callbacks that request it
  std::stop_callback<Request> first_;
  std::stop_callback<Request> second_;
};

}  // namespace corvane
