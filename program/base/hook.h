#pragma once
// A registration point: one function slot that a later subsystem fills, called by the subsystem that
// owns the moment. Each point says in code who fills it (a Fill) and what it answers while empty (its
// absent behaviour): by default the value-initialised result, for a Result point an error that names
// what is missing, never a success. The first call to an empty point is logged once.
//
// A point made as a member of a program part registers with that program, which can then list every
// point with its filler, whether it is filled and where it was filled (Program::points()): set() records
// the file and line of its caller. A point has one provider: set() refuses a second one unless the caller
// says it replaces the first.
// Thread-safe: set() may run while other tasks call.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include <utility>

#include "platform/error.h"
#include "program/base/fill.h"

namespace corvane {

class Program;

// Whether set() may take the place of a provider that is already there.
enum class Replace { No, Yes };

// What every point shares, whatever its signature: its name, its filler and whether it is filled.
class PointBase {
 public:
  PointBase(const PointBase&) = delete;
  PointBase& operator=(const PointBase&) = delete;

  Fill fill() const { return fill_; }
  std::string_view name() const { return name_; }
  virtual bool isSet() const = 0;
  // Where the provider was set (the caller of set()); nothing while the point is empty.
  virtual std::optional<std::source_location> filledAt() const = 0;
  // What a call answers while the point is empty, in words ("an error: ...", "false", "nothing").
  virtual std::string answersWhileEmpty() const = 0;

 protected:
  PointBase(Fill fill, std::string_view name);
  virtual ~PointBase();
  // Logs, once per point, that it was called while empty.
  void noteEmptyCall() const;
  // Logs that a second provider was refused.
  void noteRefused() const;
  // The error an empty Result point answers.
  Error absentError() const;

 private:
  Fill fill_;
  std::string name_;
  Program* program_;  // the program whose part holds this point; null for a point made outside one
  mutable std::atomic<bool> emptyCallLogged_{false};
};

namespace hookdetail {
template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<std::expected<T, Error>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// The value-initialised answer of an empty point without an absent behaviour of its own, in words.
template <class R>
std::string defaultAnswer() {
  if constexpr (std::is_void_v<R>) {
    return "nothing (the call does nothing)";
  } else if constexpr (std::is_same_v<R, bool>) {
    return "false";
  } else if constexpr (std::is_arithmetic_v<R> || std::is_enum_v<R>) {
    return "zero";
  } else if constexpr (std::is_same_v<R, std::string>) {
    return "an empty text";
  } else if constexpr (IsOptional<R>::value) {
    return "no value";
  } else if constexpr (IsVector<R>::value) {
    return "an empty list";
  } else {
    return "an empty value";
  }
}
}  // namespace hookdetail

// A compiled file's path as the source tree names it ("program/vehicles/install.cpp"), whether the
// compiler was given it absolute or relative to the build folder.
std::string sourcePath(std::string_view compiledPath);

// An absent behaviour that answers one value whatever the arguments: `answers(1.0)`.
template <class V>
auto answers(V value) {
  return [value = std::move(value)](auto&&...) { return value; };
}

template <class Signature>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> final : public PointBase {
 public:
  using Function = std::function<R(Args...)>;

  // A point whose absent answer is R{} (an error for a Result point).
  Hook(Fill fill, std::string_view name) : PointBase(fill, name) {}
  // A point with its own absent behaviour, called with the point's arguments.
  template <class Absent>
  requires std::is_invocable_r_v<R, Absent&, Args...> Hook(Fill fill, std::string_view name, Absent absent)
      : PointBase(fill, name), absent_(std::move(absent)) {}

  // Installs the provider and records where (the caller's file and line, for the list of points). A second
  // provider is refused (logged, false) unless replace is Yes; an empty function empties the point.
  bool set(Function fn, Replace replace = Replace::No, std::source_location where = std::source_location::current()) {
    auto next = fn ? std::make_shared<const Function>(std::move(fn)) : nullptr;
    std::lock_guard lock(mutex_);
    if (next && fn_ && replace == Replace::No) {
      noteRefused();
      return false;
    }
    fn_ = std::move(next);
    where_ = where;
    return true;
  }
  // The same as set(fn, Replace::Yes): a test's stand-in, or a provider that takes over on purpose.
  bool replace(Function fn, std::source_location where = std::source_location::current()) {
    return set(std::move(fn), Replace::Yes, where);
  }
  bool isSet() const override { return static_cast<bool>(load()); }
  std::optional<std::source_location> filledAt() const override {
    std::lock_guard lock(mutex_);
    // A member conversion, not operator!: looking that up would complete R, which may be declared only.
    if (!static_cast<bool>(fn_)) return std::nullopt;
    return where_;
  }
  std::string answersWhileEmpty() const override {
    if (absent_) return "what its absent behaviour gives";
    if constexpr (hookdetail::IsResult<R>::value) {
      return "an error: " + absentError().message;
    } else {
      return hookdetail::defaultAnswer<R>();
    }
  }
  // A copy of the installed function; empty when none is installed.
  Function get() const {
    auto fn = load();
    return fn ? *fn : Function();
  }
  // Calls the installed function outside the slot's lock; the absent behaviour when none is installed.
  R operator()(Args... args) const {
    auto fn = load();
    if (fn) return (*fn)(std::forward<Args>(args)...);
    noteEmptyCall();
    if (absent_) return absent_(std::forward<Args>(args)...);
    if constexpr (hookdetail::IsResult<R>::value) {
      return std::unexpected(absentError());
    } else {
      return R();
    }
  }

 private:
  std::shared_ptr<const Function> load() const {
    std::lock_guard lock(mutex_);
    return fn_;
  }
  mutable std::mutex mutex_;  // guards fn_ and where_
  std::shared_ptr<const Function> fn_;
  std::source_location where_;
  Function absent_;  // set once at construction
};

}  // namespace corvane
