#pragma once
// The transport between Corvane.exe (server) and the plug-in: one pipe, one client at a time. Incoming
// bytes are cut into lines and queued (4096) for one consumer task that handles them strictly in order;
// outgoing command lines wait in a queue of 4096 that the pipe task writes in batches.
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/pipe.h"

namespace corvane {

inline constexpr std::size_t kLineQueue = 4096;
inline constexpr std::size_t kCommandQueue = 4096;
inline constexpr std::size_t kReadChunk = 262'144;
inline constexpr std::size_t kMaxPendingTail = 8'388'608;
inline constexpr std::size_t kWriteBatch = 524'288;

// The pipe task: creates the pipe, serves one client after another until stop. pipeName is the pipe's
// name (the program uses platform::kPipeName; tests pass their own).
void runGameLink(std::stop_token stop, std::string_view pipeName = platform::kPipeName);

// Serves one connected client until it goes away, an error occurs or stop. Pipe task only.
void servePipe(platform::PipeServer& pipe, platform::PipeWake& wake, std::stop_token stop);

// Pipe task only (the queue's one writer). Puts one complete incoming line on the line queue: at once when there is room; a snapshot or speaker
// position is dropped when the queue is full, any other line after waiting up to 50 ms. The first call
// starts the consumer and the watchdog, which run for the rest of the program.
void queueGameLine(std::string line);

// Puts one finished command line (no line feed) on the command queue without waiting; false when the
// queue was full and the line is lost. sendCmd uses it; the HUD loop puts its draw-list lines here.
bool queueCommandLine(std::string line);

// Called by the pipe task after a client has gone: connected off, feed item, log line.
void onGameDisconnected();

// Counters of the link since start, for diagnostics and tests.
struct LinkCounters {
  std::uint64_t linesIn = 0;           // complete lines cut from the pipe
  std::uint64_t snapshotsDropped = 0;  // full line queue: snapshots and speaker positions
  std::uint64_t linesDropped = 0;      // full line queue: other lines after 50 ms
  std::uint64_t tailsDropped = 0;      // pending tails over 8 MiB
  std::uint64_t commandsDropped = 0;   // full command queue
  std::uint64_t commandsQueued = 0;    // accepted for the pipe (written, or thrown away on a new connection)
  std::uint64_t commandsWritten = 0;
  std::uint64_t watchdogReports = 0;
  std::uint64_t connections = 0;
};
LinkCounters linkCounters();

// Lines waiting for the consumer now.
std::size_t lineQueueSize();

}  // namespace corvane
