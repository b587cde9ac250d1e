#pragma once
// Commands to the plug-in: one line per command, fields joined by tabs, the command word first. sendCmd
// is the one road: it cleans the fields, drops what must not reach the game now and queues the line
// without ever waiting. Commands that need an answer carry a request id from newReq and wait for the
// reply line in awaitReply (never on the line consumer, which is the task that delivers replies).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/link/command_catalogue.h"

namespace corvane {

// Queues one command. Never blocks; drops (silently) when the game is paused or in the background for
// ACT, SPAWN and SAMPLE, when the target person is protected, and when the queue is full. Any task.
void sendCmd(std::initializer_list<std::string_view> fields);
void sendCmd(const Command& fields);
// sendCmd that says whether the line was queued (false: dropped by the rules above or a full queue).
bool trySendCmd(const Command& fields);

// The line a command becomes on the wire (without the line feed): tabs, line feeds and carriage
// returns inside a field turned into blanks, fields joined by tabs.
std::string commandLine(const Command& fields);

// One reply slot: holds at most one line.
struct ReplySlot {
  std::mutex mutex;  // guards line
  std::condition_variable_any arrived;
  std::optional<std::string> line;
};

struct Request {
  std::string ID;  // "r1", "r2", ...
  std::shared_ptr<ReplySlot> Slot;
};

// A new request id ("r%d" from a running number) and its reply slot, waiting in the request table.
Request newReq();
// Hands a reply line to the waiting request; dropped when nobody waits for that id (any more).
void deliverReply(std::string_view id, std::string line);
// The reply line, or the error "the game didn't answer (is it running?)" after timeout or when stop is
// requested first (without a stop of its own: when the program is asked to stop). The request leaves the
// table either way. Not on the line consumer.
Result<std::string> awaitReply(const Request& request, Duration timeout, std::stop_token stop = {});

inline constexpr auto kReplyTimeout = std::chrono::seconds(3);
inline constexpr std::string_view kNoAnswer = "the game didn't answer (is it running?)";

// Marks the calling thread as the line consumer (the task that delivers replies); requests made on it
// are refused, since their answers could only come after they timed out.
void markLineConsumer();
bool onLineConsumer();
inline constexpr std::string_view kOnLineConsumer = "a game request can't wait on the task that reads the game's lines";

// Sends a command that carries a request id (build it from the id) and waits for its reply. On the line
// consumer: the error kOnLineConsumer at once, nothing sent; nor while the program stops (a stopping
// program asks the game for nothing: no spawn, no lookup).
Result<std::string> request(const std::function<Command(std::string_view req)>& build, Duration timeout = kReplyTimeout,
                            std::stop_token stop = {});

// The current snapshot holds a person with that id whose protected flag is set.
bool pedProtected(std::string_view id);

// Sends the game-side settings from the configuration (KEYS ... RADIUS, one NATOFF per switched-off
// native). On every hello and after every configuration change.
void sendGameSettings();
// Sends MUTEIDS when the list of people whose own game speech is muted changed.
void sendMuteIDs();
// The last key list sent with KEYS.
std::string lastKeyList();
// The key list KEYS would carry now, from a fresh copy of the configuration.
std::string watchedKeyText();

// Shows a short notice in the game with an icon chosen from its words (through the in-game UI).
void notify(std::string_view text);
// The icon kind and the cleaned text notify would show.
std::pair<std::string, std::string> noticeOf(std::string_view text);

}  // namespace corvane
