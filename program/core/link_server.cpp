#include "program/core/link_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/threads.h"
#include "program/core/background.h"
#include "program/core/bounded_queue.h"
#include "program/core/clock.h"
#include "program/core/commands.h"
#include "program/core/config.h"
#include "program/core/game_state.h"
#include "program/core/hub.h"
#include "program/core/log.h"
#include "program/core/messages.h"
#include "program/core/startup.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

std::atomic<std::uint64_t> linesIn{0}, snapshotsDropped{0}, linesDropped{0}, tailsDropped{0}, commandsWritten{0},
    watchdogReports{0}, connections{0};

BoundedQueue<std::string>& commandQueue() {
  static BoundedQueue<std::string> q(kCommandQueue);
  return q;
}

// Wakes an idle pipe task when a command is queued, so that commands do not wait out the idle pause.
std::mutex wakeMutex;  // guards commandsWaiting
std::condition_variable wakePipe;
bool commandsWaiting = false;

// The consumer's watch record, shared with the watchdog.
std::atomic<long long> busySince{0};
std::mutex headMutex;  // guards busyHead
std::string busyHead;

std::string headOf(std::string_view line, std::size_t n) { return std::string(line.substr(0, n)); }

void consume(std::stop_token stop, BoundedQueue<std::string>& lines) {
  platform::nameThisThread("gameLines");
  while (!stop.stop_requested()) {
    auto line = lines.popFor(1s, stop);
    if (!line) continue;
    {
      std::lock_guard lock(headMutex);
      busyHead = headOf(*line, 40);
    }
    busySince.store(unixMillis());
    try {
      handleGameLine(*line);
    } catch (const std::exception& e) {
      logf("game line handler failed: %s", e.what());
    } catch (...) {
      logf("game line handler failed");
    }
    busySince.store(0);
  }
}

void watchGameLines(std::stop_token stop) {
  platform::nameThisThread("gameLineWatch");
  while (clock().sleepFor(1s, stop)) {
    long long since = busySince.load();
    if (since == 0) continue;
    long long busy = unixMillis() - since;
    if (busy <= 3000) continue;
    std::string head;
    {
      std::lock_guard lock(headMutex);
      head = busyHead;
    }
    std::string dump = platform::dumpThreadStacks(65'536);
    logf("game line handler busy for %d ms on %s; task stacks:\n%s", busy, head, dump);
    watchdogReports.fetch_add(1);
    clock().sleepFor(30s, stop);
  }
}

// The line queue and the two tasks that outlive connections. Members are destroyed in reverse order,
// so the tasks are stopped and joined before the queue goes.
struct LineWorkers {
  BoundedQueue<std::string> lines{kLineQueue};
  std::jthread consumer{[this](std::stop_token stop) { consume(stop, lines); }};
  std::jthread watchdog{watchGameLines};
};

LineWorkers& workers() {
  // Statics that the consumer uses are made first, so that they are destroyed after it has been
  // joined at exit.
  static const bool ready = [] {
    (void)backgroundRunning();
    (void)commandQueue();
    return true;
  }();
  (void)ready;
  static LineWorkers w;
  return w;
}

// Whether the head of a line names the type "snap" or "spos".
bool isPositionLine(std::string_view line) {
  std::string_view head = line.substr(0, 20);
  return head.find("\"snap\"") != std::string_view::npos || head.find("\"spos\"") != std::string_view::npos;
}

// Cuts every complete line out of tail (from offset scanned on) and queues it; keeps the rest.
void cutLines(std::string& tail, std::size_t& scanned) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = tail.find('\n', scanned);
    if (end == std::string::npos) break;
    linesIn.fetch_add(1, std::memory_order_relaxed);
    queueGameLine(tail.substr(start, end - start));
    start = end + 1;
    scanned = start;
  }
  if (start > 0) tail.erase(0, start);
  scanned = tail.size();
  if (tail.size() > kMaxPendingTail) {
    if (tailsDropped.fetch_add(1) == 0) logf("game link: a line over %d bytes was thrown away", kMaxPendingTail);
    tail.clear();
    scanned = 0;
  }
}

}  // namespace

void queueGameLine(std::string line) {
  auto& lines = workers().lines;
  // The pipe task is the only writer, so room seen here is still there when the line goes in.
  if (lines.size() < lines.capacity()) {
    lines.tryPush(std::move(line));
    return;
  }
  if (isPositionLine(line)) {
    snapshotsDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!lines.pushFor(std::move(line), 50ms)) linesDropped.fetch_add(1, std::memory_order_relaxed);
}

bool queueCommandLine(std::string line) {
  if (!commandQueue().tryPush(std::move(line))) return false;
  {
    std::lock_guard lock(wakeMutex);
    commandsWaiting = true;
  }
  wakePipe.notify_one();
  return true;
}

void servePipe(platform::PipeServer& pipe, std::stop_token stop) {
  auto& commands = commandQueue();
  commands.clear();  // commands queued while no client was connected are never sent
  std::vector<char> buffer(kReadChunk);
  std::string tail;
  std::size_t scanned = 0;
  std::string batch;
  while (!stop.stop_requested()) {
    auto waiting = pipe.peek();
    if (!waiting) return;
    bool busy = false;
    if (*waiting > 0) {
      auto n = pipe.read(buffer);
      if (!n) return;
      if (*n > 0) {
        busy = true;
        tail.append(buffer.data(), *n);
        cutLines(tail, scanned);
      }
    }
    batch.clear();
    std::uint64_t gathered = 0;
    while (batch.size() < kWriteBatch) {
      auto line = commands.tryPop();
      if (!line) break;
      batch += *line;
      batch += '\n';
      ++gathered;
    }
    if (!batch.empty()) {
      if (!pipe.write(batch)) return;
      commandsWritten.fetch_add(gathered, std::memory_order_relaxed);
      busy = true;
    }
    // Pipe polling, not program time: the idle pause stays on the real clock. A queued command ends
    // it early; incoming bytes are looked for at least every 4 ms.
    if (!busy) {
      std::unique_lock lock(wakeMutex);
      wakePipe.wait_for(lock, 4ms, [] { return commandsWaiting; });
      commandsWaiting = false;
    }
  }
}

void onGameDisconnected() {
  markDisconnected();
  publish("system", "", "Game disconnected");
  logLine("game disconnected");
}

void runGameLink(std::stop_token stop, std::string_view pipeName) {
  // Installed here rather than from static objects, whose order across files is not fixed.
  setLinkStatusSource(linkStatus);
  setGameSettingsSender(sendGameSettings);
  while (!stop.stop_requested()) {
    auto created = platform::createPipeServer(pipeName);
    if (!created) {
      logf("can't create the game pipe: %s", created.error().message);
      clock().sleepFor(3s, stop);
      continue;
    }
    auto& pipe = **created;
    auto connected = pipe.waitForClient(stop);
    if (!connected) {
      created->reset();
      clock().sleepFor(1s, stop);
      continue;
    }
    if (!*connected) break;  // stop requested
    connections.fetch_add(1);
    servePipe(pipe, stop);
    pipe.disconnect();
    created->reset();
    onGameDisconnected();
  }
}

LinkCounters linkCounters() {
  LinkCounters c;
  c.linesIn = linesIn.load();
  c.snapshotsDropped = snapshotsDropped.load();
  c.linesDropped = linesDropped.load();
  c.tailsDropped = tailsDropped.load();
  c.commandsDropped = commandQueue().dropped();
  c.commandsWritten = commandsWritten.load();
  c.watchdogReports = watchdogReports.load();
  c.connections = connections.load();
  return c;
}

std::size_t lineQueueSize() { return workers().lines.size(); }

namespace {
const bool registered = registerTask(TaskSlot::RunGameLink, "runGameLink",
                                     [](std::stop_token stop) { runGameLink(stop); });
}  // namespace

}  // namespace corvane
