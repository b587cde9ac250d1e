#pragma once
// The link to Corvane.exe: the client end of the pipe, kept alive from the game thread without ever
// blocking a frame. It connects once a second, starts Corvane.exe when nobody answers (at most five
// times, 20 s apart), greets the server with "hello", queues outgoing lines and cuts incoming bytes into
// command lines for the dispatcher. Game thread only.
#include <cstddef>
#include <cstdint>

namespace corvane::plugin {

inline constexpr std::size_t kSendQueueSize = 1'048'576;
inline constexpr std::size_t kIncomingSize = 262'143;
inline constexpr int kMaxProgramStarts = 5;
inline constexpr std::uint64_t kConnectIntervalMs = 1000;
inline constexpr std::uint64_t kStartIntervalMs = 20'000;

bool linkOpen();
// The link sections of the frame: while the pipe is closed, a connection attempt (at most one a second,
// starting Corvane.exe when nobody answers); while it is open, at most two reads, each complete line
// handed to the dispatcher (a broken pipe drops the link). flushLink below is the section between them.
void linkConnect();
void linkRead();
// The three link sections in one call, as a frame runs them.
void linkUpkeep();
// Takes a whole line (its newline included) into the send queue and flushes (while the commands of one
// read run, once after the last of them); drops it whole when it does not fit. Nothing while the pipe is
// closed.
void linkQueueLine(const char* data, std::size_t length);
void flushLink();
// Closes the link; reason (or nullptr) goes into the "lost" log line when the pipe was open.
void dropLink(const char* reason);

// Called whenever the link is dropped (the keyboard part ends typing capture there); nullptr for none.
void setLinkDroppedHook(void (*hook)());

// What the link has counted, for tests and the frame benchmark.
struct LinkCounters {
  std::uint64_t drops;
  int starts;
  std::uint64_t lastLossMs;
  std::size_t queued;
};
LinkCounters linkCounters();

}  // namespace corvane::plugin
