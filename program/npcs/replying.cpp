#include "program/npcs/replying.h"

#include <mutex>
#include <set>

#include "program/base/program.h"

namespace corvane::npcs {
namespace {

// The speakers running a reply now (a part of the program).
struct BusyMarks {
  std::mutex mutex;  // guards ids
  std::set<std::string, std::less<>> ids;
};
BusyMarks& busyMarks() { return part<BusyMarks>(); }

}  // namespace

bool claimReply(const std::string& id) {
  auto& marks = busyMarks();
  std::lock_guard lock(marks.mutex);
  return marks.ids.insert(id).second;
}

void releaseReply(const std::string& id) {
  auto& marks = busyMarks();
  std::lock_guard lock(marks.mutex);
  marks.ids.erase(id);
}

bool speaking(const std::string& id) {
  auto& marks = busyMarks();
  std::lock_guard lock(marks.mutex);
  return id.empty() ? !marks.ids.empty() : marks.ids.count(id) > 0;
}

}  // namespace corvane::npcs
