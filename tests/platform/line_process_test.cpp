// A helper spoken to in lines: echo through cat, the read limit, a helper that goes away, and a program
// that does not exist.
#include "platform/line_process.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(LineProcess, LinesGoAndComeBackTrimmedAndReadsWaitAtMostTheLimit) {
  auto started = startLineProcess({"cat", {}});
  ASSERT_TRUE(started) << started.error().message;
  auto& cat = **started;
  ASSERT_TRUE(cat.writeLine("  first line\r"));
  ASSERT_TRUE(cat.writeLine("second"));
  EXPECT_EQ(cat.readLine(5s).value_or("?"), "first line");
  EXPECT_EQ(cat.readLine(5s).value_or("?"), "second");
  auto silent = cat.readLine(50ms);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().message, kLineTimedOut);
  // A line that comes after a time-out is still read whole.
  ASSERT_TRUE(cat.writeLine("late"));
  EXPECT_EQ(cat.readLine(5s).value_or("?"), "late");
}

// A program whose threads leave the stop signals to a listener of its own blocks them; its helpers
// must not inherit that, or SIGTERM could never end them.
TEST(LineProcess, AHelperGetsTheSignalsItsStarterBlocked) {
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stops, &previous), 0);
  auto started = startLineProcess({"/bin/sh", {"-c", "exec grep '^SigBlk' /proc/self/status"}});
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ((*started)->readLine(5s).value_or("?"), "SigBlk:\t0000000000000000");
}

TEST(LineProcess, AHelperThatEndsFailsReadsAndWrites) {
  struct Case {
    const char* name;
    std::function<void(LineProcess&)> end;
  } cases[] = {{"killed by us", [](LineProcess& p) { p.kill(); }},
               {"killed from outside", [](LineProcess& p) { ::kill(static_cast<pid_t>(p.pid()), SIGKILL); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = startLineProcess({"cat", {}});
    ASSERT_TRUE(started);
    c.end(**started);
    auto read = (*started)->readLine(5s);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message, kLineTimedOut);
    // Writing to a helper that has gone fails once the pipe is broken, never ends this program.
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i) failed = !(*started)->writeLine(std::string(4096, 'x'));
    EXPECT_TRUE(failed);
  }
}

TEST(LineProcess, AProgramThatDoesNotExistIsRefusedAtOnce) {
  auto started = startLineProcess({"/nonexistent/helper", {"--x"}});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "can't start /nonexistent/helper: No such file or directory");
  EXPECT_EQ(commandLineOf({"/nonexistent/helper", {"--x"}}), "/nonexistent/helper --x");
}

}  // namespace
}  // namespace corvane::platform
