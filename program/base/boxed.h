#pragma once
// An optional value kept in a block of its own: a record that holds a large member only now and then
// (a person's biographies) pays one pointer while it is absent instead of the member's whole size.
// Copies copy the value, as std::optional's do, and the interface is std::optional's.
#include <memory>
#include <optional>
#include <utility>

#include "program/base/jsonfields.h"

namespace corvane {

template <class T>
class Boxed {
 public:
  using value_type = T;

  Boxed() noexcept = default;
  Boxed(std::nullopt_t) noexcept {}
  Boxed(const T& value) : value_(std::make_unique<T>(value)) {}
  Boxed(T&& value) : value_(std::make_unique<T>(std::move(value))) {}
  Boxed(const std::optional<T>& value) : value_(value ? std::make_unique<T>(*value) : nullptr) {}
  Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) *this = other.value_ ? Boxed(*other.value_) : Boxed();
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(std::nullopt_t) noexcept {
    value_.reset();
    return *this;
  }
  Boxed& operator=(const T& value) {
    if (value_) *value_ = value;
    else value_ = std::make_unique<T>(value);
    return *this;
  }
  Boxed& operator=(T&& value) {
    if (value_) *value_ = std::move(value);
    else value_ = std::make_unique<T>(std::move(value));
    return *this;
  }

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  T& operator*() noexcept { return *value_; }
  const T& operator*() const noexcept { return *value_; }
  T* operator->() noexcept { return value_.get(); }
  const T* operator->() const noexcept { return value_.get(); }
  T& value() {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() noexcept { value_.reset(); }
  operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a.has_value(); }

 private:
  std::unique_ptr<T> value_;
};

// The field tables read and write it as they do an optional: absent is null, and omitted as empty.
namespace jsondetail {
template <class E>
struct IsOptional<Boxed<E>> : std::true_type {};
}  // namespace jsondetail

}  // namespace corvane
