#pragma once
// A port: what one lower area needs of one higher area, as one small interface that the lower area owns
// and the higher area implements once. The interface is a struct of virtual functions whose default
// bodies are what a call answers while the higher area is not installed; the implementation lives in a
// file of the higher area named for the pair (program/vehicles/for_companions.cpp) and is set from that
// area's install, so "go to implementation" finds the far end.
//
// A port is a point of its program like a hook: it names its filler, and the program lists whether it
// is set and where (set() records its caller's file and line), so the wiring test checks it the same way.
// The interface says in code who implements it and how the list names it:
//   struct PhonePort {
//     static constexpr Fill kFiller = Fill::Phone;
//     static constexpr std::string_view kName = "vehicles.PhonePort";
//     virtual ~PhonePort() = default;
//     // ... Absent: nothing.
//     virtual void encounterHow(const std::string& key, const std::string& how) {}
//   };
// and callers reach it through the program: portOf<PhonePort>()->encounterHow(key, "visit").
// Thread-safe: set() may run while other tasks call.
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "program/base/fill.h"
#include "program/base/hook.h"
#include "program/base/program.h"

namespace corvane {

template <class Interface>
class Port final : public PointBase {
  static_assert(std::has_virtual_destructor_v<Interface>, "a port's interface is called through its base");
  static_assert(std::is_default_constructible_v<Interface>, "the interface itself answers while the port is empty");

 public:
  Port(Fill fill, std::string_view name) : PointBase(fill, name) {}

  // Installs the implementation and records where (the caller's file and line). A second one is refused
  // (logged, false) unless replace is Yes; null empties the port.
  bool set(std::shared_ptr<Interface> implementation, Replace replace = Replace::No,
           std::source_location where = std::source_location::current()) {
    std::lock_guard lock(mutex_);
    if (implementation && implementation_ && replace == Replace::No) {
      noteRefused();
      return false;
    }
    implementation_ = std::move(implementation);
    where_ = where;
    return true;
  }
  // The same as set(implementation, Replace::Yes): a test's stand-in for the higher area.
  bool replace(std::shared_ptr<Interface> implementation,
               std::source_location where = std::source_location::current()) {
    return set(std::move(implementation), Replace::Yes, where);
  }

  bool isSet() const override { return static_cast<bool>(load()); }
  std::optional<std::source_location> filledAt() const override {
    std::lock_guard lock(mutex_);
    if (!implementation_) return std::nullopt;
    return where_;
  }
  std::string answersWhileEmpty() const override { return "what its interface's own functions give"; }

  // The implementation, or the interface's own absent behaviours while none is set. The pointer keeps the
  // implementation alive for the call (`port->f(...)`), outside the port's lock.
  std::shared_ptr<Interface> operator->() const {
    if (auto implementation = load()) return implementation;
    noteEmptyCall();
    return absent_;
  }

 private:
  std::shared_ptr<Interface> load() const {
    std::lock_guard lock(mutex_);
    return implementation_;
  }
  mutable std::mutex mutex_;  // guards implementation_ and where_
  std::shared_ptr<Interface> implementation_;
  std::source_location where_;
  const std::shared_ptr<Interface> absent_ = std::make_shared<Interface>();
};

// The current program's port of the interface, made on first use (an area's install makes its ports early so
// that the program lists them before anything calls them).
template <class Interface>
Port<Interface>& portOf() {
  struct Slot {
    Port<Interface> port{Interface::kFiller, Interface::kName};
  };
  return part<Slot>().port;
}

}  // namespace corvane
