#pragma once
// The program's owner. One Program lives for the whole run of Corvane.exe (the entry makes it first and
// destroys it before main returns); a test makes one of its own to get fresh stores. It owns:
// - the parts: every store, registry, signal and hook slot of the areas (part<T>()), made on first use
//   and destroyed newest first when the program ends;
// - the long-running tasks, the bounded background pool with its lanes (short work, background.h) and
//   the jobs (long work, jobs.h), stopped and joined before any part goes;
// - the program folder, the game's process id and the program's stop request.
// Areas reach their state through part<T>() (usually behind the area's own free functions), so nothing
// of theirs is a process-wide static.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "program/base/background.h"
#include "program/base/fill.h"
#include "program/base/jobs.h"
#include "program/base/signal.h"

namespace corvane {

class PointBase;
class RegistryBase;

// One point as the program lists it.
struct PointState {
  Fill fill;
  std::string name;
  bool filled = false;
  // Where it was filled: the file as the source tree names it ("program/vehicles/install.cpp") and the
  // line of the set() call; empty and 0 while the point is empty.
  std::string file;
  int line = 0;
  std::string answersWhileEmpty;  // what a call answers while it is empty, in words
};

// One registry as the program lists it, with its entries in the registry's order: each entry's name and
// where it was added, the file named as for a point; for a registry keyed by Fill, the area its key names.
struct RegistryEntryState {
  std::string name;
  std::string file;
  int line = 0;
  std::optional<Fill> keyArea;
};
struct RegistryState {
  std::string name;
  std::vector<RegistryEntryState> entries;
};

inline constexpr std::size_t kMaxProgramParts = 512;

namespace programdetail {
std::size_t nextPartIndex();
}  // namespace programdetail

// A small number per part type, the same in every Program.
template <class T>
std::size_t partIndex() {
  static const std::size_t index = programdetail::nextPartIndex();
  return index;
}

struct ProgramLimits {
  int backgroundWorkers = 8;
  std::size_t backgroundQueue = 256;
  std::size_t jobs = kMaxJobs;  // jobs running at once (see JobHome)
};

class Program {
 public:
  explicit Program(ProgramLimits limits = {});
  // Stops and joins the tasks and the pool, then destroys the parts, newest first.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The program in force: the newest living Program. A program that makes another inside its lifetime
  // (a test) gets it back when the inner one ends. Aborts when there is none: code of the areas runs
  // only inside a program.
  static Program& current();
  static bool exists();

  // The program's T, made (default-constructed) on first use. Any thread. T's constructor may use
  // other parts but must not wait for a thread that does.
  template <class T>
  T& part() {
    const std::size_t index = partIndex<T>();
    if (void* p = slots_[index].load(std::memory_order_acquire)) return *static_cast<T*>(p);
    return *static_cast<T*>(makePart(
        index, [] { return static_cast<void*>(new T()); }, [](void* p) { delete static_cast<T*>(p); }));
  }

  // True the first time an area asks in this program, so that an install step runs once however often
  // it is called (the entry calls every area; an area's install also installs the areas it uses).
  bool firstInstall(std::string_view area);
  // Whether an area's install step has run in this program.
  bool installed(std::string_view area) const;

  // The program whose part is being made on this thread, or null: the points of a part register with
  // it while the part is constructed.
  static Program* building();
  void addPoint(const PointBase* point);
  void removePoint(const PointBase* point);
  // Every point of this program's parts, in the order they were made. Any thread.
  std::vector<PointState> points() const;
  // The registries of this program's parts (and those made later for a part), in the order they were made.
  void addRegistry(const RegistryBase* registry);
  void removeRegistry(const RegistryBase* registry);
  // Every registry with its entries, in the order the registries were made. Any thread.
  std::vector<RegistryState> registries() const;
  // One line per point, in the order they were made: "Struct.point ← program/area/file.cpp:42" where it was
  // filled, or "Struct.point ← empty (the vehicles; answers false)" with its filler and what it answers
  // while empty. Then each registry: a line "registry Struct.member" ("registry Struct.member (no entries)"
  // when it has none) and one line per entry, in order, "  name ← program/area/file.cpp:42". Any thread.
  std::string pointList() const;
  // The log line that says how many points wait and for which subsystems ("" when none waits).
  std::string waitingSummary() const;

  // Keeps a listener's subscription until the program stops (an area's install step connects its
  // listeners to other areas' signals and hands the handles here).
  void keep(Subscription subscription);

  // Starts an owned long-running task; its stop token is signalled when the program stops. An exception
  // that leaves the task is caught and logged. Any thread.
  void startTask(std::string_view name, std::function<void(std::stop_token)> run);
  // The bounded pool of short-lived background work.
  BackgroundPool& background() { return pool_; }
  // One of the program's lanes (see Lane), stopped with the pool.
  BackgroundPool& lane(Lane which) { return *lanes_[static_cast<std::size_t>(which)]; }
  // The home of long work (see jobs.h): its jobs are signalled when the program is asked to stop and
  // joined when it stops.
  JobHome& jobs() { return jobs_; }

  // Asks the program to end: the entry's wait returns, the stop token reads stopping and every job is
  // signalled (new ones are refused); stop() ends tasks.
  void requestStop() { stop_.request_stop(); }
  std::stop_token stopToken() const { return stop_.get_token(); }
  // Signals and joins every job, every task, the lanes and the pool. Idempotent; the parts stay.
  void stop();

  // The program folder: "." until set. Set at start before tasks read it (tests set their own); a
  // reference stays valid for the program's lifetime.
  const std::filesystem::path& folder() const { return *folder_.load(std::memory_order_acquire); }
  void setFolder(const std::filesystem::path& path);
  std::int64_t gamePid() const { return gamePid_.load(); }
  void setGamePid(std::int64_t pid) { gamePid_.store(pid); }

 private:
  void* makePart(std::size_t index, void* (*make)(), void (*destroy)(void*));

  Program* previous_;
  std::array<std::atomic<void*>, kMaxProgramParts> slots_{};
  std::recursive_mutex partsMutex_;  // guards owned_ and the making of parts (parts may make parts)
  std::vector<std::pair<void*, void (*)(void*)>> owned_;  // in the order they were made
  mutable std::mutex pointsMutex_;                        // guards points_
  std::vector<const PointBase*> points_;
  mutable std::mutex registriesMutex_;  // guards registries_
  std::vector<const RegistryBase*> registries_;
  mutable std::mutex installMutex_;  // guards installed_
  std::set<std::string, std::less<>> installed_;
  std::mutex keptMutex_;  // guards kept_
  std::vector<Subscription> kept_;
  std::mutex tasksMutex_;  // guards tasks_
  std::vector<std::jthread> tasks_;
  BackgroundPool pool_;
  std::array<std::unique_ptr<BackgroundPool>, kLanes> lanes_;
  JobHome jobs_;
  std::stop_source stop_;
  // Signals the jobs when stop_ is requested (made after both, gone before both).
  std::optional<std::stop_callback<std::function<void()>>> signalJobs_;
  std::mutex folderMutex_;  // guards folders_ (every folder set, kept so references stay valid)
  std::list<std::filesystem::path> folders_;
  std::atomic<const std::filesystem::path*> folder_;
  std::atomic<std::int64_t> gamePid_{0};
};

// The part T of the program in force.
template <class T>
T& part() {
  return Program::current().part<T>();
}

// Shorthands for the program in force.
inline const std::filesystem::path& programFolder() { return Program::current().folder(); }
inline void setProgramFolder(const std::filesystem::path& path) { Program::current().setFolder(path); }
inline std::int64_t gamePid() { return Program::current().gamePid(); }
inline void setGamePid(std::int64_t pid) { Program::current().setGamePid(pid); }
// Ends the entry's wait for the game (as a request from outside does): the shutdown steps then run.
inline void requestProgramStop() { Program::current().requestStop(); }

}  // namespace corvane
