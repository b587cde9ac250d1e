/*
 * Sends command lines to the game and pairs its answers with the requests that wait for them. A
 * command's fields are stripped of tabs and line ends, some commands are checked against the game
 * state and protected people, and the fields are joined with tabs and queued. For a command with
 * an answer, request() registers a numbered slot, sends the line and waits; deliverReply finds the
 * slot by its id, fills it and wakes the waiter. The slot table is shared between threads, and a
 * thread marked as line consumer is refused the wait.
 */
#include "program/link/commands.h"

#include <atomic>
#include <unordered_map>

#include <fmt/format.h>

#include "common/link_words.h"

#include "program/link/game_state.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/link/link_server.h"
#include "program/base/log.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/link/ui_port.h"
#include "program/base/text.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// The request table and the refusal notes (a part of the program).
struct CommandState {
  std::mutex requestMutex;  // guards nextRequest and requests
  std::uint64_t nextRequest = 0;
  std::unordered_map<std::string, std::shared_ptr<ReplySlot>> requests;
  std::mutex refusalMutex;  // guards refusals
  std::unordered_map<std::string, SystemTime> refusals;
};
CommandState& commandState() { return part<CommandState>(); }

std::string cleanField(std::string_view field) {
  std::string out(field);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

bool isWord(const std::string& field, link::CommandWord word) { return field == link::commandWord(word); }

// The person a command is about, or empty.
std::string_view targetOf(const Command& fields) {
  using enum link::CommandWord;
  // Needs at least three fields, which send checks first. The returned view points into fields and
  // must not outlive it.
  const std::string& word = fields[0];
  if (isWord(word, Act)) {
    if (fields[1] == "clear_wanted" || fields[1] == "raise_wanted") return {};
    return fields[2];
  }
  if (isWord(word, Pkg)) return fields[2] == "clear" ? std::string_view{} : std::string_view(fields[1]);
  if (isWord(word, Face) || isWord(word, Sample)) return fields[1];
  return {};
}

void refusedNotice(std::string_view id, std::string_view verb) {
  SystemTime now = clock().now();
  {
    auto& state = commandState();
    std::lock_guard lock(state.refusalMutex);
    auto [it, fresh] = state.refusals.try_emplace(std::string(id), now);
    SystemTime previous = it->second;
    // The time is renewed even when no note is written, so the 30 s count from the last refusal:
    // with refusals at 0, 20, 40 and 75 s only those at 0 and 75 s are noted.
    it->second = now;
    if (!fresh && now - previous < 30s) return;
  }
  std::string action(verb);
  for (char& c : action)
    if (c == '_') c = ' ';
  writeSessionLog("refused", fmt::format("{} can't {} right now: they're part of a story scene or mission.",
                                         npcNameOf(id), action));
}

bool send(Command fields) {
  for (auto& f : fields) f = cleanField(f);
  if (fields.empty()) return false;
  // targetOf reads up to index 2, so shorter commands pass without either check.
  if (fields.size() >= 3) {
    using enum link::CommandWord;
    const std::string& word = fields[0];
    if (isWord(word, Act) || isWord(word, Spawn) || isWord(word, Sample)) {
      auto state = gameState();
      if (state == kPaused || state == kInBackground) return false;
    }
    std::string_view target = targetOf(fields);
    if (!target.empty() && pedProtected(target)) {
      // Only ACT refusals reach the session log, and "face" is left out of it; the others are
      // dropped with just false as the sign.
      if (isWord(word, Act) && fields[1] != "face") refusedNotice(target, fields[1]);
      return false;
    }
  }
  return queueCommandLine(commandLine(fields));
}

}  // namespace

std::string commandLine(const Command& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    line += cleanField(fields[i]);
  }
  return line;
}

void sendCmd(std::initializer_list<std::string_view> fields) {
  Command c;
  c.reserve(fields.size());
  for (auto f : fields) c.emplace_back(f);
  send(std::move(c));
}

void sendCmd(const Command& fields) { send(fields); }

bool trySendCmd(const Command& fields) { return send(fields); }

bool pedProtected(std::string_view id) {
  SnapshotPtr world = currentWorld();
  if (!world) return false;
  const Ped* p = world->ped(id);
  return p && p->Prot;
}

// The slot is in the table before the id leaves this function, so even the fastest reply finds it.
// A caller must then wait with awaitReply, which takes the entry out again if no reply does.
Request newReq() {
  Request r;
  r.Slot = std::make_shared<ReplySlot>();
  auto& state = commandState();
  std::lock_guard lock(state.requestMutex);
  r.ID = "r" + std::to_string(++state.nextRequest);
  state.requests.emplace(r.ID, r.Slot);
  return r;
}

void deliverReply(std::string_view id, std::string line) {
  std::shared_ptr<ReplySlot> slot;
  {
    auto& state = commandState();
    std::lock_guard lock(state.requestMutex);
    auto it = state.requests.find(std::string(id));
    if (it == state.requests.end()) return;
    // Taking the entry out makes the first reply the only one: a second with the same id finds
    // nothing and is dropped. The slot's own lock is taken only after the table's is released, so
    // the two are never held together.
    slot = std::move(it->second);
    state.requests.erase(it);
  }
  {
    std::lock_guard lock(slot->mutex);
    slot->line = std::move(line);
  }
  slot->arrived.notify_all();
}

namespace {
thread_local bool isLineConsumer = false;
}  // namespace

void markLineConsumer() { isLineConsumer = true; }
bool onLineConsumer() { return isLineConsumer; }

Result<std::string> awaitReply(const Request& request, Duration timeout, std::stop_token stop) {
  // Nothing waits on the game once the program is asked to stop.
  if (!stop.stop_possible()) stop = Program::current().stopToken();
  // The marked thread gets an error at once, and the entry is removed because nobody will wait for
  // that slot.
  if (isLineConsumer) {
    std::lock_guard lock(commandState().requestMutex);
    commandState().requests.erase(request.ID);
    return fail(std::string(kOnLineConsumer));
  }
  {
    std::unique_lock lock(request.Slot->mutex);
    if (clock().waitFor(lock, request.Slot->arrived, timeout, stop, [&] { return request.Slot->line.has_value(); }))
      return *request.Slot->line;
  }
  {
    auto& state = commandState();
    std::lock_guard lock(state.requestMutex);
    state.requests.erase(request.ID);
  }
  // A reply delivered between the time-out and the removal still counts.
  std::lock_guard lock(request.Slot->mutex);
  if (request.Slot->line) return *request.Slot->line;
  return fail(std::string(kNoAnswer));
}

Result<std::string> request(const std::function<Command(std::string_view req)>& build, Duration timeout,
                            std::stop_token stop) {
  // This test and the next come before newReq, so a refused request leaves no table entry and
  // sends nothing.
  if (isLineConsumer) return fail(std::string(kOnLineConsumer));
  if (Program::current().stopToken().stop_requested()) return fail("Corvane is shutting down");
  Request r = newReq();
  sendCmd(build(r.ID));
  return awaitReply(r, timeout, stop);
}

std::pair<std::string, std::string> noticeOf(std::string_view input) {
  std::string text(trimSpace(input));
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  auto has = [&](std::initializer_list<std::string_view> words) {
    for (auto w : words)
      if (lower.find(w) != std::string::npos) return true;
    return false;
  };
  const std::string_view phone = "\xF0\x9F\x93\xB1";  // U+1F4F1
  std::string kind = "info";
  // The first match wins, so "Can't drive there" is an alert although it also holds "drive". These
  // are plain substring tests: "context" contains "text" and makes a notice "sms".
  if (lower.starts_with(phone) || has({"number", "text"})) kind = "sms";
  else if (has({"$", "vedovi", "bucked"})) kind = "money";
  else if (has({"error", "can't", "couldn't", "attack"})) kind = "alert";
  else if (has({"heads off", "meet", "waypoint", "destination", "going to"})) kind = "pin";
  else if (has({"wheel", " car", "drive", "ride"})) kind = "car";
  else if (has({"follow", "companion", "bodyguard", "with you"})) kind = "people";
  // Leading emoji of notices, the variation selector and blanks.
  static constexpr std::string_view strip[] = {
      "\xF0\x9F\x93\xB1", "\xF0\x9F\x92\xB8", "\xF0\x9F\x93\x8D", "\xE2\x9D\xA4", "\xE2\x9A\xA0", "\xEF\xB8\x8F", " "};
  std::string_view rest = text;
  // Passes repeat until one cuts nothing, since signs, selectors and blanks can follow each other
  // in any order. The kind is already chosen by now, so cutting the phone sign does not change it.
  for (bool cut = true; cut;) {
    cut = false;
    for (auto s : strip)
      if (rest.starts_with(s)) {
        rest.remove_prefix(s.size());
        cut = true;
      }
  }
  return {kind, std::string(trimSpace(rest))};
}

void notify(std::string_view text) {
  auto [kind, cleaned] = noticeOf(text);
  portOf<link::UiPort>()->uiNote(kind, "Corvane", cleaned);
}

}  // namespace corvane
