#include "program/actions/on_the_way.h"

#include <mutex>
#include <set>

#include "program/base/program.h"

namespace corvane::actions {
namespace {

// A part of the program, so that every test program starts with nobody on the way.
struct OnTheWay {
  std::mutex mutex;  // guards keys
  std::set<std::string> keys;
};
OnTheWay& set() { return part<OnTheWay>(); }

}  // namespace

bool markOnTheWay(const std::string& key) {
  auto& s = set();
  std::lock_guard lock(s.mutex);
  return s.keys.insert(key).second;
}

void clearOnTheWay(const std::string& key) {
  auto& s = set();
  std::lock_guard lock(s.mutex);
  s.keys.erase(key);
}

bool onTheWay(const std::string& key) {
  auto& s = set();
  std::lock_guard lock(s.mutex);
  return s.keys.contains(key);
}

}  // namespace corvane::actions
