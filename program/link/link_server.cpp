#include "program/link/link_server.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "common/link_words.h"
#include "platform/threads.h"
#include "program/base/background.h"
#include "program/base/bounded_queue.h"
#include "program/base/clock.h"
#include "program/link/commands.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/link/messages.h"
#include "program/base/program.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// How long the pipe task sleeps at most while the game sends nothing and no command is queued: it
// wakes at once for either, so this only bounds how late a failed wake would be noticed.
constexpr auto kIdleWait = 100ms;

}  // namespace

// The link's queues, counters and watch record (a part of the program). The consumer and the watchdog
// are program tasks, started with the first line and joined before this part goes.
struct LinkServer {
  std::atomic<std::uint64_t> linesIn{0}, snapshotsDropped{0}, linesDropped{0}, tailsDropped{0}, commandsQueued{0},
      commandsWritten{0}, watchdogReports{0}, connections{0};
  BoundedQueue<std::string> commands{kCommandQueue};
  BoundedQueue<std::string> lines{kLineQueue};
  // Wakes the pipe task from its wait for the game's bytes when a command is queued or the task is to
  // stop. Made by the pipe task before it first serves; never replaced after.
  std::unique_ptr<platform::PipeWake> wakeOwner;
  std::atomic<platform::PipeWake*> wake{nullptr};
  // The consumer's watch record, shared with the watchdog.
  std::atomic<long long> busySince{0};
  std::mutex headMutex;  // guards busyHead
  std::string busyHead;
  std::once_flag workersStarted;
};

namespace {

LinkServer& server() { return part<LinkServer>(); }

std::string headOf(std::string_view line, std::size_t n) { return std::string(line.substr(0, n)); }

void consume(std::stop_token stop, LinkServer& link) {
  markLineConsumer();
  while (!stop.stop_requested()) {
    auto line = link.lines.popFor(1s, stop);
    if (!line) continue;
    {
      std::lock_guard lock(link.headMutex);
      link.busyHead = headOf(*line, 40);
    }
    link.busySince.store(unixMillis());
    try {
      handleGameLine(*line);
    } catch (const std::exception& e) {
      logf("game line handler failed: {}", e.what());
    } catch (...) {
      logf("game line handler failed");
    }
    link.busySince.store(0);
  }
}

void watchGameLines(std::stop_token stop, LinkServer& link) {
  while (clock().sleepFor(1s, stop)) {
    long long since = link.busySince.load();
    if (since == 0) continue;
    long long busy = unixMillis() - since;
    if (busy <= 3000) continue;
    std::string head;
    {
      std::lock_guard lock(link.headMutex);
      head = link.busyHead;
    }
    std::string dump = platform::dumpThreadStacks(65'536);
    logf("game line handler busy for {} ms on {}; task stacks:\n{}", busy, head, dump);
    link.watchdogReports.fetch_add(1);
    clock().sleepFor(30s, stop);
  }
}

// The link with its consumer and watchdog running (both outlive connections).
LinkServer& workers() {
  LinkServer& link = server();
  std::call_once(link.workersStarted, [&link] {
    Program& program = Program::current();
    program.startTask("gameLines", [&link](std::stop_token stop) { consume(stop, link); });
    program.startTask("gameLineWatch", [&link](std::stop_token stop) { watchGameLines(stop, link); });
  });
  return link;
}

// Whether head holds the type's name in quotes.
bool namesType(std::string_view head, link::MessageType type) {
  std::string_view name = link::messageType(type);
  for (auto at = head.find(name); at != std::string_view::npos; at = head.find(name, at + 1))
    if (at > 0 && at + name.size() < head.size() && head[at - 1] == '"' && head[at + name.size()] == '"') return true;
  return false;
}

// Whether the head of a line names the type "snap" or "spos".
bool isPositionLine(std::string_view line) {
  std::string_view head = line.substr(0, 20);
  return namesType(head, link::MessageType::Snap) || namesType(head, link::MessageType::Spos);
}

// Cuts every complete line out of tail (from offset scanned on) and queues it; keeps the rest.
void cutLines(std::string& tail, std::size_t& scanned) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = tail.find('\n', scanned);
    if (end == std::string::npos) break;
    server().linesIn.fetch_add(1, std::memory_order_relaxed);
    queueGameLine(tail.substr(start, end - start));
    start = end + 1;
    scanned = start;
  }
  if (start > 0) tail.erase(0, start);
  scanned = tail.size();
  if (tail.size() > kMaxPendingTail) {
    if (server().tailsDropped.fetch_add(1) == 0)
      logf("game link: a line over {} bytes was thrown away", kMaxPendingTail);
    tail.clear();
    scanned = 0;
  }
}

}  // namespace

void queueGameLine(std::string line) {
  LinkServer& link = workers();
  auto& lines = link.lines;
  // The pipe task is the only writer, so room seen here is still there when the line goes in.
  if (lines.size() < lines.capacity()) {
    lines.tryPush(std::move(line));
    return;
  }
  if (isPositionLine(line)) {
    link.snapshotsDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!lines.pushFor(std::move(line), 50ms)) link.linesDropped.fetch_add(1, std::memory_order_relaxed);
}

bool queueCommandLine(std::string line) {
  LinkServer& link = server();
  if (!link.commands.tryPush(std::move(line))) return false;
  link.commandsQueued.fetch_add(1, std::memory_order_relaxed);
  if (auto* wake = link.wake.load(std::memory_order_acquire)) wake->signal();
  return true;
}

void servePipe(platform::PipeServer& pipe, platform::PipeWake& wake, std::stop_token stop) {
  LinkServer& link = server();
  auto& commands = link.commands;
  commands.clear();  // commands queued while no client was connected are never sent
  std::vector<char> buffer(kReadChunk);
  std::string tail;
  std::size_t scanned = 0;
  std::string batch;
  std::stop_callback stopWakes(stop, [&wake] { wake.signal(); });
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
      link.commandsWritten.fetch_add(gathered, std::memory_order_relaxed);
      busy = true;
    }
    // The real clock, not program time: the pipe's own wait. Bytes from the game, a queued command or
    // a stop end it.
    if (!busy && !pipe.waitForInput(wake, kIdleWait)) return;
  }
}

void onGameDisconnected() {
  markDisconnected();
  publish("system", "", "Game disconnected");
  logLine("game disconnected");
}

void runGameLink(std::stop_token stop, std::string_view pipeName) {
  LinkServer& link = server();
  while (!stop.stop_requested() && !link.wake.load()) {
    auto made = platform::createPipeWake();
    if (made) {
      link.wakeOwner = std::move(*made);
      link.wake.store(link.wakeOwner.get(), std::memory_order_release);
    } else {
      logf("can't make the game pipe's wake: {}", made.error().message);
      clock().sleepFor(3s, stop);
    }
  }
  while (!stop.stop_requested()) {
    auto created = platform::createPipeServer(pipeName);
    if (!created) {
      logf("can't create the game pipe: {}", created.error().message);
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
    server().connections.fetch_add(1);
    servePipe(pipe, *link.wake.load(), stop);
    pipe.disconnect();
    created->reset();
    onGameDisconnected();
  }
}

LinkCounters linkCounters() {
  LinkServer& link = server();
  LinkCounters c;
  c.linesIn = link.linesIn.load();
  c.snapshotsDropped = link.snapshotsDropped.load();
  c.linesDropped = link.linesDropped.load();
  c.tailsDropped = link.tailsDropped.load();
  c.commandsDropped = link.commands.dropped();
  c.commandsQueued = link.commandsQueued.load();
  c.commandsWritten = link.commandsWritten.load();
  c.watchdogReports = link.watchdogReports.load();
  c.connections = link.connections.load();
  return c;
}

std::size_t lineQueueSize() { return workers().lines.size(); }

}  // namespace corvane
