#pragma once
// Ordered steps that several areas contribute to (loaders, tasks, shutdown steps, routes, hello steps,
// message handlers, chain stores): one registry ordered by an enum. The owner of the moment walks the
// entries in key order; entries of one key keep the order in which they were added, so where the order
// is no contract the enum has one value and the areas' install order decides. Areas add from
// their install step, never from static initialisers.
//
// Each entry keeps where it was added (the file and line of the caller of add(); a helper that adds for
// its callers passes their location on), and a registry made as a member of a program part registers with
// that program, which lists every registry with its entries after the points (Program::registries()).
#include <algorithm>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "program/base/fill.h"

namespace corvane {

class Program;

// The key of a registry whose entries run in the order they were added, with no named order: the areas'
// install order (program/areas.cpp), then each area's own.
enum class InOrderAdded { Added };

// One entry as the program lists it: its name, where it was added and, for a registry keyed by Fill,
// the area its key names.
struct RegistrySite {
  std::string name;
  std::source_location where;
  std::optional<Fill> keyArea;
};

// What every registry shares, whatever its key and function: its name and the places of its entries.
class RegistryBase {
 public:
  RegistryBase(const RegistryBase&) = delete;
  RegistryBase& operator=(const RegistryBase&) = delete;

  std::string_view name() const { return name_; }
  // Every entry's name and where it was added, in the registry's order. Any thread.
  virtual std::vector<RegistrySite> sites() const = 0;

 protected:
  // Registers with the program whose part is being made, if any.
  explicit RegistryBase(std::string_view name);
  // Registers with the given program (a registry made later, inside a part that already exists).
  RegistryBase(std::string_view name, Program& program);
  virtual ~RegistryBase();
  // Leaves the program's list; the registry's destructor calls it while its entries are still there.
  void leave();

 private:
  std::string name_;
  Program* program_;  // the program that lists this registry; null for one made outside a program part
};

template <class Key, class Fn>
class Registry final : public RegistryBase {
  static_assert(std::is_enum_v<Key>, "a registry is ordered by a named enum");

 public:
  struct Entry {
    Key key;
    std::string name;
    Fn run;
    std::source_location where;  // the caller of add()
  };

  // A registry named as its struct and member ("StartupSteps.loaders"), for the program's list.
  explicit Registry(std::string_view name) : RegistryBase(name) {}
  Registry(std::string_view name, Program& program) : RegistryBase(name, program) {}
  ~Registry() override { leave(); }

  // Adds one entry and records where (the caller's file and line). Any thread.
  void add(Key key, std::string_view name, Fn run, std::source_location where = std::source_location::current()) {
    std::lock_guard lock(mutex_);
    auto at = std::upper_bound(entries_.begin(), entries_.end(), key, [](Key k, const Entry& e) { return k < e.key; });
    entries_.insert(at, Entry{key, std::string(name), std::move(run), where});
  }

  // Adds one entry after those added before it, where there is no named order. Any thread.
  void add(std::string_view name, Fn run,
           std::source_location where = std::source_location::current()) requires std::is_same_v<Key, InOrderAdded> {
    add(InOrderAdded::Added, name, std::move(run), where);
  }

  // A copy of every entry in order, safe to walk while others add.
  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

  // A copy of the entries of one key, in the order they were added.
  std::vector<Entry> entriesOf(Key key) const {
    return matching([&](const Entry& e) { return e.key == key; });
  }

  // A copy of the entries of one name, in the order they were added.
  std::vector<Entry> named(std::string_view name) const {
    return matching([&](const Entry& e) { return e.name == name; });
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

  std::vector<RegistrySite> sites() const override {
    std::lock_guard lock(mutex_);
    std::vector<RegistrySite> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) {
      std::optional<Fill> area;
      if constexpr (std::is_same_v<Key, Fill>) area = e.key;
      out.push_back(RegistrySite{e.name, e.where, area});
    }
    return out;
  }

 private:
  template <class Test>
  std::vector<Entry> matching(Test&& test) const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    for (const auto& e : entries_)
      if (test(e)) out.push_back(e);
    return out;
  }

  mutable std::mutex mutex_;    // guards entries_
  std::vector<Entry> entries_;  // sorted by key, stable
};

}  // namespace corvane
