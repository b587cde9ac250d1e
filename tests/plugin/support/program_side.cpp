/*
 * Runs the program's link on one thread while the test's thread runs the simulated game's frames.
 * A request blocks until its reply comes, and the reply needs frames, so ask puts the request on a
 * further thread and keeps the game running until it ends.
 */
#include "tests/plugin/support/program_side.h"

#include <future>

#include "platform/pipe.h"
#include "program/link/game_state.h"
#include "program/link/install.h"
#include "program/link/link_server.h"
#include "tests/support/wait.h"

namespace corvane::test {

ProgramSide::ProgramSide() {
  // The link's parts are installed before the thread that uses them starts.
  link::install(program_);
  link_ = std::jthread([](std::stop_token stop) { runGameLink(stop, platform::kPipeName); });
}

ProgramSide::~ProgramSide() {
  link_.request_stop();
  link_.join();
}

bool ProgramSide::waitForGame(simhost::SimHost& host) {
  return waitUntil([&] {
    host.runFrame();
    return isConnected();
  });
}

Result<std::string> ProgramSide::ask(simhost::SimHost& host, const std::function<Command(std::string_view)>& build,
                                     Duration timeout) {
  auto reply = std::async(std::launch::async, [&] { return request(build, timeout); });
  while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) host.runFrame();
  // Hands over the result, or rethrows what the request threw.
  return reply.get();
}

bool ProgramSide::waitForCommandsWritten() {
  return waitUntil([] {
    LinkCounters c = linkCounters();
    return c.commandsWritten >= c.commandsQueued;
  });
}

}  // namespace corvane::test
