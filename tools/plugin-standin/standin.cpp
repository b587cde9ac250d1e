/*
 * Plays the plug-in's side of the pipe from a text script, one step per line. Session::step picks
 * the action by the line's first word; output gathers in out_, and pump() is the one place that
 * writes it, reads commands and sets off the registered answers. There is no thread here, so
 * traffic moves only while a step pumps. Received commands and answers stay through a disconnect
 * and a new connect. Player offers the same steps one at a time, and runScript runs a whole script
 * and stops at the first failure.
 */
#include "tools/plugin-standin/standin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "platform/pipe.h"

namespace corvane::standin {
namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One registered reply. The text in fields is pasted into the JSON object unescaped, so the script
// must write it as ready JSON members: after the step `answer ASK reply "ok":true`, the command
// ASK, tab, 7 is answered with {"t":"reply","req":"7","ok":true}.
struct Answer {
  std::string word, type, fields;
  int delayMs = 0;
  std::string uiKind;  // an answer-ui: the UI kind it answers, with the command's last field as req
  std::string when;    // an answer-when: the field a command must hold for this answer to be its only one
};
// A delayed reply, already complete with its newline, and the time from which pump() may move it
// to out_.
struct Pending {
  Steady::time_point due;
  std::string line;
};

// Splits at any white space, tabs included, and drops empty words, so no word of the result is
// ever empty.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The rest of line after skipping n blank-separated words.
std::string restAfter(std::string_view line, int n) {
  // Only blanks separate words here, while words() also splits at tabs. Tabs inside the rest
  // therefore survive, as a send step needs for tab-separated fields, but the words to skip must
  // be set apart by blanks.
  std::size_t i = 0;
  for (int k = 0; k < n; ++k) {
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size() && line[i] != ' ') ++i;
  }
  while (i < line.size() && line[i] == ' ') ++i;
  return std::string(line.substr(i));
}

// What an expect or reject step waits for: one word is the start of a command line; two or more are the
// command's tab-separated fields one for one ("*" any field, "\"\"" an empty one).
struct Wanted {
  std::vector<std::string> words;
  bool matches(const std::string& command) const {
    // A lone word is a plain prefix of the line, not a whole field: SAY also matches a line
    // starting with SAYING.
    if (words.size() == 1) return command.starts_with(words[0]);
    std::vector<std::string> fields;
    // Splits so that empty fields are kept: a line ending in a tab yields a last empty field,
    // which the count below includes.
    for (std::size_t start = 0;;) {
      std::size_t tab = command.find('\t', start);
      fields.push_back(command.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() != words.size()) return false;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "*") continue;
      // Pattern words come from words() and so hold no white space. A field with a blank in it
      // can't be written out and needs "*".
      if (words[i] == "\"\"" ? !fields[i].empty() : fields[i] != words[i]) return false;
    }
    return true;
  }
  std::string text() const {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
  }
};

// The words of an expect or reject step up to "within", and the time the step gives.
Wanted wantedOf(const std::vector<std::string>& w, int& within) {
  Wanted wanted;
  std::size_t end = w.size();
  // Four words at least, so that something to wait for is left: "expect X within 100" gives the
  // pattern X and 100 ms, while "expect within 100" is a pattern of two fields. Without the suffix
  // the caller's preset time stays.
  if (w.size() >= 4 && w[w.size() - 2] == "within") {
    within = std::stoi(w.back());
    end = w.size() - 2;
  }
  wanted.words.assign(w.begin() + 1, w.begin() + static_cast<std::ptrdiff_t>(end));
  return wanted;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The state of one scripted link. It keeps a reference to the trace stream, which must outlive it.
class Session {
 public:
  Session(std::string pipe, std::ostream& trace) : pipe_(std::move(pipe)), trace_(trace) {}
  ~Session() { platform::pipeClose(client_); }

  // Numbers are read with std::stoi and std::stoul, which throw on bad text or range; callers have
  // to catch that.
  Result<void> step(std::string_view line);
  // Every command line received so far, oldest first.
  const std::vector<std::string>& received() const { return commands_; }

 private:
  Result<void> connect(int seconds) {
    auto deadline = Steady::now() + std::chrono::seconds(seconds);
    // Tries again every 100 ms, so a script may start before the program has made its pipe.
    // Nothing is read here, so answer steps placed straight after connect are registered before
    // the first command is handled.
    while (Steady::now() < deadline) {
      if (platform::pipeConnect(pipe_, client_) == platform::PipeStatus::Ok) return {};
      std::this_thread::sleep_for(milliseconds(100));
    }
    return fail("no pipe " + pipe_ + " within " + std::to_string(seconds) + " s");
  }

  void queue(std::string bytes) { out_ += bytes; }

  // Writes what the pipe takes, reads and answers what came. False when the pipe has gone.
  bool pump() {
    if (!client_.open()) return false;
    while (!out_.empty()) {
      std::size_t written = 0;
      auto s = platform::pipeWrite(client_, out_.data(), out_.size(), written);
      if (s == platform::PipeStatus::Closed || s == platform::PipeStatus::Error) return drop();
      // The pipe takes no more for now. The rest stays in out_ for the next pump, and reading goes
      // on meanwhile, so neither side is stuck waiting for the other to read.
      if (written == 0) break;
      out_.erase(0, written);
    }
    char buffer[65536];
    for (;;) {
      std::size_t got = 0;
      auto s = platform::pipeRead(client_, buffer, sizeof buffer, got);
      if (s == platform::PipeStatus::Closed) return drop();
      if (s != platform::PipeStatus::Ok || got == 0) break;
      in_.append(buffer, got);
    }
    // Only complete lines are handled; a command cut off by the end of a read stays in in_ until
    // its newline arrives.
    for (auto end = in_.find('\n'); end != std::string::npos; end = in_.find('\n')) {
      std::string command = in_.substr(0, end);
      if (!command.empty() && command.back() == '\r') command.pop_back();
      in_.erase(0, end + 1);
      received(command);
    }
    auto now = Steady::now();
    // Only the front is checked, so delayed replies leave in the order they were queued: one of 10
    // ms queued behind one of 500 ms waits for it. What is moved here is written by the next pump,
    // as writing comes first in this method.
    while (!pending_.empty() && pending_.front().due <= now) {
      out_ += pending_.front().line;
      pending_.pop_front();
    }
    return true;
  }

  bool drop() {
    platform::pipeClose(client_);
    return false;
  }

  // Records a command and queues its replies. The first field is the word answers are looked up
  // by, the second is the request id that replies carry back (empty if there is no tab).
  void received(const std::string& command) {
    trace_ << "< " << command << std::endl;
    commands_.push_back(command);
    auto tab = command.find('\t');
    std::string word = command.substr(0, tab);
    std::string req;
    if (tab != std::string::npos) {
      auto next = command.find('\t', tab + 1);
      req = command.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1);
    }
    std::vector<std::string> fields;
    // The bound includes command.size() so that a trailing tab still gives its empty last field:
    // for "A" and a tab, at goes 0, 2, 3 and the fields are "A" and "".
    for (std::size_t at = 0; at <= command.size();) {
      const std::size_t end = std::min(command.find('\t', at), command.size());
      fields.push_back(command.substr(at, end - at));
      at = end + 1;
    }
    auto holds = [&](const Answer& a) {
      return !a.when.empty() && a.word == word && std::find(fields.begin(), fields.end(), a.when) != fields.end();
    };
    // The first answer-when whose field occurs in the command silences the other answers to this
    // word. If none fits, every answer without a condition replies, in the order registered.
    const auto only = std::find_if(answers_.begin(), answers_.end(), holds);
    for (const auto& a : answers_) {
      if (a.word != word) continue;
      if (only != answers_.end() ? &a != &*only : !a.when.empty()) continue;
      if (!a.uiKind.empty() && req != a.uiKind) continue;
      std::string id = req;
      // In a UI command the second field is the kind, matched above, so the id is taken from after
      // the last tab.
      if (!a.uiKind.empty()) id = command.substr(command.rfind('\t') + 1);
      std::string reply = "{\"t\":" + jsonString(a.type) + ",\"req\":" + jsonString(id);
      if (!a.fields.empty()) reply += "," + a.fields;
      reply += "}\n";
      if (a.delayMs > 0) pending_.push_back({Steady::now() + milliseconds(a.delayMs), reply});
      else out_ += reply;
    }
  }

  // Keeps the link serviced until deadline or until done() holds; false when the pipe went away.
  bool serviceUntil(Steady::time_point deadline, const std::function<bool()>& done = {}) {
    for (;;) {
      // Pumps at least once, even when the deadline has passed; callers pass the current time to
      // get a single pump. The condition is tested before the link, so a command that came in just
      // before the pipe closed still counts.
      bool alive = pump();
      if (done && done()) return true;
      if (!alive || Steady::now() >= deadline) return alive;
      std::this_thread::sleep_for(milliseconds(2));
    }
  }

  Result<void> snapshots(const std::vector<std::string>& w) {
    if (w.size() < 4 || w[2] != "every") return fail("snapshots <count> every <ms> ...");
    int count = std::stoi(w[1]), every = std::stoi(w[3]);
    bool run = true, foreground = true;
    int peds = 0, vehs = 0, prot = 0;
    for (std::size_t i = 4; i < w.size(); ++i) {
      auto eq = w[i].find('=');
      std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
      // Any value but "frozen" lets the game timer run, and any fg but "false" means foreground.
      if (key == "gt") run = value != "frozen";
      else if (key == "fg") foreground = value != "false";
      else if (key == "peds") peds = std::stoi(value);
      else if (key == "vehs") vehs = std::stoi(value);
      else if (key == "prot") prot = std::stoi(value);
      else return fail("unknown snapshot option " + w[i]);
    }
    auto start = Steady::now();
    for (int i = 0; i < count; ++i) {
      // Due times count from the start, not from the previous line, so delays don't add up. The
      // product is made in long long because 60000 ms times 40000 lines would overflow an int.
      auto due = start + milliseconds(static_cast<long long>(every) * i);
      if (!serviceUntil(due)) return fail("the pipe closed while streaming snapshots");
      long long ms = std::chrono::duration_cast<milliseconds>(Steady::now().time_since_epoch()).count();
      // The timer advances by the nominal interval, not by measured time, and carries on over
      // later snapshots steps: three lines at 100 ms from the initial value hold 100100, 100200
      // and 100300.
      gameTimer_ = run ? gameTimer_ + every : gameTimer_;
      queue(snapshotLine(ms, gameTimer_, foreground, peds, vehs, prot) + "\n");
    }
    // The last line has only been queued so far; this pump starts writing it.
    if (!serviceUntil(Steady::now())) return fail("the pipe closed while streaming snapshots");
    return {};
  }

  // Sends the recorded lines of a file, one every every milliseconds, servicing the link in between.
  Result<void> play(const std::vector<std::string>& w) {
    if (w.size() < 4 || w[2] != "every") return fail("play <file> every <ms>");
    std::ifstream in(w[1], std::ios::binary);
    if (!in) return fail("can't read " + w[1]);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Skipped lines are left out before pacing, so blank lines and comments take up no time
      // slot.
      if (!line.empty() && line[0] != '#') lines.push_back(std::move(line));
    }
    const int every = std::stoi(w[3]);
    auto start = Steady::now();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!serviceUntil(start + milliseconds(static_cast<long long>(every) * static_cast<long long>(i))))
        return fail("the pipe closed while playing " + w[1]);
      queue(lines[i] + "\n");
    }
    if (!serviceUntil(Steady::now())) return fail("the pipe closed while playing " + w[1]);
    return {};
  }

  std::string pipe_;
  std::ostream& trace_;
  platform::PipeClient client_;
  std::string out_, in_;
  std::vector<std::string> commands_;
  std::size_t expected_ = 0;  // commands_ before this index are behind the last expect
  std::vector<Answer> answers_;
  std::deque<Pending> pending_;
  long long gameTimer_ = 100'000;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<void> Session::step(std::string_view line) {
  auto w = words(line);
  if (w.empty() || w[0][0] == '#') return {};
  const std::string& op = w[0];
  if (op == "connect") return connect(w.size() > 1 ? std::stoi(w[1]) : 30);
  if (op == "disconnect") {
    // A last chance for queued output to leave. The result is ignored, so this step also passes
    // when the other side has already closed.
    pump();
    platform::pipeClose(client_);
    return {};
  }
  // Everything below needs an open link, the answer steps included, so a script has to connect
  // before it registers answers.
  if (!client_.open()) return fail(op + ": not connected");
  if (op == "hello") {
    std::string v = "2.1.26", pid = "0", game = "1794606036", hook = "65792", exe;
    for (std::size_t i = 1; i < w.size(); ++i) {
      auto eq = w[i].find('=');
      std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
      if (key == "v") v = value;
      else if (key == "pid") pid = value;
      else if (key == "game") game = value;
      else if (key == "hook") hook = value;
      else if (key == "exe") exe = value;
    }
    // pid, game and hook go in without quotes and must be valid JSON numbers; v and exe are quoted
    // and escaped. Unlike in snapshots, unknown keys are ignored.
    std::string hello =
        "{\"t\":\"hello\",\"v\":" + jsonString(v) + ",\"pid\":" + pid + ",\"game\":" + game + ",\"hook\":" + hook;
    if (!exe.empty()) hello += ",\"exe\":" + jsonString(exe);
    queue(hello + "}\n");
    return pump() ? Result<void>{} : fail("the pipe closed");
  }
  if (op == "send") {
    queue(restAfter(line, 1) + "\n");
    return pump() ? Result<void>{} : fail("the pipe closed");
  }
  if (op == "send-hex") {
    std::string hex = restAfter(line, 1), bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      // A blank between pairs: stepping back one here and two forward in the loop moves on by one
      // character. "7b 0a" is read at 0, skipped at 2 and read again at 3.
      if (hex[i] == ' ') {
        --i;
        continue;
      }
      int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
      if (hi < 0 || lo < 0) return fail("send-hex: not hexadecimal: " + hex);
      bytes += static_cast<char>(hi * 16 + lo);
    }
    // No newline is added, so a script can send part of a line or bytes that aren't text.
    queue(bytes);
    return pump() ? Result<void>{} : fail("the pipe closed");
  }
  if (op == "send-long") {
    if (w.size() < 2) return fail("send-long <bytes>");
    queue(std::string(std::stoul(w[1]), 'x') + "\n");
    // A line this long may not fit into the pipe at once, so the link is serviced until out_ has
    // drained, which also keeps reading what the other side sends.
    if (!serviceUntil(Steady::now() + std::chrono::seconds(60), [&] { return out_.empty(); }))
      return fail("the pipe closed");
    return {};
  }
  if (op == "snapshots") return snapshots(w);
  if (op == "play") return play(w);
  if (op == "answer" || op == "answer-after" || op == "answer-when") {
    int delay = 0;
    std::size_t at = 1;
    std::string when;
    if (op == "answer-after" || op == "answer-when") {
      if (w.size() < 2) return fail(op + " <ms or field> <WORD> <type> [fields]");
      if (op == "answer-after") delay = std::stoi(w[1]);
      else when = w[1];
      at = 2;
    }
    if (w.size() < at + 2) return fail(op + ": <WORD> <type> [fields]");
    // The rest starts after the step's own words: three for answer, four for answer-after and
    // answer-when. Answers add up, so two for the same word both reply.
    answers_.push_back({w[at], w[at + 1], restAfter(line, static_cast<int>(at) + 2), delay, "", when});
    return {};
  }
  if (op == "answer-ui") {
    if (w.size() < 3) return fail("answer-ui <kind> <type> [fields] | answer-ui <kind> off");
    // Each UI kind has at most one answer, so a new one replaces the old and "off" just removes
    // it. Plain answers have an empty kind and are never touched here.
    std::erase_if(answers_, [&](const Answer& a) { return a.uiKind == w[1]; });
    if (w[2] != "off") answers_.push_back({"UI", w[2], restAfter(line, 3), 0, w[1], ""});
    return {};
  }
  if (op == "expect") {
    int within = 5000;
    Wanted wanted = wantedOf(w, within);
    if (wanted.words.empty()) return fail("expect <text> [within <ms>]");
    bool found = false;
    serviceUntil(Steady::now() + milliseconds(within), [&] {
      // The search starts with commands that came during earlier steps, and a match passes over
      // everything before it: after A, B, C, expecting B and then C succeeds, but expecting B and
      // then A waits for a new A.
      for (std::size_t i = expected_; i < commands_.size(); ++i)
        if (wanted.matches(commands_[i])) {
          expected_ = i + 1;
          found = true;
          return true;
        }
      return false;
    });
    if (!found) {
      std::string what = wanted.words.size() == 1 ? "a command starting with " : "the command ";
      return fail("expected " + what + wanted.text() + " within " + std::to_string(within) + " ms");
    }
    return {};
  }
  if (op == "reject") {
    int within = 0;
    Wanted wanted = wantedOf(w, within);
    if (wanted.words.empty()) return fail("reject <text>");
    pump();
    // Looks through the whole history, including commands an expect has already matched and those
    // of an earlier connection.
    for (const auto& c : commands_)
      if (wanted.matches(c)) return fail("received " + c);
    return {};
  }
  if (op == "wait") {
    if (w.size() < 2) return fail("wait <ms>");
    // Losing the pipe while waiting doesn't fail this step; a later step that needs the link
    // reports it.
    serviceUntil(Steady::now() + milliseconds(std::stoi(w[1])));
    return {};
  }
  return fail("unknown step " + op);
}

}  // namespace

// Two numbers of 16 hexadecimal digits each, 32 characters in all. Snapshots use kind 0 for the
// player, 1 for peds and 2 for vehicles, so equal numbers of different kinds never clash.
std::string entityId(int kind, int n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%016x%016x", kind, n);
  return buffer;
}

// Builds one snapshot as a single JSON line without its newline, which the caller adds. Apart from
// the parameters the content is fixed, so equal arguments give equal text.
std::string snapshotLine(long long ms, long long gameTimer, bool foreground, int peds, int vehs, int protectedPeds) {
  std::string s;
  s.reserve(1024 + static_cast<std::size_t>(peds) * 700 + static_cast<std::size_t>(vehs) * 250);
  char buffer[1024];
  // snprintf cuts off whatever exceeds the buffer without an error, which would leave broken JSON;
  // whoever adds fields to one of these three records must keep each within 1023 characters.
  std::snprintf(buffer, sizeof buffer,
                "{\"t\":\"snap\",\"ms\":%lld,\"player\":{\"id\":\"%s\",\"x\":100.00,\"y\":200.00,\"z\":30.00,"
                "\"h\":90.00,\"hp\":200,\"maxhp\":200,\"wanted\":0,\"veh\":false,\"speed\":0.00,\"armed\":false,"
                "\"shooting\":false,\"combat\":false,\"interior\":0,\"male\":true,\"model\":2602752943,"
                "\"aim\":\"00000000000000000000000000000000\",\"grp\":1862763509,\"pc\":120274932,\"outfit\":0,"
                "\"street\":3436239235,\"cross\":0,\"mk\":\"000000009b22dbaf\",\"vehmodel\":0,\"pdead\":false,"
                "\"phone\":false,\"stealth\":false,\"conv\":false,\"mv\":\"still\",\"foot\":\"sidewalk\","
                "\"cash\":120,\"bank\":5000},\"cam\":{\"x\":100.00,\"y\":195.00,\"z\":32.00,\"rx\":-5.00,"
                "\"ry\":0.00,\"rz\":0.00},\"gt\":%lld,\"fg\":%s,\"clock\":{\"h\":14,\"m\":30,\"dow\":3,\"day\":12,"
                "\"mon\":5,\"yr\":2026},\"weather\":{\"prev\":2544503417,\"next\":2544503417,\"rain\":0.00,"
                "\"mix\":0.00},\"explosion\":false,\"peds\":[",
                ms, entityId(0, 1).c_str(), gameTimer, foreground ? "true" : "false");
  s += buffer;
  for (int i = 0; i < peds; ++i) {
    // Peds stand in a diagonal row, the first at 100, 205 and each next one a metre further in x
    // and y; the first protectedPeds of them are marked protected. Ids count from 1.
    std::snprintf(buffer, sizeof buffer,
                  "%s{\"id\":\"%s\",\"x\":%.2f,\"y\":%.2f,\"z\":30.00,\"h\":180.00,\"model\":1681385341,"
                  "\"male\":%s,\"human\":true,\"hp\":200,\"dead\":false,\"veh\":false,\"combat\":false,"
                  "\"flee\":false,\"shoot\":false,\"armed\":false,\"mv\":\"walk\",\"gix\":\"\",\"ragdoll\":false,"
                  "\"dmg\":false,\"rel\":255,\"voice\":0,\"grp\":2240148093,\"pc\":0,\"prot\":%s,\"int\":0,"
                  "\"los\":true,\"scen\":false,\"conv\":false,\"scnt\":0,\"ph\":false,\"follower\":false,"
                  "\"guard\":false,\"mk\":\"00000000643ab47d\",\"pop\":5,\"sx\":0.51,\"sy\":0.42}",
                  i ? "," : "", entityId(1, i + 1).c_str(), 100.0 + i, 205.0 + i, i % 2 ? "false" : "true",
                  i < protectedPeds ? "true" : "false");
    s += buffer;
  }
  s += "],\"vehs\":[";
  for (int i = 0; i < vehs; ++i) {
    // Driver ids start at ped number 100, so vehicle i has its driver in the peds list only if
    // there are at least 100 + i peds.
    std::snprintf(buffer, sizeof buffer,
                  "%s{\"id\":\"%s\",\"mk\":\"00000000b779a091\",\"x\":%.2f,\"y\":190.00,\"z\":30.00,\"sp\":4.20,"
                  "\"drv\":\"%s\",\"cls\":1,\"pax\":1,\"eng\":true,\"hp\":0.95,\"lock\":1}",
                  i ? "," : "", entityId(2, i + 1).c_str(), 110.0 + i, entityId(1, 100 + i).c_str());
    s += buffer;
  }
  s += "]}";
  return s;
}

// Holds the Session, a type local to this source file that the header can't name.
struct Player::Impl {
  Impl(std::string pipe, std::ostream& trace) : session(std::move(pipe), trace) {}
  Session session;
};

Player::Player(std::string pipeName, std::ostream& trace) : impl_(std::make_unique<Impl>(std::move(pipeName), trace)) {}
// Defined here because destroying a unique_ptr to Impl needs the complete type.
Player::~Player() = default;

// Turns the exceptions of the number parsing into an ordinary failure. Between calls nothing is
// read or sent, so a caller who expects answers to go out has to keep stepping, for example with
// "wait 100".
Result<void> Player::step(std::string_view line) {
  try {
    return impl_->session.step(line);
  } catch (const std::exception& e) {
    return fail(std::string("bad number: ") + e.what());
  }
}

// A reference to the live list, which grows with later steps; it is valid as long as the Player.
const std::vector<std::string>& Player::commands() const { return impl_->session.received(); }

// Returns right after the last step and closes the pipe with the session, so a script that wants
// its delayed answers sent has to end with a wait long enough for them.
Result<void> runScript(std::string_view script, const std::string& pipeName, std::ostream& trace) {
  Session session(pipeName, trace);
  std::size_t number = 0;
  while (!script.empty()) {
    auto end = script.find('\n');
    std::string_view line = script.substr(0, end);
    script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
    // Counts blank and comment lines too, so the number in a failure message is the line's place
    // in the script.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Result<void> r;
    try {
      r = session.step(line);
    } catch (const std::exception& e) {
      r = fail(std::string("bad number: ") + e.what());
    }
    if (!r) {
      std::string message = "line " + std::to_string(number) + " (" + std::string(line) + "): " + r.error().message;
      trace << "FAIL " << message << std::endl;
      return fail(message);
    }
  }
  return {};
}

}  // namespace corvane::standin
