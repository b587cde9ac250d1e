#pragma once
// The plug-in tests' set-up: a program of their own with the plug-ins installed (and every area below
// them), a program folder with a fresh configuration, the game data fixtures, a manual clock for the
// whole test program, people fed in through the snapshot reader, and the dashboard site on loopback.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include <string>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/install.h"
#include "program/plugins/pluginhub.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"

namespace corvane::plugins::test {

inline const std::filesystem::path kGameData = corvane::test::testsRoot() / "program" / "gamedata" / "fixtures";

using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;
using corvane::test::testClock;

// 32 hexadecimal digits from a small number.
inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'D') + digits;
}

// Everything written to the session log while it lives, by kind.
class SessionLogCapture {
 public:
  SessionLogCapture() {
    sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
      std::lock_guard lock(mutex_);
      entries_.emplace_back(std::string(kind), std::string(text));
    });
  }
  ~SessionLogCapture() { sessionLogWriter().set(nullptr); }
  std::vector<std::string> of(std::string_view kind) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, text] : entries_)
      if (k == kind) out.push_back(text);
    return out;
  }

 private:
  mutable std::mutex mutex_;  // guards entries_
  std::vector<std::pair<std::string, std::string>> entries_;
};

class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    program_ = std::make_unique<Program>();
    setProgramFolder(folder_.path());
    loadConfig(folder_.path());
    updateConfig([](Config& c) { c.PlayerName = "Vic"; });
    loadChain();
    loadRuntimeDataFrom(kGameData / "gamedata" / "runtime");
    install(*program_);
  }
  void TearDown() override {
    site_.reset();
    program_->stop();
    program_.reset();
  }

  // Feeds one snapshot with these people through the reader, the player (a man) at the origin.
  static void snap(const std::vector<SnapPerson>& people) {
    SnapshotLine line;
    line.ms(1000).focused().player(SnapPlayer().id(std::string(kPlayerId)).at(0, 0, 0).male()).people();
    for (const SnapPerson& p : people) line.person(p);
    handleGameLine(line.line());
  }
  // A person in the world with a record that has said n lines.
  static std::string person(int n, int lines) {
    const std::string id = entity(n);
    snap({SnapPerson(id).human().at(n, 0, 0)});
    npcs::getNPC(id);
    npcs::withNPC(id, [&](npcs::NPC& npc) { npc.Spoken = lines; });
    return id;
  }
  static void switchPlugin(const std::string& id, bool on, Json settings = nullptr) {
    updateConfig([&](Config& c) {
      auto& state = c.Plugins[id];
      state.Enabled = on;
      if (settings.is_object()) {
        if (!state.Settings) state.Settings.emplace();
        for (auto& [k, v] : settings.items()) (*state.Settings)[k] = v;
      }
    });
  }
  static std::vector<std::string> feedTexts() {
    std::vector<std::string> out;
    for (const auto& item : feedSnapshot()) out.push_back(item.Text);
    return out;
  }
  web::test::Site& site() {
    if (!site_) site_ = std::make_unique<web::test::Site>();
    return *site_;
  }
  corvane::test::HttpAnswer post(const std::string& path, const std::string& body) {
    return corvane::test::httpCall("POST", site().url(path), body, {"Content-Type: application/json"});
  }
  corvane::test::HttpAnswer get(const std::string& path) { return corvane::test::httpCall("GET", site().url(path)); }

  corvane::test::TempFolder folder_{"plugins"};
  std::unique_ptr<Program> program_;
  std::unique_ptr<web::test::Site> site_;
};

}  // namespace corvane::plugins::test
