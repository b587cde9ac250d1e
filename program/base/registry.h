#pragma once
// Ordered steps that several areas contribute to (loaders, tasks, shutdown steps, routes, hello steps,
// message handlers, chain stores): one registry ordered by a named enum. The owner of the moment walks
// the entries in key order; entries of one key keep the order in which they were added. Areas add from
// their install step, never from static initialisers.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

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

  // A copy of every entry in order, safe to walk while others add.
  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

  // A copy of the entries of one key, in the order they were added.
  std::vector<Entry> entriesOf(Key key) const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    for (const auto& e : entries_)
      if (e.key == key) out.push_back(e);
    return out;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;  // guards entries_
  std::vector<Entry> entries_;  // sorted by key, stable
};

}  // namespace corvane
