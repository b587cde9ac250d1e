#pragma once
// A running simulated game with the real plug-in, the pipe's program end and, when asked, the game's
// script host running the two scripts the plug-in wrote: every frame ticks the scripts and draws a HUD
// frame after the plug-in's own frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "plugin/host/mailboxes.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/plugin/support/python_json.h"
#include "tools/simhost/script_host.h"

namespace corvane::test {

inline std::string idText(const link::EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of a "local NAME = ..." line of a written script's header.
inline std::string headerValue(const std::string& script, const std::string& name) {
  std::string key = "local " + name + " = ";
  std::size_t at = script.find(key);
  if (at == std::string::npos) return "";
  std::size_t end = script.find('\n', at);
  std::string value = script.substr(at + key.size(), end - at - key.size());
  if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

struct UiSession {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  std::filesystem::path scripts = folder.plugins().parent_path() / "scripts";
  bool scriptsMade = std::filesystem::create_directories(scripts);
  std::unique_ptr<simhost::SimHost> host = startPlugin(folder);
  std::unique_ptr<simhost::ScriptHost> scriptHost;

  UiSession() {
    host->addFrameStep([this](std::uint64_t ms) { step(ms); });
  }

  void step(std::uint64_t ms) {
    if (!scriptHost) return;
    scriptHost->tick(ms);
    scriptHost->hudFrame();
  }

  // Starts the game's script host with the scripts the plug-in wrote (again: a restart of both).
  void startScripts(simhost::ScriptHostOptions options = {}) {
    scriptHost.reset();
    scriptHost = std::make_unique<simhost::ScriptHost>(scripts, host->world(), options);
    ASSERT_TRUE(scriptHost->load("corvane_ui.luau")) << scriptHost->lastError();
    ASSERT_TRUE(scriptHost->load("corvane_apps.luau")) << scriptHost->lastError();
  }

  std::string sessionTag(const char* script) { return headerValue(readText(scripts / script), "SESSION"); }

  // Writes a storage file as the script host would.
  void writeStorage(const char* stem, const std::string& out) {
    std::filesystem::create_directories(scripts / ".data");
    std::ofstream(scripts / ".data" / (std::string(stem) + ".json"), std::ios::binary | std::ios::trunc)
        << "{\"out\": \"" << out << "\"}";
  }

  bool until(const std::function<bool()>& condition, std::uint64_t msPerFrame = 16) {
    return runFramesUntil(*host, condition, msPerFrame);
  }
  // Runs frames for ms of the simulated clock.
  void runFor(std::uint64_t ms) {
    std::uint64_t start = simhost::SimHost::now();
    until([&] { return simhost::SimHost::now() - start >= ms; });
  }
  // Lines of the type as Python's json reads them.
  std::vector<std::string> python(const std::string& type) { return readByPython(server.linesOfType(type)); }
  void send(const std::string& line) { server.send(line + "\n"); }
  const plugin::AppsMailbox& apps() {
    auto get = host->function<const void* (*)()>("corvaneAppsMailbox");
    return *static_cast<const plugin::AppsMailbox*>(get());
  }
  // Waits for the link and the game's readiness (8 s after start).
  void waitReady() {
    ASSERT_TRUE(until([&] { return server.connected(); }));
    ASSERT_TRUE(until([&] { return !server.linesOfType("snap").empty(); }));
  }
};

}  // namespace corvane::test
