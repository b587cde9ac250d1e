/*
 * Builds a program's shared state on demand and takes it down in a fixed order. Programs form a
 * stack through newest and previous_, and the top one answers current(). Parts are made once under
 * a lock and then read from their slots without it. Ending a program first stops jobs, tasks,
 * lanes and pool, then destroys the parts while current() still names this program, and only then
 * hands back to the previous one.
 */
#include "program/base/program.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <map>

#include "platform/threads.h"
#include "program/base/hook.h"
#include "program/base/log.h"
#include "program/base/registry.h"

namespace corvane {
namespace {

std::atomic<std::size_t> partCount{0};
std::atomic<Program*> newest{nullptr};
// Per thread, so that parts being made on two threads for different programs do not mix up their
// points.
thread_local Program* buildingProgram = nullptr;

}  // namespace

namespace programdetail {

// Hands out indexes that are never reused and hold for every Program, as partIndex() keeps each in
// a static. 0 to 511 fit the slots; the next one aborts instead of writing past the array.
std::size_t nextPartIndex() {
  std::size_t index = partCount.fetch_add(1);
  if (index >= kMaxProgramParts) {
    std::fputs("Corvane: too many program parts; raise kMaxProgramParts\n", stderr);
    std::abort();
  }
  return index;
}

}  // namespace programdetail

// previous_ is the first member, so newest already names this program while the pool and the jobs
// are being made.
Program::Program(ProgramLimits limits)
    : previous_(newest.exchange(this)), pool_(limits.backgroundWorkers, limits.backgroundQueue), jobs_(limits.jobs) {
  for (std::size_t i = 0; i < kLanes; ++i)
    lanes_[i] = std::make_unique<BackgroundPool>(kLaneShapes[i].workers, kLaneShapes[i].queue, kLaneShapes[i].name);
  // The callback runs on the thread that requests the stop, before request_stop() returns; if
  // several ask, only the first request runs it.
  signalJobs_.emplace(stop_.get_token(), std::function<void()>([this] { jobs_.signal(); }));
  folders_.emplace_back(".");
  folder_.store(&folders_.back(), std::memory_order_release);
}

Program::~Program() {
  stop();
  // Newest first: a part made later may use an earlier one while it goes. A part's destructor that
  // makes a part again adds to the end, which this loop then destroys too.
  for (;;) {
    std::pair<void*, void (*)(void*)> last;
    {
      std::lock_guard lock(partsMutex_);
      if (owned_.empty()) break;
      last = owned_.back();
      owned_.pop_back();
      // The slot is cleared before the part is destroyed, so a later part<T>() makes a new one
      // instead of returning one that is going.
      for (auto& slot : slots_)
        if (slot.load(std::memory_order_relaxed) == last.first) slot.store(nullptr, std::memory_order_release);
    }
    // Runs outside partsMutex_, so a destructor that waits for another thread does not block that
    // thread's use of parts.
    last.second(last.first);
  }
  Program* self = this;
  // Succeeds only while this program is still the newest; otherwise an inner program is alive
  // whose previous_ would point at a destroyed one.
  if (!newest.compare_exchange_strong(self, previous_)) {
    std::fputs("Corvane: programs must end in the reverse order of their making\n", stderr);
    std::abort();
  }
}

Program& Program::current() {
  Program* p = newest.load(std::memory_order_acquire);
  if (!p) {
    std::fputs("Corvane: no program is running (make a Program first)\n", stderr);
    std::abort();
  }
  return *p;
}

bool Program::exists() { return newest.load(std::memory_order_acquire) != nullptr; }

// The slow path of part(). The lock is held while the constructor runs, so other threads wait for
// the finished part; it is recursive because a constructor may ask for further parts.
void* Program::makePart(std::size_t index, void* (*make)(), void (*destroy)(void*)) {
  std::lock_guard lock(partsMutex_);
  // Another thread may have made the part between the caller's unlocked look and this lock.
  if (void* p = slots_[index].load(std::memory_order_acquire)) return p;
  Program* outer = std::exchange(buildingProgram, this);
  void* made = nullptr;
  try {
    made = make();
  } catch (...) {
    // Nothing has been stored, so the next call tries again; parts that the constructor had
    // already made stay.
    buildingProgram = outer;
    throw;
  }
  buildingProgram = outer;
  // Recorded after construction: if A's constructor makes B, the order is B, A, and A is destroyed
  // first while B still lives.
  owned_.emplace_back(made, destroy);
  slots_[index].store(made, std::memory_order_release);
  return made;
}

bool Program::firstInstall(std::string_view area) {
  std::lock_guard lock(installMutex_);
  // The name goes in before the caller's install work runs, so areas that install each other do
  // not loop, and installed() can be true while that work is still under way.
  return installed_.emplace(area).second;
}

bool Program::installed(std::string_view area) const {
  std::lock_guard lock(installMutex_);
  return installed_.contains(area);
}

Program* Program::building() { return buildingProgram; }

void Program::addPoint(const PointBase* point) {
  std::lock_guard lock(pointsMutex_);
  points_.push_back(point);
}

void Program::removePoint(const PointBase* point) {
  // points() follows these raw pointers under the same lock, so a point must be removed before it
  // is destroyed.
  std::lock_guard lock(pointsMutex_);
  std::erase(points_, point);
}

std::vector<PointState> Program::points() const {
  std::lock_guard lock(pointsMutex_);
  std::vector<PointState> out;
  out.reserve(points_.size());
  for (const PointBase* p : points_) {
    PointState state{p->fill(), std::string(p->name()), false, {}, 0, p->answersWhileEmpty()};
    // Read once, so that filled, file and line agree even if the point is set or emptied
    // meanwhile.
    if (auto where = p->filledAt()) {
      state.filled = true;
      state.file = sourcePath(where->file_name());
      state.line = static_cast<int>(where->line());
    }
    out.push_back(std::move(state));
  }
  return out;
}

void Program::addRegistry(const RegistryBase* registry) {
  std::lock_guard lock(registriesMutex_);
  registries_.push_back(registry);
}

void Program::removeRegistry(const RegistryBase* registry) {
  std::lock_guard lock(registriesMutex_);
  std::erase(registries_, registry);
}

std::vector<RegistryState> Program::registries() const {
  std::lock_guard lock(registriesMutex_);
  std::vector<RegistryState> out;
  out.reserve(registries_.size());
  for (const RegistryBase* r : registries_) {
    RegistryState state{std::string(r->name()), {}};
    for (auto& site : r->sites())
      state.entries.push_back(RegistryEntryState{std::move(site.name), sourcePath(site.where.file_name()),
                                                 static_cast<int>(site.where.line()), site.keyArea});
    out.push_back(std::move(state));
  }
  return out;
}

std::string Program::pointList() const {
  std::string text;
  for (const auto& p : points()) {
    text += p.name + " \u2190 ";
    if (p.filled) {
      text += p.file + ":" + std::to_string(p.line);
    } else {
      text += "empty (it waits for the " + std::string(fillName(p.fill)) + "; answers " + p.answersWhileEmpty + ")";
    }
    text += '\n';
  }
  for (const auto& r : registries()) {
    text += "registry " + r.name + (r.entries.empty() ? " (no entries)\n" : "\n");
    for (const auto& e : r.entries) text += "  " + e.name + " \u2190 " + e.file + ":" + std::to_string(e.line) + '\n';
  }
  return text;
}

std::string Program::waitingSummary() const {
  // Ordered by Fill, so the text does not depend on the order of making. Two empty points for one
  // area and one for another read "3 points wait: 2 for the ..., 1 for the ...".
  std::map<Fill, int> waiting;
  int total = 0;
  for (const auto& p : points())
    if (!p.filled) {
      ++waiting[p.fill];
      ++total;
    }
  if (total == 0) return {};
  std::string text = std::to_string(total) + (total == 1 ? " point waits: " : " points wait: ");
  bool first = true;
  for (const auto& [fill, count] : waiting) {
    if (!first) text += ", ";
    first = false;
    text += std::to_string(count) + " for the " + std::string(fillName(fill));
  }
  return text;
}

void Program::keep(Subscription subscription) {
  std::lock_guard lock(keptMutex_);
  kept_.push_back(std::move(subscription));
}

void Program::startTask(std::string_view name, std::function<void(std::stop_token)> run) {
  std::lock_guard lock(tasksMutex_);
  // The name is copied because the view may end before the thread does. An exception leaving the
  // thread's function would end the whole process, so both handlers stop it here.
  tasks_.emplace_back([name = std::string(name), run = std::move(run)](std::stop_token stop) {
    platform::nameThisThread(name);
    try {
      run(stop);
    } catch (const std::exception& e) {
      logf("task {} ended: {}", name, e.what());
    } catch (...) {
      logf("task {} ended", name);
    }
  });
}

void Program::stop() {
  stop_.request_stop();  // signals the jobs
  // The jobs first: they use the tasks (the game link, the speech turns) until they have seen the stop.
  jobs_.stop();
  std::vector<std::jthread> tasks;
  {
    std::lock_guard lock(tasksMutex_);
    tasks.swap(tasks_);
  }
  // All are asked before any is joined, so they wind down side by side; destroying each jthread
  // below then joins it.
  for (auto& t : tasks) t.request_stop();
  // Newest first, as they were started after the tasks they may use.
  while (!tasks.empty()) tasks.pop_back();
  // The lanes before the pool: their work may hand work to the pool, which then refuses it.
  for (auto& lane : lanes_) lane->stop();
  pool_.stop();
  // Swapped out so that the subscriptions end at the return, with keptMutex_ released.
  std::vector<Subscription> kept;
  {
    std::lock_guard lock(keptMutex_);
    kept.swap(kept_);
  }
}

void Program::setFolder(const std::filesystem::path& path) {
  std::lock_guard lock(folderMutex_);
  // A list does not move its elements when it grows, so references from folder() stay valid. The
  // pointer is published only once the path is complete, as folder() reads it without the lock.
  folders_.push_back(path);
  folder_.store(&folders_.back(), std::memory_order_release);
}

}  // namespace corvane
