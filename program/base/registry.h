#pragma once
// Ordered steps that several areas contribute to (loaders, tasks, shutdown steps, routes, hello steps,
// message handlers, chain stores): one registry ordered by an enum. The owner of the moment walks the
// entries in key order; entries of one key keep the order in which they were added, so where the order
// is no contract the enum has one value and the areas' install order decides. Areas add from
// their install step, never from static initialisers.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

// The key of a registry whose entries run in the order they were added, with no named order: the areas'
// install order (program/areas.cpp), then each area's own.
enum class InOrderAdded { Added };

template <class Key, class Fn>
class Registry {
  static_assert(std::is_enum_v<Key>, "a registry is ordered by a named enum");

 public:
  struct Entry {
    Key key;
    std::string name;
    Fn run;
  };

  // Adds one entry. Any thread.
  void add(Key key, std::string_view name, Fn run) {
    std::lock_guard lock(mutex_);
    auto at = std::upper_bound(entries_.begin(), entries_.end(), key,
                               [](Key k, const Entry& e) { return k < e.key; });
    entries_.insert(at, Entry{key, std::string(name), std::move(run)});
  }

  // Adds one entry after those added before it, where there is no named order. Any thread.
  void add(std::string_view name, Fn run)
    requires std::is_same_v<Key, InOrderAdded>
  {
    add(InOrderAdded::Added, name, std::move(run));
  }

  // A copy of every entry in order, safe to walk while others add.
  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

  // A copy of the entries of one key, in the order they were added.
  std::vector<Entry> entriesOf(Key key) const {
    return where([&](const Entry& e) { return e.key == key; });
  }

  // A copy of the entries of one name, in the order they were added.
  std::vector<Entry> named(std::string_view name) const {
    return where([&](const Entry& e) { return e.name == name; });
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  template <class Test>
  std::vector<Entry> where(Test&& test) const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    for (const auto& e : entries_)
      if (test(e)) out.push_back(e);
    return out;
  }

  mutable std::mutex mutex_;  // guards entries_
  std::vector<Entry> entries_;  // sorted by key, stable
};

}  // namespace corvane
