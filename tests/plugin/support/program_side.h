#pragma once
// The real program's side of the link in a plug-in test: a program of its own with the game link
// installed, serving the plug-in's pipe (in the test's private runtime folder) on a thread of its own, so
// that a test asks the plug-in with the program's own request and awaitReply.
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/error.h"
#include "program/base/program.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "tools/simhost/sim_host.h"

namespace corvane::test {

class ProgramSide {
 public:
  ProgramSide();  // the private runtime folder must be set already
  ~ProgramSide();
  ProgramSide(const ProgramSide&) = delete;
  ProgramSide& operator=(const ProgramSide&) = delete;

  // Runs the game's frames until the plug-in is connected and greeted; false after the time-out.
  bool waitForGame(simhost::SimHost& host);
  // Sends the command that build makes with a new request id and waits for its reply with awaitReply,
  // while the game runs its frames on this thread. The reply line, or awaitReply's error.
  Result<std::string> ask(simhost::SimHost& host, const std::function<Command(std::string_view)>& build,
                          Duration timeout = kReplyTimeout);
  // Waits, without running frames, until every queued command is in the pipe, so that the next frame
  // reads them together however late the pipe task was scheduled. False after the time-out.
  bool waitForCommandsWritten();

 private:
  Program program_;  // made before the pipe task starts, gone after it has been joined
  std::jthread link_;
};

}  // namespace corvane::test
