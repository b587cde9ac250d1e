#pragma once
// The game link of a plug-in test's program served to the plug-in stand-in: for the checks of what the
// plug-ins send the game and what the game answers.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "program/base/program.h"
#include "program/link/link_server.h"
#include "tests/program/link/link_fixture.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::plugins::test {

class GameStandin {
 public:
  // Starts the program's game link and connects the stand-in, up to the game's keys (call it under
  // ASSERT_NO_FATAL_FAILURE).
  void start(Program& program) {
    pipe_ = corvane::test::uniquePipeName();
    program.startTask("gameLink", [name = pipe_](std::stop_token stop) { runGameLink(stop, name); });
    player_ = std::make_unique<standin::Player>(pipe_, trace_);
    step("connect 30");
    step("hello pid=0");
    step("expect KEYS within 20000");
  }
  // Disconnects; before the program stops.
  void stop() { player_.reset(); }
  // One line of the stand-in's script; a failure names the line and shows the trace.
  void step(const std::string& line) {
    auto done = player_->step(line);
    ASSERT_TRUE(done) << line << ": " << (done ? "" : done.error().message) << "\n" << trace_.str();
  }
  std::string trace() const { return trace_.str(); }

 private:
  std::string pipe_;
  std::ostringstream trace_;
  std::unique_ptr<standin::Player> player_;
};

}  // namespace corvane::plugins::test
