/*
 * Keeps one pipe client with a buffer for each direction and moves lines between them and the rest
 * of the plug-in. Inward, readLink cuts the received bytes at line feeds and passes each line to
 * dispatchCommand; outward, linkQueueLine writes or queues a line and flushLink sends what waits.
 * While commands run or a batch is open, lines gather in the queue and share a write. A broken
 * pipe ends in dropLink, which empties both buffers, and the next accepted connection begins with
 * a fresh hello. Because a command or a flush can drop the link, pipe.open() is tested again after
 * them.
 */
#include "plugin/host/link.h"

#include <cstring>

#include "common/version.h"
#include "platform/embedded.h"
#include "platform/pipe.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/host_table.h"
#include "plugin/host/line_writer.h"

namespace corvane::plugin {
namespace {

platform::PipeClient pipe;
// The waiting bytes are the first sendUsed ones. After a partial write they can begin in the
// middle of a line, so they belong to the current connection and are cleared with it.
char sendQueue[kSendQueueSize];
std::size_t sendUsed = 0;
std::uint64_t dropCount = 0;
char incoming[kIncomingSize + 1];  // one more for the terminator of a line cut at the very end
std::size_t incomingUsed = 0;

// Tells "not tried yet" from a last attempt at time 0, so the first linkConnect does not wait.
bool attempted = false;
std::uint64_t lastAttemptMs = 0;
int startCount = 0;
bool everStarted = false;
std::uint64_t lastStartMs = 0;
std::uint64_t lastLossMs = 0;
bool untrustedLogged = false;
bool dispatching = false;  // while a read's commands run, their replies wait in the queue
bool batching = false;     // the same while a batch of lines is built
void (*droppedHook)() = nullptr;
void (*helloFollowers[4])() = {};

// <plug-in folder>Corvane<sep> and the program inside it.
bool programFolder(TextBuffer<600>& out) {
  if (!pluginFolder()[0]) return false;
  out.add(pluginFolder()).add("Corvane");
  // A buffer filled to its last byte can't be told from a cut path, so it counts as a failure: 598
  // characters pass, 599 do not.
  return out.length + 1 < sizeof out.data;
}

bool programPath(TextBuffer<600>& out) {
  if (!programFolder(out)) return false;
  out.addChar(platform::kPathSeparator).add(platform::kProgramFileName);
  return out.length + 1 < sizeof out.data;
}

void sendHello() {
  lineBegin(link::MessageType::Hello);
  lineAppendKey("v");
  lineAppendString(kVersion);
  lineAppendIntField("pid", platform::processId());
  lineAppendIntField("game", kGameBuild);
  lineAppendIntField("hook", kHookVersion);
  char exe[600];  // room to tell a path of 520 bytes or more, which is left out
  if (platform::executablePath(exe, sizeof exe) && exe[0] && std::strlen(exe) < 520) {
    lineAppendKey("exe");
    lineAppendString(exe);
  }
  lineAppendChar('}');
  lineSend();
}

void startProgramIfAllowed(std::uint64_t now) {
  if (startCount >= kMaxProgramStarts) return;
  if (everStarted && now - lastStartMs <= kStartIntervalMs) return;
  TextBuffer<600> program;
  if (!programPath(program) || !platform::fileExists(program.data)) {
    if (startCount == 0) hostLog("Corvane: plugins\\Corvane\\Corvane.exe is missing; reinstall Corvane");
    // Keeps the message from being repeated. everStarted is left alone, so if nothing was started
    // before, a program put in place later starts at the next attempt, without the 20 s wait.
    startCount = 1;
    return;
  }
  TextBuffer<600> folder;
  programFolder(folder);
  TextBuffer<24> pid;
  pid.addUint(platform::processId());
  const char* arguments[] = {"--pid", pid.data};
  if (platform::startProgram(program.data, arguments, 2, folder.data)) hostLog("Corvane: started Corvane.exe");
  else hostLog("Corvane: couldn't start Corvane.exe");
  // A failed start counts too and also begins the 20 s wait.
  ++startCount;
  everStarted = true;
  lastStartMs = now;
}

void tryConnect(std::uint64_t now) {
  // Noted before the outcome is known, so that failed and refused connections are spaced out as
  // well.
  attempted = true;
  lastAttemptMs = now;
  if (platform::pipeConnect(platform::kPipeName, pipe) == platform::PipeStatus::Ok) {
    // Only our own program may receive the game's data and drive the game.
    TextBuffer<600> expected;
    programPath(expected);
    if (platform::pipeServerTrusted(pipe, expected.data)) {
      untrustedLogged = false;
      // Both buffers are emptied before the hello, which makes it the first line on the new
      // connection; the followers' lines come after it.
      incomingUsed = 0;
      sendUsed = 0;
      sendHello();
      for (auto* follower : helloFollowers)
        if (follower) follower();
      hostLog("Corvane: connected to Corvane.exe");
      return;
    }
    platform::pipeClose(pipe);
    if (!untrustedLogged) hostLog("Corvane: the pipe's server is not our Corvane.exe; not connecting");
    untrustedLogged = true;
  }
  startProgramIfAllowed(now);
}

void readLink() {
  // Two rounds bound the work of one call; what is still waiting in the pipe is read by the next
  // call.
  for (int round = 0; round < 2 && pipe.open(); ++round) {
    std::size_t waiting = 0;
    if (platform::pipePeek(pipe, waiting) != platform::PipeStatus::Ok) {
      dropLink("peek failed");
      return;
    }
    if (waiting == 0) return;
    if (incomingUsed == kIncomingSize) incomingUsed = 0;  // a line longer than the buffer is lost
    std::size_t room = kIncomingSize - incomingUsed;
    std::size_t got = 0;
    auto status = platform::pipeRead(pipe, incoming + incomingUsed, waiting < room ? waiting : room, got);
    if (status == platform::PipeStatus::Closed) {
      dropLink("read: broken pipe");
      return;
    }
    if (status != platform::PipeStatus::Ok) return;
    incomingUsed += got;

    // Replies of this read's commands go out together after the last one, not one write each.
    std::size_t start = 0;
    dispatching = true;
    while (start < incomingUsed) {
      auto* newline = static_cast<char*>(std::memchr(incoming + start, '\n', incomingUsed - start));
      if (!newline) break;
      std::size_t i = static_cast<std::size_t>(newline - incoming);
      std::size_t end = i;
      // "ab\r\n" has its line feed at 3, so end goes back to 2 and "ab" is dispatched. A lone "\r"
      // before the line feed is kept, as the line is then just one byte long.
      if (end - start > 1 && incoming[end - 1] == '\r') --end;
      incoming[end] = '\0';
      dispatchCommand(incoming + start);
      start = i + 1;
      if (!pipe.open()) {  // the command closed the link and emptied the buffer
        dispatching = false;
        return;
      }
    }
    dispatching = false;
    flushLink();
    // A flush that finds the pipe closed has set incomingUsed to 0; going on would subtract start
    // from it and wrap round.
    if (!pipe.open()) return;
    // The unfinished tail moves to the front to be completed by a later read: with 100 bytes held
    // and start at 80, the last 20 move.
    if (start > 0) {
      std::memmove(incoming, incoming + start, incomingUsed - start);
      incomingUsed -= start;
    }
  }
}

}  // namespace

bool linkOpen() { return pipe.open(); }

void linkConnect() {
  if (pipe.open()) return;
  std::uint64_t now = nowMs();
  if (!attempted || now - lastAttemptMs >= kConnectIntervalMs) tryConnect(now);
}

void linkRead() { readLink(); }

void linkUpkeep() {
  linkConnect();
  flushLink();
  readLink();
}

void linkQueueLine(const char* data, std::size_t length) {
  if (!pipe.open()) return;
  bool holding = dispatching || batching;
  if (holding && sendUsed + length > kSendQueueSize) flushLink();  // make room before dropping
  if (!pipe.open()) return;
  // A line goes in whole or not at all, since a part of one would run into the next line.
  if (sendUsed + length <= kSendQueueSize) {
    // Only with an empty queue may a line go straight to the pipe; otherwise it would overtake
    // older bytes.
    if (!holding && sendUsed == 0) {
      // Nothing waits before it: written from the caller's bytes, only what the pipe did not take is
      // queued, as flushLink would leave it.
      std::size_t written = 0;
      auto status = platform::pipeWrite(pipe, data, length, written);
      if (status == platform::PipeStatus::Closed) {
        dropLink("write: pipe closed");
        return;
      }
      // Nothing counts as sent, so the whole line is queued. After a good write of 120 bytes out
      // of 300, the other 180 are queued.
      if (status != platform::PipeStatus::Ok) written = 0;
      std::memcpy(sendQueue, data + written, length - written);
      sendUsed = length - written;
      return;
    }
    std::memcpy(sendQueue + sendUsed, data, length);
    sendUsed += length;
    if (!holding) flushLink();
    return;
  }
  // Logged for the first lost line and then once per 500: the 1st, 501st, 1001st.
  if (dropCount % 500 == 0) hostLog("Corvane: Corvane.exe is behind; dropping updates");
  ++dropCount;
}

void flushLink() {
  if (!pipe.open() || sendUsed == 0) return;
  std::size_t written = 0;
  auto status = platform::pipeWrite(pipe, sendQueue, sendUsed, written);
  if (status == platform::PipeStatus::Closed) {
    dropLink("write: pipe closed");
    return;
  }
  // The queue stays as it is and the next flush tries the same bytes again.
  if (status != platform::PipeStatus::Ok) return;
  if (written < sendUsed) std::memmove(sendQueue, sendQueue + written, sendUsed - written);
  sendUsed -= written;
}

// Also works on a closed pipe: nothing is logged and the loss time stays, but the buffers are
// emptied and the hook is called. The hook comes last, when the link already reads as closed.
void dropLink(const char* reason) {
  if (pipe.open()) {
    platform::pipeClose(pipe);
    if (reason) {
      TextBuffer<160> text;  // the whole line cut to 159 bytes
      text.add("Corvane: lost Corvane.exe (").add(reason).add("), reconnecting");
      hostLog(text.data, text.length);
    }
    lastLossMs = nowMs();
  }
  pipe.handle = -1;
  incomingUsed = 0;
  sendUsed = 0;
  if (droppedHook) droppedHook();
}

void setLinkDroppedHook(void (*hook)()) { droppedHook = hook; }

bool addHelloFollower(void (*follower)()) {
  // Slots fill from the front and are not freed, so a follower added twice meets its own slot
  // first and runs once per hello. A fifth different one is refused.
  for (auto*& slot : helloFollowers) {
    if (slot == follower || !slot) {
      slot = follower;
      return true;
    }
  }
  return false;
}

// A flag, not a count: batches do not nest, and the first endLineBatch ends the holding.
void beginLineBatch() { batching = true; }

void endLineBatch() {
  batching = false;
  // Inside a command the flush is left to readLink, which does it after the last command of the
  // read.
  if (!dispatching) flushLink();
}

LinkCounters linkCounters() { return LinkCounters{dropCount, startCount, lastLossMs, sendUsed}; }

}  // namespace corvane::plugin
