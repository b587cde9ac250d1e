#pragma once
// The local speech engines' tests: a program with every area installed on a fresh folder, the
// loopback file server standing for the release hosts (the download table points at it), the
// stand-ins of uv, Piper and the whisper.cpp server packed into fixtures at test time, and the
// dashboard hold raised so that speech-to-text passes the AI gate. A manual clock drives the
// supervisors; processes and HTTP run in real time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "program/ai/calllog.h"
#include "program/areas.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/speech/local/digest.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/qwen.h"
#include "program/speech/local/transfer.h"
#include "program/speech/local/whisper_server.h"
#include "tests/support/background_view.h"
#include "tests/support/build_paths.h"
#include "tests/support/free_port.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/speech-standins/file_server.h"

namespace corvane::speech::test {

using namespace std::chrono_literals;

inline std::string standins() { return (corvane::test::sourceRoot() / "tools/speech-standins").string(); }

// Runs a command line in a subshell, so that its own redirections keep their files; true when it exits
// with 0.
inline bool run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The fixture builder beside the stand-ins (see tools/speech-standins/fixtures.py).
inline bool fixture(const std::vector<std::string>& args) {
  std::string line = "/usr/bin/python3 " + quoted(standins() + "/fixtures.py");
  for (const auto& a : args) line += " " + quoted(a);
  return run(line);
}

inline std::string fileSha256(const std::filesystem::path& path) { return sha256Hex(corvane::test::readFile(path)); }

// A free loopback port for a server a test starts.
inline int freePort() { return corvane::test::freePort(); }

// The lines of a JSON Lines record file, parsed.
inline std::vector<Json> records(const std::filesystem::path& path) {
  std::vector<Json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(Json::parse(line, nullptr, false));
  return out;
}

// espeak-ng's WAV of a sentence at 16 kHz (sox), for recordings and the microphone.
inline bool spokenWAV(const std::string& text, const std::filesystem::path& out, int rate = 16000) {
  return run("espeak-ng -v en-us -s 140 -w " + quoted(out.string() + ".raw.wav") + " " + quoted(text) + " && sox " +
             quoted(out.string() + ".raw.wav") + " -r " + std::to_string(rate) + " -c 1 -b 16 " + quoted(out.string()));
}

// The running process whose command line holds the text: its id, environment and folder.
struct Seen {
  int pid = 0;
  std::map<std::string, std::string> environment;
  std::filesystem::path folder;
  std::string commandLine;
};
std::optional<Seen> processWith(const std::string& text) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline;
    try {
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      cmdline.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception&) {
      continue;  // the process ended while it was read (other tests' processes come and go)
    }
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(text) == std::string::npos || cmdline.find("python") == std::string::npos) continue;
    Seen seen;
    seen.pid = std::stoi(name);
    seen.commandLine = cmdline;
    std::ifstream env(entry.path() / "environ", std::ios::binary);
    for (std::string item; std::getline(env, item, '\0');)
      if (auto eq = item.find('='); eq != std::string::npos) seen.environment[item.substr(0, eq)] = item.substr(eq + 1);
    std::error_code ec;
    seen.folder = std::filesystem::read_symlink(entry.path() / "cwd", ec);
    return seen;
  }
  return std::nullopt;
}

class LocalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&manual);
    program.setFolder(folder.path());
    loadConfig(folder.path());
    ai::initCallLog(folder / "logs");
    installAreas(program);
    std::filesystem::create_directories(served.path());
  }
  void TearDown() override {
    // The servers are bound to the test program, which runs on: each test ends its own.
    stopPocket();
    stopQwen();
    stopWhisper();
    program.stop();
    setClock(nullptr);
  }

  // Serves a fixture file at path; the file's digest.
  std::string serve(const std::string& path, const std::vector<std::string>& builder) {
    std::filesystem::path target = served.path() / path.substr(1);
    std::filesystem::create_directories(target.parent_path());
    std::vector<std::string> args = builder;
    args.insert(args.begin() + 1, target.string());
    EXPECT_TRUE(fixture(args)) << path;
    return fileSha256(target);
  }

  // Starts an engine's supervisor as a task of the program, watched so that pass() can ask it.
  void startSupervisor(std::string_view name, std::function<void(std::stop_token)> run) {
    supervisor = corvane::test::startWatchedTask(program, name, std::move(run));
  }
  // One pass of the supervisor parked on the manual clock: wakes it and waits until it parks again.
  void pass(Duration step = 10s) {
    ASSERT_TRUE(corvane::test::waitUntil([&] { return supervisor.parked(manual); }, 60s));
    manual.advance(step);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return supervisor.parked(manual); }, 60s));
  }

  ManualClock manual;
  Program program;
  corvane::test::WatchedTask supervisor;
  corvane::test::TempFolder folder{"local"};
  corvane::test::TempFolder served{"served"};
  tools::FileServer files{served.path()};
  DashboardHold hold;
};

}  // namespace corvane::speech::test
