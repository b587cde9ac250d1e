#include "program/sessionlog/doclog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "platform/localtime.h"
#include "platform/paths.h"
#include "program/base/clock.h"
#include "program/config/config.h"
#include "program/base/log.h"
#include "program/link/nativeguard.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane {
namespace {

constexpr std::size_t kSessionNameLength = 25;  // "session-2026-12-16_174512"

}  // namespace

// The session logs of a program (a part). Its mutex guards the three files, the folder and the name,
// and every write, so that entries never interleave and a file is never closed in the middle of a
// write. Nothing under it may log: the main log writes into the session log.
struct SessionLog {
  std::mutex mutex;
  std::ofstream logFile;
  std::ofstream aiFile;
  std::ofstream dialogueFile;
  std::filesystem::path folder;
  std::string name;

  void closeFiles() {
    for (std::ofstream* f : {&logFile, &aiFile, &dialogueFile})
      if (f->is_open()) f->close();
  }
  void write(std::string_view kind, std::string_view text);
  // The main log and the feed stop writing here before the files go.
  ~SessionLog() { sessionLogWriter().set(nullptr); }
};

namespace {

SessionLog& sessionLog() { return part<SessionLog>(); }

void append(std::ofstream& file, std::string_view bytes) {
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.flush();
  file.clear();  // a failed write is lost, the next one is tried again
}

std::string timeOfDay(bool withMillis) {
  auto now = clock().now();
  std::tm t = platform::localTime(std::chrono::system_clock::to_time_t(now));
  char buffer[32];
  if (withMillis) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms));
  } else {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  }
  return buffer;
}

std::string newSessionName() {
  std::tm t = platform::localTime(std::chrono::system_clock::to_time_t(clock().now()));
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "session-%04d-%02d-%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

// The form in which a secret may be shown: bullets, and the last four bytes of a long one.
std::string masked(std::string_view secret) {
  auto s = trimSpace(secret);
  if (s.empty()) return {};
  std::string out(kMaskedKeyMark);
  if (s.size() > 8) out += s.substr(s.size() - 4);
  return out;
}

// The script hook's log of this program folder, given as an absolute path without a trailing "."
// (the tests' program folder is ".").
std::filesystem::path hookLog() {
  std::error_code ec;
  auto program = std::filesystem::absolute(programFolder(), ec).lexically_normal();
  if (!program.has_filename()) program = program.parent_path();
  return veviVariLogPath(program);
}

void writeMaskedConfig(const std::filesystem::path& path) {
  Config copy = *C();
  for (auto& p : copy.Providers) p.APIKey = masked(p.APIKey);
  copy.ElevenlabsKey = masked(copy.ElevenlabsKey);
  copy.HFToken = masked(copy.HFToken);
  auto text = encodeConfig(copy);
  if (!text) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << *text;
}

}  // namespace

std::filesystem::path documentsDir() { return platform::documentsFolder(); }

std::filesystem::path sessionLogFolder() {
  auto& log = sessionLog();
  std::lock_guard lock(log.mutex);
  return log.folder;
}

std::string sessionName() {
  auto& log = sessionLog();
  std::lock_guard lock(log.mutex);
  return log.name;
}

void initDocLog() {
  auto& log = sessionLog();
  {
    std::lock_guard lock(log.mutex);  // a run without session logs shows no folder and no name
    log.closeFiles();
    log.folder.clear();
    log.name.clear();
  }
  auto documents = documentsDir();
  std::error_code ec;
  auto mods = documents / "GTA VI Mods";
  auto dir = (std::filesystem::is_directory(mods, ec) ? mods : documents) / "Corvane-logs";
  if (documents.empty()) {
    logf("can't create the log folder {}: {}", dir.string(), "the Documents folder is unknown");
    return;
  }
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    logf("can't create the log folder {}: {}", dir.string(), ec ? ec.message() : "not a folder");
    return;
  }
  std::string session = newSessionName();
  auto file = [&](std::string_view suffix) { return dir / (session + std::string(suffix)); };
  {
    std::lock_guard lock(log.mutex);
    log.folder = dir;
    log.name = session;
    constexpr auto mode = std::ios::binary | std::ios::app;
    log.logFile.open(file(".log"), mode);
    log.aiFile.open(file("-ai.jsonl"), mode);
    log.dialogueFile.open(file("-dialogue.log"), mode);
  }
  sessionLogWriter().set([&log](std::string_view kind, std::string_view text) { log.write(kind, text); });
  writeMaskedConfig(file("-config.json"));
  logf("session logs: {}", file(".*").string());
  pruneDocLogs(dir, kSessionsKept);
}

void docWrite(std::string_view kind, std::string_view text) { sessionLog().write(kind, text); }

void SessionLog::write(std::string_view kind, std::string_view text) {
  std::lock_guard lock(mutex);
  if (!logFile.is_open()) return;
  std::string entry = timeOfDay(true);
  entry += " [";
  entry += kind;
  entry += "] ";
  for (char ch : text) {
    entry += ch;
    if (ch == '\n') entry += "    ";
  }
  entry += '\n';
  append(logFile, entry);
}

void docJSON(const Json& value) {
  auto& log = sessionLog();
  std::lock_guard lock(log.mutex);
  if (!log.aiFile.is_open()) return;
  append(log.aiFile, dumpJson(value) + "\n");
}

void docJSONLine(std::string_view line) {
  auto& log = sessionLog();
  std::lock_guard lock(log.mutex);
  if (!log.aiFile.is_open()) return;
  append(log.aiFile, std::string(line) + "\n");
}

void docDialogue(std::string_view line) {
  auto& log = sessionLog();
  std::lock_guard lock(log.mutex);
  if (!log.dialogueFile.is_open()) return;
  append(log.dialogueFile, timeOfDay(false) + " " + std::string(line) + "\n");
}

void copyVeviVariLog() {
  auto& log = sessionLog();
  std::filesystem::path target;
  {
    std::lock_guard lock(log.mutex);
    if (log.folder.empty() || log.name.empty()) return;
    target = log.folder / (log.name + "-VeviVari.log");
  }
  std::ifstream in(hookLog(), std::ios::binary);
  if (!in) return;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << in.rdbuf();
}

void closeDocLog() {
  copyVeviVariLog();
  sessionLogWriter().set(nullptr);
  auto& log = sessionLog();
  std::lock_guard lock(log.mutex);
  log.closeFiles();
}

void pruneDocLogs(const std::filesystem::path& dir, std::size_t keep) {
  std::error_code ec;
  std::vector<std::string> entries;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path().filename().string());
  if (ec) return;
  std::set<std::string> sessions;
  for (const auto& entry : entries)
    if (entry.starts_with("session-") && entry.size() >= kSessionNameLength)
      sessions.insert(entry.substr(0, kSessionNameLength));
  if (sessions.size() <= keep) return;
  std::vector<std::string> oldest(sessions.begin(), sessions.end());  // names hold the start time: sorted oldest first
  oldest.resize(oldest.size() - keep);
  for (const auto& entry : entries)
    if (std::any_of(oldest.begin(), oldest.end(), [&](const std::string& s) { return entry.starts_with(s); }))
      std::filesystem::remove(dir / entry, ec);
}

}  // namespace corvane
